#pragma once
// The menu model: menu bar, menus and standard items. (Filled in with the menu work.)

#include <string>

namespace vespera::shell {

struct Menu {
    std::string title;
    std::string id;
};

struct MenuBar {
    std::string id;
};

}  // namespace vespera::shell
