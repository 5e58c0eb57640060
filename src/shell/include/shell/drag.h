#pragma once
#include <string>
#include <vector>

namespace vespera::shell {

// What the web view gives the shell's drag handler for each drag callback.
struct DragEvent {
    enum class Kind { Enter, Over, Drop, Leave };
    Kind kind = Kind::Enter;
    int x = 0;  // whole points, origin at the view's top-left corner (enter, over, drop)
    int y = 0;
    std::vector<std::string> paths;  // the dragged files (enter, drop)
};

}  // namespace vespera::shell
