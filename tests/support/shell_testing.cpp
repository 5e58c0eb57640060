/*
 * Implements the fake back end and the helpers that put a real runtime on top of it. Calls from
 * the runtime are recorded under one mutex, and tasks for the main thread are queued until a test
 * runs them on its own thread. The helpers give the back end to the runtime and keep a plain
 * pointer for inspection, so that pointer is valid only while the runtime lives. call_bridge joins
 * the two sides: it sends a request, waits for a posted task and runs the queue to obtain a late
 * answer.
 */
#include "shell_testing.h"

#include <chrono>

#include "config/app_context.h"
#include "platform/fatal.h"

namespace vespera::shell::testing {

Result<void> FakeBackend::create_event_loop(BackendEvents& loopEvents, const AppContext&) {
    auto guard = lock();
    // Only the address is kept, so the receiver must outlive its use through this pointer.
    events = &loopEvents;
    calls.push_back("create_event_loop");
    return success();
}

Result<void> FakeBackend::create_window(const WindowPlan& plan) {
    auto guard = lock();
    // Recorded before the failure check, so a refused window appears in calls but not in windows.
    calls.push_back("create_window:" + plan.label);
    if (failCreateWindow) return *failCreateWindow;
    windows.push_back(plan);
    return success();
}

void FakeBackend::evaluate_script(std::string_view webviewLabel, std::string script) {
    auto guard = lock();
    // The label is copied because the view may not outlive the call.
    evaluated.emplace_back(std::string(webviewLabel), std::move(script));
}

void FakeBackend::post_to_main(std::function<void()> task) {
    {
        auto guard = lock();
        tasks_.push_back(std::move(task));
        // Counts all posts and never goes down, unlike the size of tasks_, so waiting still works
        // after the queue has been emptied.
        ++postedTotal_;
    }
    // Notified after the lock is released, so a woken waiter can take the mutex at once.
    posted_.notify_all();
}

void FakeBackend::run_event_loop() { fatal_error("the fake back end has no event loop"); }

Result<void> FakeBackend::set_main_menu(std::shared_ptr<const MenuBar> bar) {
    auto guard = lock();
    calls.push_back("set_main_menu");
    mainMenu = std::move(bar);
    return success();
}

Result<void> FakeBackend::set_as_windows_menu(const Menu& menu) {
    auto guard = lock();
    calls.push_back("set_as_windows_menu:" + menu.title);
    return success();
}

Result<void> FakeBackend::set_as_help_menu(const Menu& menu) {
    auto guard = lock();
    calls.push_back("set_as_help_menu:" + menu.title);
    return success();
}

std::size_t FakeBackend::run_posted_tasks() {
    std::vector<std::function<void()>> tasks;
    {
        auto guard = lock();
        // The queue is taken out under the lock but run without it: a task that calls the back end
        // would otherwise deadlock on the mutex. Tasks posted meanwhile wait for the next call.
        tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
    return tasks.size();
}

bool FakeBackend::wait_for_posted(std::size_t count, double seconds) {
    auto guard = lock();
    // The condition is tested before sleeping, so tasks posted earlier count too. The result is
    // false if the time runs out first.
    return posted_.wait_for(guard, std::chrono::duration<double>(seconds), [&] { return postedTotal_ >= count; });
}

std::size_t FakeBackend::posted_count() {
    auto guard = lock();
    return postedTotal_;
}

namespace {

// Moves the plug-ins and hooks out of the options, which must not be used for them afterwards;
// runReady is left as it was. An empty hook keeps the configuration's own default.
ShellConfig config_for(HeadlessOptions& options) {
    ShellConfig config = make_config_with_key(options.bridgeKey);
    for (auto& plugin : options.plugins) register_plugin(config.plugins, std::move(plugin));
    if (options.setupHook) config.setupHook = std::move(options.setupHook);
    if (options.commandHandler) config.commandHandler = std::move(options.commandHandler);
    return config;
}

}  // namespace

HeadlessShell make_headless_shell_for_tests(std::vector<std::string> launcher, HeadlessOptions options) {
    ShellConfig config = config_for(options);
    register_plugin(config.plugins, make_opener_plugin("", std::move(launcher)));
    auto backend = std::make_unique<FakeBackend>();
    // Taken before the unique_ptr is moved away, as the runtime owns the back end from then on.
    FakeBackend* fake = backend.get();
    auto runtime = require(build_shell(std::move(config), build_app_context(AssetTable{}), std::move(backend)));
    if (options.runReady) runtime->on_loop_ready();
    return HeadlessShell{runtime, fake, App(runtime->handle())};
}

HeadlessShell make_bare_runtime_for_tests(HeadlessOptions options) {
    ShellConfig config = config_for(options);
    auto backend = std::make_unique<FakeBackend>();
    FakeBackend* fake = backend.get();
    auto runtime = Runtime::create(std::move(config), build_app_context(AssetTable{}), std::move(backend));
    return HeadlessShell{runtime, fake, App(runtime->handle())};
}

std::optional<BridgeAnswer> call_bridge(HeadlessShell& shell, const BridgeRequest& request) {
    std::optional<BridgeAnswer> later;
    // Read before the request, because the answer may be posted before on_bridge_request returns.
    // With 3 earlier posts the wait below is for a total of 4.
    const std::size_t postedBefore = shell.backend->posted_count();
    auto disposition =
        shell.runtime->on_bridge_request(request, [&later](BridgeAnswer answer) { later = std::move(answer); });
    using Kind = BackendEvents::Disposition::Kind;
    if (disposition.kind == Kind::NoAnswer) return std::nullopt;
    if (disposition.kind == Kind::Answered) return disposition.answer;
    // The answer comes back through the main thread's queue.
    if (shell.backend->wait_for_posted(postedBefore + 1, 5.0)) shell.backend->run_posted_tasks();
    // Still empty if nothing was posted in time, which the caller sees as no answer.
    return later;
}

}  // namespace vespera::shell::testing
