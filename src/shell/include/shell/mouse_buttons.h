#pragma once
// Mouse buttons 4 and 5 (back and forward): the script that gives the page its "mousedown" and
// "mouseup" events for them and then goes back or forward in the session history, unless a
// listener cancelled the "mouseup".

#include <cstdint>
#include <optional>
#include <string>

namespace vespera::shell {

// The DOM button numbers of the two side buttons (0 is the primary button).
inline constexpr int BACK_BUTTON = 3;
inline constexpr int FORWARD_BUTTON = 4;

// The DOM button number for an X11 button number: 8 is back, 9 is forward; none for any other.
std::optional<int> side_button_from_x11(unsigned x11Button);

// The buttons held at one moment, as the DOM `buttons` mask counts them.
struct HeldButtons {
    bool primary = false;
    bool secondary = false;
    bool auxiliary = false;  // the middle button
    bool back = false;
    bool forward = false;
};
int dom_buttons_mask(const HeldButtons& held);

// One press or release of a side button, in the page's coordinates.
struct SideButtonEvent {
    bool release = false;  // false: "mousedown"; true: "mouseup"
    int button = BACK_BUTTON;
    int buttons = 0;       // dom_buttons_mask of the buttons held at that moment
    double x = 0;          // from the view's top-left corner, divided by the page zoom
    double y = 0;
    int detail = 1;        // the click count
    bool ctrlKey = false;
    bool metaKey = false;
    bool shiftKey = false;
    bool altKey = false;
};

// A position in the view in points, in the page's coordinates: divided by the page zoom, or by 1
// when the zoom is not above 0.
double page_coordinate(double viewPoints, double pageZoom);

// Counts clicks of a side button the way a double click is recognised: a press of the same
// button within the double-click time and distance of the previous press adds one.
class ClickCounter {
public:
    ClickCounter(std::uint32_t doubleClickMs, int doubleClickDistance)
        : doubleClickMs_(doubleClickMs), distance_(doubleClickDistance) {}
    // The click count of this press; a release carries the count of its press (last_count()).
    int press(int button, std::uint32_t timeMs, double x, double y);
    int last_count() const { return count_; }

private:
    std::uint32_t doubleClickMs_;
    int distance_;
    int button_ = -1;
    std::uint32_t timeMs_ = 0;
    double x_ = 0;
    double y_ = 0;
    int count_ = 0;
};

// The script to run in the page's top-level document for one press or release.
std::string build_mouse_button_script(const SideButtonEvent& event);

}  // namespace vespera::shell
