/*
 * Follows side mouse buttons from X11 numbers to page events: mapping the button, building the
 * held-button mask, scaling coordinates, counting clicks, and generating a script that dispatches
 * the event. The first four are checked by direct calls. The script is run by Node against a small
 * fake page, which reports as JSON what was dispatched and where history went; those tests are
 * skipped when Node can't be executed at the expected path.
 */
#include "shell/mouse_buttons.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

namespace vespera::shell {
namespace {

// X11 uses 4 to 7 for scrolling, so the side buttons start at 8; the other numbers tried, 0 and 10
// included, give no value.
TEST(MouseButtons, OnlyButtonsEightAndNineAreSideButtons) {
    EXPECT_EQ(side_button_from_x11(8), BACK_BUTTON);
    EXPECT_EQ(side_button_from_x11(9), FORWARD_BUTTON);
    for (unsigned other : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 10u}) {
        EXPECT_FALSE(side_button_from_x11(other).has_value()) << other;
    }
}

// Each flag has its own bit, so held buttons add up: 1 + 2 + 4 + 8 + 16 = 31.
TEST(MouseButtons, HeldButtonsUseTheDomBits) {
    struct Case {
        HeldButtons held;
        int mask;
    };
    const Case cases[] = {
        {{}, 0},
        {{true, false, false, false, false}, 1},
        {{false, true, false, false, false}, 2},
        {{false, false, true, false, false}, 4},
        {{false, false, false, true, false}, 8},
        {{false, false, false, false, true}, 16},
        {{true, true, true, true, true}, 31},
    };
    for (const Case& c : cases) EXPECT_EQ(dom_buttons_mask(c.held), c.mask);
}

// 300 at zoom 1.5 is 200 in the page. A zero or negative zoom leaves the value as it is, which
// also avoids a division by zero.
TEST(MouseButtons, PageCoordinatesAreDividedByAPositiveZoom) {
    EXPECT_DOUBLE_EQ(page_coordinate(300, 1.5), 200);
    EXPECT_DOUBLE_EQ(page_coordinate(300, 1), 300);
    EXPECT_DOUBLE_EQ(page_coordinate(300, 0), 300);
    EXPECT_DOUBLE_EQ(page_coordinate(300, -2), 300);
}

// Time and place are compared with the previous press, not the first. The time limit itself still
// counts: 1300 to 1700 is exactly 400 and gives 3, while 1700 to 2101 is 401 and starts again at
// 1. A press that starts again becomes the new reference, so 2400 at x 30 follows 2300 and gives
// 2.
TEST(MouseButtons, ClickCountGrowsOnlyForQuickNearPressesOfOneButton) {
    ClickCounter counter(400, 5);
    EXPECT_EQ(counter.press(3, 1000, 10, 10), 1);
    EXPECT_EQ(counter.press(3, 1300, 12, 9), 2);
    EXPECT_EQ(counter.last_count(), 2);
    EXPECT_EQ(counter.press(3, 1700, 12, 9), 3);
    EXPECT_EQ(counter.press(3, 2101, 12, 9), 1);  // too late
    EXPECT_EQ(counter.press(4, 2200, 12, 9), 1);  // another button
    EXPECT_EQ(counter.press(4, 2300, 30, 9), 1);  // too far
    EXPECT_EQ(counter.press(4, 2400, 30, 9), 2);
}

constexpr const char* NODE = "/usr/bin/node";

// Runs a built script in a minimal page under Node and returns what it recorded.
std::string run_in_fake_page(const std::string& script, bool hit, bool cancel) {
    char path[] = "/tmp/vespera-mouse-script-XXXXXX";
    const int fd = ::mkstemp(path);
    EXPECT_GE(fd, 0);
    ::close(fd);
    std::ofstream(path) << script;
    // The two trailing arguments tell the page whether an element lies under the pointer and
    // whether the event gets cancelled.
    const std::string command = std::string(NODE) + " " + VESPERA_SOURCE_DIR "/tests/shell/mouse_buttons_test_dom.js " +
                                path + (hit ? " 1" : " 0") + (cancel ? " 1" : " 0");
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        std::size_t n = 0;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
        // pclose waits for Node and returns its exit status, so a run that ends with an error
        // fails here.
        EXPECT_EQ(::pclose(pipe), 0) << command;
    }
    ::unlink(path);
    return output;
}

// The buttons value 9 is 1 + 8, the primary and back buttons held together. The full output is
// compared, so a renamed, missing or reordered field fails; the screen position is expected 100
// and 50 beyond the client one.
TEST(MouseButtons, ScriptDispatchesEveryFieldAtTheElementUnderThePointer) {
    if (::access(NODE, X_OK) != 0) GTEST_SKIP() << "no " << NODE;
    SideButtonEvent event;
    event.release = false;
    event.button = BACK_BUTTON;
    event.buttons = 9;
    event.x = 120.5;
    event.y = 40;
    event.detail = 2;
    event.ctrlKey = true;
    event.altKey = true;
    const std::string output = run_in_fake_page(build_mouse_button_script(event), true, false);
    EXPECT_EQ(output,
              R"({"points":[[120.5,40]],"dispatched":[{"at":"hit","type":"mousedown","init":{)"
              R"("button":3,"buttons":9,"x":120.5,"y":40,"clientX":120.5,"clientY":40,"layerX":120.5,)"
              R"("layerY":40,"pageX":120.5,"pageY":40,"screenX":220.5,"screenY":90,"detail":2,)"
              R"("bubbles":true,"cancelable":true,"composed":true,"ctrlKey":true,"metaKey":false,)"
              R"("shiftKey":false,"altKey":true,"viewIsWindow":true}}],"history":[]})");
}

// History moves on a release that is not cancelled, while the presses leave it alone. With no
// element under the pointer the event goes to the root, and a release there still navigates.
TEST(MouseButtons, UncancelledMouseupGoesBackOrForward) {
    if (::access(NODE, X_OK) != 0) GTEST_SKIP() << "no " << NODE;
    struct Case {
        bool release;
        int button;
        bool hit;
        bool cancel;
        const char* at;
        const char* type;
        const char* history;
    };
    const Case cases[] = {
        {true, BACK_BUTTON, true, false, "hit", "mouseup", R"("history":["back"])"},
        {true, FORWARD_BUTTON, true, false, "hit", "mouseup", R"("history":["forward"])"},
        {true, BACK_BUTTON, true, true, "hit", "mouseup", R"("history":[])"},
        {true, FORWARD_BUTTON, false, false, "root", "mouseup", R"("history":["forward"])"},
        {false, BACK_BUTTON, true, false, "hit", "mousedown", R"("history":[])"},
        {false, FORWARD_BUTTON, false, false, "root", "mousedown", R"("history":[])"},
    };
    for (const Case& c : cases) {
        SideButtonEvent event;
        event.release = c.release;
        event.button = c.button;
        event.shiftKey = true;
        event.metaKey = true;
        const std::string output = run_in_fake_page(build_mouse_button_script(event), c.hit, c.cancel);
        const std::string where = std::string(R"("at":")") + c.at + R"(","type":")" + c.type + R"(")";
        EXPECT_NE(output.find(where), std::string::npos) << output;
        // The trailing comma keeps a number such as 3 from matching the start of a longer one.
        EXPECT_NE(output.find(std::string(R"("button":)") + std::to_string(c.button) + ","), std::string::npos)
            << output;
        EXPECT_NE(output.find(R"("metaKey":true,"shiftKey":true,"altKey":false)"), std::string::npos) << output;
        EXPECT_NE(output.find(c.history), std::string::npos) << output;
    }
}

// Infinity and NaN printed as C++ text, inf or nan, would not be JavaScript numbers, so the script
// has to carry 0 for both.
TEST(MouseButtons, NonFiniteCoordinatesBecomeZero) {
    if (::access(NODE, X_OK) != 0) GTEST_SKIP() << "no " << NODE;
    SideButtonEvent event;
    event.x = std::numeric_limits<double>::infinity();
    event.y = std::numeric_limits<double>::quiet_NaN();
    const std::string output = run_in_fake_page(build_mouse_button_script(event), true, false);
    EXPECT_NE(output.find(R"("points":[[0,0]])"), std::string::npos) << output;
}

}  // namespace
}  // namespace vespera::shell
