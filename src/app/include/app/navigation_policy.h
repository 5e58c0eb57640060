#pragma once
// What stays in the window and what goes to the user's other applications.

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "config/build_settings.h"
#include "platform/url.h"
#include "shell/handle.h"
#include "shell/navigation.h"

namespace vespera::app {

using shell::NavigationDecision;

// The host of the hosted application; the page script and the policy compare hosts with it.
inline constexpr std::string_view APP_HOST = build_settings::APP_HOST;
// The path on APP_HOST through which the page script asks for an external opening.
inline constexpr std::string_view EXTERNAL_LINK_PATH = "/__vx_external";
// The query key of EXTERNAL_LINK_PATH that holds the target URL.
inline constexpr std::string_view EXTERNAL_LINK_PARAM = "u";
// The schemes the web view may load itself.
inline constexpr std::array<std::string_view, 4> IN_WEBVIEW_SCHEMES = {"blob", "data", "https", "about"};
// The schemes handed to the operating system's default handler.
inline constexpr std::array<std::string_view, 5> SYSTEM_SCHEMES = {"tel", "http", "https", "mailto", "whatsapp"};

// The navigation policy object of the main window: owns one ShellHandle and nothing else.
class MainWindowPolicy {
public:
    explicit MainWindowPolicy(shell::ShellHandle handle) : handle_(std::move(handle)) {}
    NavigationDecision operator()(const ParsedUrl& url) const;
    const shell::ShellHandle& handle() const { return handle_; }

private:
    shell::ShellHandle handle_;
};

// Decides one navigation of the main window (top-level document or any frame). Never fails,
// reports nothing; hands at most one URL to open_in_system.
NavigationDecision decide_navigation(const MainWindowPolicy& policy, const ParsedUrl& url);

// Hands the URL to the system's launcher if its scheme is one of SYSTEM_SCHEMES; returns once
// the launcher has exited or failed to start. Every failure is dropped.
void open_in_system(const shell::ShellHandle& handle, const ParsedUrl& url);

// The parts of the two operations, for tests and the benchmark.

bool is_in_webview_scheme(std::string_view scheme);
bool is_system_scheme(std::string_view scheme);

// What decide_navigation does with one URL, before anything is handed off.
struct NavigationPlan {
    enum class HandOff {
        None,          // nothing goes to open_in_system
        RequestedUrl,  // the requested URL itself
        LinkTarget,    // the "u" target of the external-link route, in `target`
    };
    NavigationDecision decision = NavigationDecision::Cancel;
    HandOff handOff = HandOff::None;
    ParsedUrl target;
};
NavigationPlan plan_navigation(const ParsedUrl& url, std::string_view appHost);

// open_in_system with the launcher (program path and leading arguments) given directly.
void open_in_system_with(std::span<const std::string> launcher, const ParsedUrl& url);

// decide_navigation for another host and launcher.
NavigationDecision decide_navigation_with(const ParsedUrl& url, std::string_view appHost,
                                          std::span<const std::string> launcher);

}  // namespace vespera::app
