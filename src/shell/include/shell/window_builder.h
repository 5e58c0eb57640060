#pragma once
// The window-and-web-view builder that the setup step uses.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/result.h"
#include "platform/url.h"
#include "shell/handle.h"
#include "shell/navigation.h"

namespace vespera::shell {

// Where a web view's first page comes from.
struct WebviewUrl {
    enum class Kind { External, App };
    Kind kind = Kind::External;
    ParsedUrl url;  // for External; for App a URL relative to frontendSource, resolved by the shell
    static WebviewUrl external(ParsedUrl u) { return {Kind::External, std::move(u)}; }
};

// A window or web view known to the shell by its label. Dropping the handle releases it;
// the shell keeps the window itself until the application exits.
class WindowHandle {
public:
    WindowHandle(ShellHandle shell, std::string label) : shell_(std::move(shell)), label_(std::move(label)) {}
    const std::string& label() const { return label_; }

private:
    ShellHandle shell_;
    std::string label_;
};
using WebviewHandle = WindowHandle;

struct BuiltWindow {
    WindowHandle window;
    WebviewHandle webview;
};

class WebviewWindowBuilder {
public:
    WebviewWindowBuilder(const App& app, std::string label, WebviewUrl url);
    WebviewWindowBuilder& title(std::string title);
    // Appended after the shell's own scripts; runs at document start, top-level document only.
    WebviewWindowBuilder& initialization_script(std::string script);
    // Replaces (and releases) any earlier policy.
    WebviewWindowBuilder& on_navigation(NavigationPolicy policy);
    WebviewWindowBuilder& inner_size(double width, double height);
    WebviewWindowBuilder& min_inner_size(double width, double height);
    WebviewWindowBuilder& center();
    // Creates the native window and its web view before returning (on the main thread).
    Result<BuiltWindow> build();

    struct Settings {
        std::string label;
        WebviewUrl url;
        std::string title = "Vespera Shell";  // the shell's default title
        std::vector<std::string> scripts;     // the program's scripts, in order
        NavigationPolicy policy;
        double width = 800, height = 600;
        std::optional<std::pair<double, double>> minSize;
        bool centered = false;
        bool visible = true;
        bool focused = true;
    };
    const Settings& settings() const { return settings_; }

private:
    ShellHandle shell_;
    Settings settings_;
};

}  // namespace vespera::shell
