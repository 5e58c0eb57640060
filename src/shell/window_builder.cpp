/*
 * Collects the settings of one window step by step and turns them into a built window. Each setter
 * stores its value and returns the builder for chaining; build() then hands everything to the
 * runtime reached through the handle taken from the App. Repeating a setter replaces the earlier
 * value, except that initialization scripts accumulate in call order.
 */
#include "shell/window_builder.h"

#include "shell/runtime.h"

namespace vespera::shell {

WebviewWindowBuilder::WebviewWindowBuilder(const App& app, std::string label, WebviewUrl url)
    : shell_(app.handle()) {
    settings_.label = std::move(label);
    settings_.url = std::move(url);
}

WebviewWindowBuilder& WebviewWindowBuilder::title(std::string title) {
    settings_.title = std::move(title);
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::initialization_script(std::string script) {
    settings_.scripts.push_back(std::move(script));
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::on_navigation(NavigationPolicy policy) {
    settings_.policy = std::move(policy);
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::inner_size(double width, double height) {
    settings_.width = width;
    settings_.height = height;
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::min_inner_size(double width, double height) {
    settings_.minSize = std::pair{width, height};
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::center() {
    settings_.centered = true;
    return *this;
}

// Passes on the runtime's result unchanged, so a failed creation reaches the caller.
Result<BuiltWindow> WebviewWindowBuilder::build() { return shell_.runtime().create_window(settings_); }

}  // namespace vespera::shell
