// The default menu from the application's context.
#include "config/app_context.h"
#include "shell/menu.h"

namespace vespera::shell {

// Only gathers the facts; build_default_menu_bar decides the layout and wording.
Result<MenuBar> build_default_menu(const AppContext& context, std::optional<std::string_view> osApplicationName) {
    const PackagingSettings& bundle = context.configuration.packaging;
    MenuFacts facts;
    facts.name = context.packageIdentity.name;
    facts.version = context.packageIdentity.version.to_string();
    facts.copyright = bundle.bundleCopyright;
    facts.publisher = bundle.bundlePublisher;
    // Without a system name the field stays unset, and the About, Hide and Quit labels are then
    // just their first word.
    if (osApplicationName) facts.osApplicationName = std::string(*osApplicationName);
    return build_default_menu_bar(facts);
}

}  // namespace vespera::shell
