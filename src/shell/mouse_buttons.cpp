/*
 * Turns a side-button press or release into JavaScript for the page: a template function is called
 * with an object literal holding the event's fields. The other functions work out values such an
 * event carries: the DOM button number, the mask of held buttons, the position in page units and
 * the click count.
 */
#include "shell/mouse_buttons.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace vespera::shell {

// Without extern, a const at namespace scope would be local to this file.
extern const std::string_view MOUSE_BUTTONS_SCRIPT;  // mouse_buttons.js

namespace {

void append_number(std::string& out, double value) {
    // to_chars would write "inf" or "nan", which are not JavaScript numbers, so such values become
    // 0. A finite double needs at most 24 characters in its shortest form, so the buffer suffices.
    if (!std::isfinite(value)) value = 0;
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, written.ptr);
}

void append_field(std::string& out, std::string_view name, std::string_view value) {
    out.append(name).append(":").append(value).append(",");
}

std::string_view js_bool(bool value) { return value ? "true" : "false"; }

}  // namespace

std::optional<int> side_button_from_x11(unsigned x11Button) {
    switch (x11Button) {
        case 8:
            return BACK_BUTTON;
        case 9:
            return FORWARD_BUTTON;
        default:
            return std::nullopt;
    }
}

// Each held button sets one bit: primary and back together give 1 + 8 = 9.
int dom_buttons_mask(const HeldButtons& held) {
    return (held.primary ? 1 : 0) | (held.secondary ? 2 : 0) | (held.auxiliary ? 4 : 0) |
           (held.back ? 8 : 0) | (held.forward ? 16 : 0);
}

double page_coordinate(double viewPoints, double pageZoom) {
    // At zoom 1.5, view position 300 is page position 200. A zoom that is zero, negative or NaN
    // leaves the value unchanged.
    return pageZoom > 0 ? viewPoints / pageZoom : viewPoints;
}

int ClickCounter::press(int button, std::uint32_t timeMs, double x, double y) {
    // The unsigned difference survives the wrap of the 32-bit clock: from 0xFFFFFFF0 to 0x10 is 32
    // ms. Time and distance are measured from the previous press, not the first of the series, and
    // the distance is checked per axis.
    const bool repeated = count_ > 0 && button == button_ &&
                          static_cast<std::uint32_t>(timeMs - timeMs_) <= doubleClickMs_ &&
                          std::fabs(x - x_) <= distance_ && std::fabs(y - y_) <= distance_;
    count_ = repeated ? count_ + 1 : 1;
    button_ = button;
    timeMs_ = timeMs;
    x_ = x;
    y_ = y;
    return count_;
}

std::string build_mouse_button_script(const SideButtonEvent& event) {
    std::string fields;
    append_field(fields, "type", event.release ? "\"mouseup\"" : "\"mousedown\"");
    append_field(fields, "button", std::to_string(event.button));
    append_field(fields, "buttons", std::to_string(event.buttons));
    fields.append("x:");
    append_number(fields, event.x);
    fields.append(",y:");
    append_number(fields, event.y);
    fields.append(",");
    append_field(fields, "detail", std::to_string(event.detail));
    append_field(fields, "ctrlKey", js_bool(event.ctrlKey));
    append_field(fields, "metaKey", js_bool(event.metaKey));
    append_field(fields, "shiftKey", js_bool(event.shiftKey));
    // The last field is added by hand, since append_field would leave a comma after it.
    fields.append("altKey:").append(js_bool(event.altKey));

    std::string script;
    // The 8 covers the wrapping text: 1 + 4 + 3 characters.
    script.reserve(MOUSE_BUTTONS_SCRIPT.size() + fields.size() + 8);
    // The newline ends a line comment the template might close with.
    script.append("(").append(MOUSE_BUTTONS_SCRIPT).append("\n)({").append(fields).append("});");
    return script;
}

}  // namespace vespera::shell
