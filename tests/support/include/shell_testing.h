#pragma once
// A headless shell for tests: the real portable core over a fake back end that records what it
// is asked to do instead of opening windows.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/backend.h"
#include "shell/config.h"
#include "shell/handle.h"
#include "shell/opener.h"
#include "shell/runtime.h"

namespace vespera::shell::testing {

class FakeBackend : public Backend {
public:
    std::string_view platform_display_name() const override { return "Linux"; }
    std::optional<std::string> os_application_name() const override { return std::string("Vespera"); }
    Result<void> create_event_loop(BackendEvents& events, const AppContext& context) override;
    Result<void> create_window(const WindowPlan& plan) override;
    void evaluate_script(std::string_view webviewLabel, std::string script) override;
    void post_to_main(std::function<void()> task) override;
    [[noreturn]] void run_event_loop() override;
    Result<void> set_main_menu(std::shared_ptr<const MenuBar> bar) override;
    Result<void> set_as_windows_menu(const Menu& menu) override;
    Result<void> set_as_help_menu(const Menu& menu) override;

    // What happened, in order. Guarded by lock().
    std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
    std::vector<WindowPlan> windows;  // every window created
    std::vector<std::pair<std::string, std::string>> evaluated;  // (web view label, script)
    std::vector<std::string> calls;   // "create_event_loop", "create_window:main", "set_main_menu", ...
    std::shared_ptr<const MenuBar> mainMenu;
    BackendEvents* events = nullptr;

    // Tasks posted to the main thread wait here until run_posted_tasks().
    std::size_t run_posted_tasks();
    // Waits (up to `seconds`) until at least `count` tasks have been posted since the start.
    bool wait_for_posted(std::size_t count, double seconds = 5.0);
    std::size_t posted_count();

    // Makes create_window fail with this error.
    std::optional<Error> failCreateWindow;

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::vector<std::function<void()>> tasks_;
    std::size_t postedTotal_ = 0;
};

struct HeadlessShell {
    std::shared_ptr<Runtime> runtime;
    FakeBackend* backend = nullptr;  // owned by the runtime
    App app;
    ShellHandle handle() const { return app.handle(); }
};

struct HeadlessOptions {
    std::string bridgeKey = "0123456789abcdefghij";
    std::vector<Plugin> plugins;          // registered before the opener plug-in is added
    SetupHook setupHook;                  // none: the default setup step
    CommandHandler commandHandler;        // none: the default handler (handles nothing)
    bool runReady = false;                // deliver the ready event after the build
};

// The whole shell build over a FakeBackend with the compiled-in AppContext; the URL-launching
// plug-in is registered with `launcher` (its state holds exactly that launcher) and an empty
// page script. The build runs on the calling thread, which must be the process's main thread.
HeadlessShell make_headless_shell_for_tests(std::vector<std::string> launcher, HeadlessOptions options = {});

// Only the manager, without the build's steps (any thread): no plug-ins initialised, nothing
// in the state store but what `seed` puts there.
HeadlessShell make_bare_runtime_for_tests(HeadlessOptions options = {});

// A bridge call through the runtime, waiting (up to 5 s) for an answer that comes later;
// none when the call gets no answer at all.
std::optional<BridgeAnswer> call_bridge(HeadlessShell& shell, const BridgeRequest& request);

}  // namespace vespera::shell::testing
