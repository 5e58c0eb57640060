/*
 * Builds the default menu bar, hands it to the host and remembers which bar belongs to which
 * window label. Setup records the bar in the registry, installs it, and puts it in the application
 * slot only once that has worked; windows adopt it from the slot. The bar is shared by pointer,
 * not copied.
 */
#include "shell/menu.h"

namespace vespera::shell {

// The Window and Help menus are looked up by their fixed ids; an id that is absent, or belongs to
// an item, is skipped without an error. The first host failure ends the sequence.
Result<void> install_default_menu(MenuHost& host, std::shared_ptr<const MenuBar> bar) {
    if (!bar) return make_error("MenuError", "no menu bar to install");
    if (auto r = host.set_main_menu(bar); !r) return r;
    if (auto found = find_menu_entry(*bar, WINDOW_MENU_ID); std::holds_alternative<const Menu*>(found)) {
        if (auto r = host.set_as_windows_menu(*std::get<const Menu*>(found)); !r) return r;
    }
    if (auto found = find_menu_entry(*bar, HELP_MENU_ID); std::holds_alternative<const Menu*>(found)) {
        return host.set_as_help_menu(*std::get<const Menu*>(found));
    }
    return success();
}

void WindowMenus::register_window_menu(std::string label, std::shared_ptr<const MenuBar> bar, bool applicationWide) {
    std::lock_guard lock(mutex_);
    entries_[std::move(label)] = Entry{std::move(bar), applicationWide};
}

// The entry is copied under the lock, so the caller's share keeps the bar alive even if the label
// is registered anew meanwhile.
std::optional<WindowMenus::Entry> WindowMenus::menu_for(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(label);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

Result<std::shared_ptr<const MenuBar>> set_up_default_menu(MenuRegistry& registry, AppMenuSlot& slot,
                                                           MenuHost& host, const AppContext& context,
                                                           std::optional<std::string_view> osApplicationName) {
    auto built = build_default_menu(context, osApplicationName);
    if (!built) return std::move(built).error();
    auto bar = std::make_shared<const MenuBar>(std::move(built).value());
    {
        auto lock = registry.lock_menu_registry();
        registry.record(bar->id, bar);
    }
    // On failure the slot keeps what it held before.
    if (auto r = install_default_menu(host, bar); !r) return std::move(r).error();
    {
        auto lock = slot.lock_app_menu();
        slot.store(bar);
    }
    return bar;
}

// While the slot is empty, nothing is registered for the label.
void adopt_app_menu_for_window(WindowMenus& windowMenus, AppMenuSlot& slot, std::string label) {
    if (auto bar = slot.current_app_menu()) windowMenus.register_window_menu(std::move(label), std::move(bar), true);
}

}  // namespace vespera::shell
