#pragma once
// Building and installing the default application menu.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "shell/menu_model.h"

namespace vespera {
struct AppContext;
}

namespace vespera::shell {

// What installing a menu needs of the platform; the back end implements it.
class MenuHost {
public:
    virtual ~MenuHost() = default;
    virtual Result<void> set_main_menu(std::shared_ptr<const MenuBar> bar) = 0;
    virtual Result<void> set_windows_menu(const Menu& menu) = 0;
    virtual Result<void> set_help_menu(const Menu& menu) = 0;
};

// The menu bar from PackageIdentity and the bundle settings. osApplicationName is the name under
// which the operating system knows the running application (none if it gives none).
Result<MenuBar> build_default_menu(const AppContext& context,
                                   std::optional<std::string_view> osApplicationName);

// Makes the bar the main menu and registers its Window and Help menus.
Result<void> install_default_menu(MenuHost& host, std::shared_ptr<const MenuBar> bar);

}  // namespace vespera::shell
