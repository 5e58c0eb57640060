#pragma once
// Building and installing the default application menu, and the shell's menu registries.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "shell/menu_model.h"

namespace vespera {
struct AppContext;
}

namespace vespera::shell {

// What installing a menu needs of the platform; the back end implements it (on its main thread).
class MenuHost {
public:
    virtual ~MenuHost() = default;
    virtual Result<void> set_main_menu(std::shared_ptr<const MenuBar> bar) = 0;
    virtual Result<void> set_as_windows_menu(const Menu& menu) = 0;
    virtual Result<void> set_as_help_menu(const Menu& menu) = 0;
};

// The menu bar from PackageIdentity and the bundle settings of the context. osApplicationName is
// the name under which the operating system knows the running application (none if it gives none).
Result<MenuBar> build_default_menu(const AppContext& context,
                                   std::optional<std::string_view> osApplicationName);

// Makes the bar the main menu and registers its Window and Help menus. An identifier that is not
// found, or names something other than a menu, is skipped.
Result<void> install_default_menu(MenuHost& host, std::shared_ptr<const MenuBar> bar);

// Menu bars known to the shell, by identifier.
class MenuRegistry {
public:
    std::unique_lock<std::mutex> lock_menu_registry() { return std::unique_lock(mutex_); }
    // The caller holds lock_menu_registry().
    void record(std::string id, std::shared_ptr<const MenuBar> bar) { bars_[std::move(id)] = std::move(bar); }
    std::shared_ptr<const MenuBar> find(std::string_view id) {
        auto it = bars_.find(std::string(id));
        return it == bars_.end() ? nullptr : it->second;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const MenuBar>> bars_;
};

// The application-wide menu.
class AppMenuSlot {
public:
    std::unique_lock<std::mutex> lock_app_menu() { return std::unique_lock(mutex_); }
    // The caller holds lock_app_menu().
    void store(std::shared_ptr<const MenuBar> bar) { bar_ = std::move(bar); }
    std::shared_ptr<const MenuBar> current_app_menu() {
        auto lock = lock_app_menu();
        return bar_;
    }

private:
    std::mutex mutex_;
    std::shared_ptr<const MenuBar> bar_;
};

// The menu recorded for each window, and whether it is the application-wide one.
class WindowMenus {
public:
    struct Entry {
        std::shared_ptr<const MenuBar> bar;
        bool applicationWide = false;
    };
    void register_window_menu(std::string label, std::shared_ptr<const MenuBar> bar, bool applicationWide);
    std::optional<Entry> menu_for(std::string_view label);

private:
    std::mutex mutex_;
    std::map<std::string, Entry, std::less<>> entries_;
};

// The shell build's menu step: build, record in the registry (under its lock), install, then
// store as the application-wide menu (under the other lock). The two locks are never held together.
Result<std::shared_ptr<const MenuBar>> set_up_default_menu(MenuRegistry& registry, AppMenuSlot& slot,
                                                           MenuHost& host, const AppContext& context,
                                                           std::optional<std::string_view> osApplicationName);

// For a window created without a menu of its own: records the application-wide menu for it.
void adopt_app_menu_for_window(WindowMenus& windowMenus, AppMenuSlot& slot, std::string label);

}  // namespace vespera::shell
