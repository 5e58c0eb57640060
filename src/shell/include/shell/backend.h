#pragma once
// What the portable core asks of a platform back end. The back end is chosen where the
// executable is linked: the GTK back end defines make_backend().

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.h"
#include "shell/drag.h"
#include "shell/menu.h"
#include "shell/navigation.h"
#include "shell/plugin.h"

namespace vespera {
struct AppContext;
}

namespace vespera::shell {

// A bridge call as a transport received it. Every field comes from the page and is hostile.
struct BridgeRequest {
    std::string_view command;             // the full command text, as received (any bytes)
    std::optional<std::string_view> key;  // none when the call carried no key at all
    std::string_view body;                // the arguments' JSON text (any bytes)
    bool bodyTooLarge = false;            // the transport stopped reading at MAX_BRIDGE_BODY_BYTES
    std::string pageUrl;                  // Origin, else Referer, else the view's top-level address
    std::string windowLabel;
    std::string webviewLabel;
};

// The answer a page's pending call settles with.
struct BridgeAnswer {
    bool ok = false;
    std::string json;  // the result, or a JSON string with the rejection text
};

// Called at most once, on the main thread.
using AnswerSink = std::function<void(BridgeAnswer)>;

// The core's side, which the back end calls on the main thread.
class BackendEvents {
public:
    virtual ~BackendEvents() = default;
    // The loop is running: the ready event.
    virtual void on_loop_ready() = 0;
    // A window has been destroyed; true when it was the last one (the loop then stops, status 0).
    virtual bool on_window_destroyed(std::string_view windowLabel) = 0;
    // The user asked to quit: the loop stops without an exit request.
    virtual void on_quit() = 0;
    virtual void on_page_load(const PageLoad& load) = 0;
    virtual void on_drop(const DragEvent& event) = 0;
    // A bridge call. Answered at once (returns the answer), never (returns none and never
    // calls `later`), or later through `later`; see BridgeDisposition.
    struct Disposition {
        enum class Kind { NoAnswer, Answered, Pending };
        Kind kind = Kind::NoAnswer;
        BridgeAnswer answer;  // Answered
    };
    virtual Disposition on_bridge_request(const BridgeRequest& request, AnswerSink later) = 0;
};

// A user script of a web view: document start, top-level document only.
struct UserScript {
    std::string source;
};

// One window with its web view, as the core asks the back end to create it.
struct WindowPlan {
    std::string label;         // the window's label
    std::string webviewLabel;  // its web view's
    std::string url;           // the first page, absolute
    std::string title;
    double width = 800, height = 600;                    // inner size, logical pixels
    std::optional<std::pair<double, double>> minSize;   // minimum inner size
    bool centered = false;
    bool visible = true;
    bool focused = true;
    std::vector<UserScript> scripts;  // in injection order
    // The window icon: RGBA rows from the top; empty for none.
    std::vector<std::uint8_t> iconRgba;
    std::uint32_t iconWidth = 0, iconHeight = 0;
    std::shared_ptr<const MenuBar> menu;  // rendered inside the window above the view; null for none
    // The navigation wrappers: asked with the requested URL text for navigations of the top
    // document and of every frame, and for new-window requests.
    std::function<NavigationDecision(std::string_view urlText)> onNavigation;
};

class Backend : public MenuHost {
public:
    // The platform's name as fatal reports show it ("Linux").
    virtual std::string_view platform_display_name() const = 0;
    // The name under which the operating system knows the running application, if any.
    virtual std::optional<std::string> os_application_name() const = 0;
    // Sets up the toolkit; the core has checked that this is the main thread. Both outlive the
    // back end's use of them.
    virtual Result<void> create_event_loop(BackendEvents& events, const AppContext& context) = 0;
    // Creates the native window and its web view before returning (main thread).
    virtual Result<void> create_window(const WindowPlan& plan) = 0;
    // Runs a script in a web view's top document; before its first commit it is queued.
    virtual void evaluate_script(std::string_view webviewLabel, std::string script) = 0;
    // Runs `task` on the main thread soon; callable from any thread.
    virtual void post_to_main(std::function<void()> task) = 0;
    // Runs the event loop on the calling (main) thread; the process ends from inside it.
    [[noreturn]] virtual void run_event_loop() = 0;
};

// Defined by the back end that the executable links.
std::unique_ptr<Backend> make_backend();

}  // namespace vespera::shell
