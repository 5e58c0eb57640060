/*
 * Joins configuration, plug-ins, windows and the platform backend into one running shell.
 * build_shell creates the Runtime, the event loop, the core plug-ins, the menu and the channel
 * plug-in, then initialises what is left; after that the backend drives it through the on_
 * callbacks. A page call enters at on_bridge_request, which decides and parses it, and dispatch
 * runs its job on a worker thread and posts the answer back to the main thread. Plug-ins, windows,
 * listeners and channel queues have separate locks.
 */
#include "shell/runtime.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "platform/fatal.h"
#include "shell/labels.h"

#include "shell/plugin_scripts.h"
#include "script_text.h"

namespace vespera::shell {
namespace scripts {
extern const std::string_view MESSAGE_PORT_JS;
extern const std::string_view PRESENCE_JS;
extern const std::string_view WINDOW_METADATA_JS;
extern const std::string_view CORE_JS;
}  // namespace scripts

namespace {

// The function scope keeps a script's own declarations out of the page's globals. The newline
// before the closing brace matters: a script that ends in a line comment would otherwise swallow
// it.
std::string in_function_scope(std::string_view script) {
    std::string wrapped = "(function () {\n";
    wrapped += script;
    wrapped += "\n})();\n";
    return wrapped;
}

// On Linux the first thread of a process has a thread id equal to the process id.
bool on_main_thread() { return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid(); }

// The text is encoded as a JSON string, so a refusal has the same form as the JSON that dispatch
// sends for a finished command.
BridgeAnswer reject(std::string text) { return BridgeAnswer{false, js_string(text)}; }

// Stands in for a plug-in without settings, so initialise_locked can pass a reference in both
// cases.
const JsonValue NULL_SETTINGS = nullptr;

}  // namespace

// Configured plug-ins enter the list uninitialised. The source vector is cleared because its
// elements have been moved from, which leaves plugins_ as the one list to use.
Runtime::Runtime(ShellConfig config, AppContext context, std::unique_ptr<Backend> backend)
    : config_(std::move(config)),
      context_(std::make_unique<AppContext>(std::move(context))),
      backend_(std::move(backend)) {
    for (auto& plugin : config_.plugins) plugins_.push_back(PluginEntry{std::move(plugin), false});
    config_.plugins.clear();
}

Runtime::~Runtime() = default;

// The object has to be owned by a shared_ptr from the start: create_window and dispatch call
// weak_from_this, which gives an empty pointer otherwise.
std::shared_ptr<Runtime> Runtime::create(ShellConfig config, AppContext context, std::unique_ptr<Backend> backend) {
    return std::shared_ptr<Runtime>(new Runtime(std::move(config), std::move(context), std::move(backend)));
}

// ---------------------------------------------------------------------------------------------
// Plug-ins.

Result<void> Runtime::initialise_locked(PluginEntry& entry) {
    // The caller holds the plug-in lock, also while setup runs. The early return lets
    // initialise_plugins walk over entries that were set up before without running their setup
    // twice.
    if (entry.initialised) return success();
    const JsonValue* settings = &NULL_SETTINGS;
    const auto& all = context_->configuration.pluginSettings;
    if (auto it = all.find(entry.plugin.name); it != all.end()) settings = &it->second;
    if (entry.plugin.setup) {
        auto done = entry.plugin.setup(App(handle()), *settings);
        if (!done) {
            return make_error("PluginInitialization",
                              "failed to initialize plugin `" + entry.plugin.name + "`: " + done.error().text);
        }
    }
    // Set only after setup has succeeded, so a plug-in whose setup failed is tried again by the
    // next call.
    entry.initialised = true;
    return success();
}

// The caller holds the plug-in lock. A namesake is dropped and the new entry goes to the end; page
// scripts and hooks follow this list order.
void Runtime::register_locked(Plugin plugin, bool initialised) {
    std::erase_if(plugins_, [&](const PluginEntry& e) { return e.plugin.name == plugin.name; });
    plugins_.push_back(PluginEntry{std::move(plugin), initialised});
}

Result<void> Runtime::add_initialised_plugin(Plugin plugin) {
    auto lock = lock_plugins();
    // Setup runs on a local entry before the list is touched. If it fails, an already registered
    // plug-in of the same name stays in place.
    PluginEntry entry{std::move(plugin), false};
    if (auto done = initialise_locked(entry); !done) return done;
    register_locked(std::move(entry.plugin), true);
    return success();
}

Result<void> Runtime::initialise_plugins() {
    auto lock = lock_plugins();
    // Stops at the first failure; the plug-ins before it remain initialised.
    for (auto& entry : plugins_) {
        if (auto done = initialise_locked(entry); !done) return done;
    }
    return success();
}

std::vector<std::string> Runtime::plugin_names() {
    auto lock = lock_plugins();
    std::vector<std::string> names;
    for (const auto& entry : plugins_) names.push_back(entry.plugin.name);
    return names;
}

// ---------------------------------------------------------------------------------------------
// Windows.

bool Runtime::label_in_use(std::string_view label) {
    std::lock_guard guard(windowLock_);
    return windows_.contains(label) || webviews_.contains(label);
}

std::vector<std::string> Runtime::window_labels() {
    std::lock_guard guard(windowLock_);
    std::vector<std::string> labels;
    for (const auto& [label, webview] : windows_) labels.push_back(label);
    return labels;
}

// The order of the list is deliberate: the shell's own scripts come first, then those of the
// plug-ins, the application context and finally this window.
std::vector<UserScript> Runtime::scripts_for(const WebviewWindowBuilder::Settings& settings) {
    std::vector<UserScript> out;
    out.push_back({std::string(scripts::MESSAGE_PORT_JS)});
    out.push_back({std::string(scripts::PRESENCE_JS)});
    out.push_back({config_.bridgeScript});
    std::string metadata(scripts::WINDOW_METADATA_JS);
    // js_string brings its own quotes, so label main is filled in as "main" and the placeholder
    // must stand unquoted in the script. Window and web view share one label, hence the same value
    // twice.
    replace_all(metadata, "__VESPERA_WINDOW_LABEL__", js_string(settings.label));
    replace_all(metadata, "__VESPERA_WEBVIEW_LABEL__", js_string(settings.label));
    out.push_back({std::move(metadata)});
    std::string core(scripts::CORE_JS);
    // Filled in as a bare JavaScript boolean, without quotes.
    replace_all(core, "__VESPERA_FREEZE_PROTOTYPE__",
                context_->configuration.application.security.freezeObjectPrototype ? "true" : "false");
    out.push_back({std::move(core)});
    {
        auto lock = lock_plugins();
        for (const auto& entry : plugins_) {
            if (!entry.plugin.pageScript.empty()) out.push_back({in_function_scope(entry.plugin.pageScript)});
        }
    }
    if (context_->pluginPageScripts) {
        for (auto script : *context_->pluginPageScripts) out.push_back({in_function_scope(script)});
    }
    // Unlike the plug-in scripts, these are not wrapped, so their top-level declarations reach the
    // page's global scope.
    for (const auto& script : settings.scripts) out.push_back({script});
    return out;
}

// What can be refused is checked before the backend is asked for a window, and the label is
// recorded only once that has worked, so an error return leaves both label maps unchanged.
// Listeners run next and plug-in hooks last; they can therefore already find the label in use.
Result<BuiltWindow> Runtime::create_window(const WebviewWindowBuilder::Settings& settings) {
    // The label names both the web view and the window.
    if (auto valid = check_window_label(settings.label); !valid) return valid.error();

    WindowPlan plan;
    plan.label = settings.label;
    plan.webviewLabel = settings.label;
    plan.url = std::string(url_text(settings.url.url));
    // An App address such as "index.html" is resolved against the frontend address; other kinds
    // keep the text they came with.
    if (settings.url.kind == WebviewUrl::Kind::App) {
        const ParsedUrl* base = frontend_source_url(context_->configuration.build);
        if (base == nullptr) return make_error("InvalidUrl", "the application has no frontend address");
        auto resolved = parse_url(url_text(settings.url.url), base);
        if (!resolved) return std::move(resolved).error();
        plan.url = std::string(url_text(*resolved));
    }
    plan.title = settings.title;
    plan.width = settings.width;
    plan.height = settings.height;
    plan.minSize = settings.minSize;
    plan.centered = settings.centered;
    plan.visible = settings.visible;
    plan.focused = settings.focused;
    plan.scripts = scripts_for(settings);
    // The callback goes to the backend, which the runtime owns. A shared pointer kept there would
    // form a cycle and the runtime would never be destroyed.
    std::weak_ptr<Runtime> weak = weak_from_this();
    plan.onNavigation = [weak, label = settings.label, policy = settings.policy](std::string_view text) {
        auto self = weak.lock();
        if (!self) return NavigationDecision::Allow;
        return check_navigation_url(*self, label, policy, text);
    };

    if (label_in_use(settings.label)) {
        return make_error("WindowLabelAlreadyExists", "a window with label `" + settings.label + "` already exists");
    }
    if (context_->defaultWindowIcon) {
        auto bytes = context_->defaultWindowIcon->bytes();
        plan.iconRgba.assign(bytes.begin(), bytes.end());
        plan.iconWidth = context_->defaultWindowIcon->width;
        plan.iconHeight = context_->defaultWindowIcon->height;
    }
    // The window gets the application menu that is current now. Without one, plan.menu stays empty
    // and nothing is adopted.
    plan.menu = appMenuSlot_.current_app_menu();
    if (plan.menu) adopt_app_menu_for_window(windowMenus_, appMenuSlot_, settings.label);

    if (auto created = backend_->create_window(plan); !created) return created.error();
    {
        // windowLock_ is taken only after the backend has returned, so a callback made during
        // creation can still use label_in_use or window_labels without a deadlock.
        std::lock_guard guard(windowLock_);
        windows_.emplace(settings.label, settings.label);
        webviews_.emplace(settings.label, settings.label);
    }
    std::vector<LabelListener> webviewListeners, windowListeners;
    {
        // The lists are copied so that listeners run without listenerLock_. A listener may then
        // register another one; the newcomer is first called for the next window.
        std::lock_guard guard(listenerLock_);
        webviewListeners = webviewCreated_;
        windowListeners = windowCreated_;
    }
    announce(webviewListeners, settings.label);
    // Sent through the loop; on the main thread it is delivered at once.
    announce(windowListeners, settings.label);
    {
        auto lock = lock_plugins();
        // Each plug-in hears of the web view before the window. The plug-in lock is held while the
        // hooks run.
        for (const auto& entry : plugins_) {
            if (entry.plugin.onWebviewReady) entry.plugin.onWebviewReady(settings.label);
            if (entry.plugin.onWindowReady) entry.plugin.onWindowReady(settings.label);
        }
    }
    ShellHandle self = handle();
    return BuiltWindow{WindowHandle(self, settings.label), WebviewHandle(self, settings.label)};
}

void Runtime::listen_window_created(LabelListener listener) {
    std::lock_guard guard(listenerLock_);
    windowCreated_.push_back(std::move(listener));
}

void Runtime::listen_webview_created(LabelListener listener) {
    std::lock_guard guard(listenerLock_);
    webviewCreated_.push_back(std::move(listener));
}

void Runtime::announce(const std::vector<LabelListener>& listeners, std::string_view label) {
    for (const auto& listener : listeners) listener(label);
}

Result<AppPaths> Runtime::app_paths(const EnvLookup& env) const {
    return resolve_app_paths(context_->configuration.appIdentifier, env);
}

AsyncRuntime& Runtime::async_runtime() {
    // The workers start at first use, and call_once makes simultaneous first callers wait for the
    // same object. hardware_concurrency may return 0 when the count is unknown, which becomes 1;
    // 16 cores become 4. The started flag is set last, when async_ already holds the object.
    std::call_once(asyncOnce_, [this] {
        unsigned cores = std::thread::hardware_concurrency();
        async_ = std::make_unique<AsyncRuntime>(std::clamp<std::size_t>(cores, 1, 4));
        asyncStarted_.store(true);
    });
    return *async_;
}

// ---------------------------------------------------------------------------------------------
// The loop.

Result<void> Runtime::create_event_loop() {
    // The wrong thread is fatal, while a failure inside the backend comes back as an error result.
    if (!on_main_thread()) {
        fatal_error("On " + std::string(backend_->platform_display_name()) +
                    ", `EventLoop` must be created on the main thread!");
    }
    return backend_->create_event_loop(*this, *context_);
}

void Runtime::run_event_loop() {
    backend_->run_event_loop();
    // The backend's loop is expected to end the process itself, so coming back from it counts as a
    // fatal error.
    fatal_error("the event loop returned");
}

// Startup order is declared windows, assets, setup hook, Ready event, so the setup hook can
// already find the declared windows. Errors are fatal because this callback has no result to
// report them with.
void Runtime::on_loop_ready() {
    if (readyDone_) return;
    // Set before the work begins, so a second ready signal that arrives during startup returns at
    // once.
    readyDone_ = true;
    App app(handle());
    for (const auto& declared : context_->configuration.application.declaredWindows) {
        // An absolute address, or one relative to frontendSource.
        auto url = parse_url(declared.url);
        if (!url) {
            const ParsedUrl* base = frontend_source_url(context_->configuration.build);
            if (base != nullptr) url = parse_url(declared.url, base);
        }
        // If both attempts failed, the text comes from the second one; without a frontend address
        // it comes from the first.
        if (!url) fatal_error("Failed to setup app: " + url.error().text);
        // The address is absolute by now, so it is passed as external and create_window does not
        // resolve it again.
        WebviewWindowBuilder builder(app, declared.label, WebviewUrl::external(*url));
        if (declared.title) builder.title(*declared.title);
        builder.inner_size(declared.width, declared.height);
        // One given side is enough. The other becomes 0: a minimum width of 400 alone gives (400,
        // 0).
        if (declared.minWidth || declared.minHeight) {
            builder.min_inner_size(declared.minWidth.value_or(0), declared.minHeight.value_or(0));
        }
        if (declared.center) builder.center();
        if (auto built = builder.build(); !built) fatal_error("Failed to setup app: " + built.error().text);
    }
    if (context_->assets) context_->assets->prepare_assets();
    // Taken out of the config so that its captures are released when this function ends. A
    // moved-from function object has no specified content, hence the explicit reset.
    SetupHook setup = std::move(config_.setupHook);
    config_.setupHook = nullptr;
    if (setup) {
        if (auto done = setup(app); !done) {
            fatal_error("Failed to setup app: error encountered during setup hook: " + done.error().text);
        }
    }
    // The lock is taken only after the setup hook has run. The hook can therefore add plug-ins,
    // which takes the same lock, and these still receive Ready.
    auto lock = lock_plugins();
    for (const auto& entry : plugins_) {
        if (entry.plugin.onEvent) entry.plugin.onEvent(RunEvent{RunEvent::Kind::Ready});
    }
}

// Returns true when no window is left, after the plug-ins have been told of the exit. An unknown
// label removes nothing, but the test for emptiness is still made.
bool Runtime::on_window_destroyed(std::string_view windowLabel) {
    bool last = false;
    {
        std::lock_guard guard(windowLock_);
        if (auto it = windows_.find(windowLabel); it != windows_.end()) {
            // The web view goes first, because its label is read from the window entry that the
            // next line destroys.
            webviews_.erase(it->second);
            windows_.erase(it);
        }
        last = windows_.empty();
    }
    if (!last) return false;
    // Nothing in this shell holds the exit request up.
    auto lock = lock_plugins();
    // Every plug-in hook gets one event before the first hook gets the next: all see
    // ExitRequested, then Exit, then LoopDestroyed. windowLock_ is already released, so a hook may
    // ask for the window labels.
    for (auto kind : {RunEvent::Kind::ExitRequested, RunEvent::Kind::Exit, RunEvent::Kind::LoopDestroyed}) {
        for (const auto& entry : plugins_) {
            if (entry.plugin.onEvent) entry.plugin.onEvent(RunEvent{kind});
        }
    }
    return true;
}

// Sends LoopDestroyed alone, unlike the closing of the last window, which sends two exit events
// before it.
void Runtime::on_quit() {
    auto lock = lock_plugins();
    for (const auto& entry : plugins_) {
        if (entry.plugin.onEvent) entry.plugin.onEvent(RunEvent{RunEvent::Kind::LoopDestroyed});
    }
}

void Runtime::on_page_load(const PageLoad& load) {
    auto lock = lock_plugins();
    for (const auto& entry : plugins_) {
        if (entry.plugin.onPageLoad) entry.plugin.onPageLoad(load);
    }
}

void Runtime::on_drop(const DragEvent& event) {
    auto lock = lock_plugins();
    for (const auto& entry : plugins_) {
        if (entry.plugin.onDrop) entry.plugin.onDrop(event);
    }
}

// ---------------------------------------------------------------------------------------------
// The bridge.

BackendEvents::Disposition Runtime::on_bridge_request(const BridgeRequest& request, AnswerSink later) {
    using Kind = BackendEvents::Disposition::Kind;
    // A call without any key is dropped before anything else looks at it.
    if (!request.key) return {Kind::NoAnswer, {}};

    // The scheme names are copied because the plug-in list may change once the lock is released.
    // The views in `schemes` point into this vector, so it must stay unchanged until the verdict
    // is reached.
    std::vector<std::string> schemeStore;
    {
        auto lock = lock_plugins();
        for (const auto& entry : plugins_) {
            for (const auto& scheme : entry.plugin.uriSchemes) schemeStore.push_back(scheme);
        }
    }
    std::vector<std::string_view> schemes(schemeStore.begin(), schemeStore.end());
    ShellFacts facts{config_.bridgeKey, schemes, OWN_PAGE_PROTOCOL_URL, CHANNEL_FETCH_COMMAND};
    BridgeCall call{request.command, *request.key, request.pageUrl, request.windowLabel, request.webviewLabel};
    BridgeVerdict verdict = decide_bridge_call(context_->accessControl, aclLock_,
                                               frontend_source_url(context_->configuration.build), call, facts);
    // The two refusals differ for the page: NoAnswer stays silent, Reject sends back the verdict's
    // text.
    switch (verdict.kind) {
        case BridgeVerdictKind::NoAnswer:
            return {Kind::NoAnswer, {}};
        case BridgeVerdictKind::Reject:
            return {Kind::Answered, reject(verdict.text)};
        case BridgeVerdictKind::DispatchPlugin:
        case BridgeVerdictKind::DispatchApp:
            break;
    }

    // Only calls that passed the key and access control get this far.
    if (request.command.size() > MAX_BRIDGE_COMMAND_BYTES) {
        return {Kind::Answered, reject("invalid bridge call: the command text is longer than " +
                                       std::to_string(MAX_BRIDGE_COMMAND_BYTES) + " bytes")};
    }
    // Measured before parsing, so an oversized body costs no parse. A body of exactly the limit
    // passes.
    if (request.bodyTooLarge || request.body.size() > MAX_BRIDGE_BODY_BYTES) {
        return {Kind::Answered, reject("invalid bridge call: the arguments are larger than " +
                                       std::to_string(MAX_BRIDGE_BODY_BYTES) + " bytes")};
    }
    JsonValue args = nullptr;
    if (!request.body.empty()) {
        // With exceptions turned off, broken JSON comes back as a discarded value instead of a
        // throw. An empty body skips the parse and leaves null, which the argument readers treat
        // as an absent argument.
        args = JsonValue::parse(request.body, nullptr, false);
        if (args.is_discarded()) {
            return {Kind::Answered, reject("invalid bridge call: the arguments are not valid JSON")};
        }
    }
    // Handlers get the command name from the verdict, not the request text: the opener compares it
    // with a bare "open_url", while access control uses "plugin:opener|open_url".
    CommandCall commandCall{verdict.command, std::move(args), request.windowLabel, request.webviewLabel,
                            request.pageUrl};
    bool isPlugin = verdict.kind == BridgeVerdictKind::DispatchPlugin;
    return dispatch(verdict.plugin, verdict.command, isPlugin, std::move(commandCall), std::move(later));
}

BackendEvents::Disposition Runtime::dispatch(std::string plugin, std::string command, bool isPlugin,
                                             CommandCall call, AnswerSink later) {
    using Kind = BackendEvents::Disposition::Kind;
    CommandHandler handler;
    if (isPlugin) {
        // The handler is copied out and the lock released before it is called, so a handler may
        // itself use runtime methods that take the plug-in lock.
        auto lock = lock_plugins();
        auto it = std::find_if(plugins_.begin(), plugins_.end(),
                               [&](const PluginEntry& e) { return e.plugin.name == plugin; });
        if (it == plugins_.end()) return {Kind::Answered, reject(plugin_not_found_text(plugin))};
        handler = it->plugin.onCommand;
    } else {
        handler = config_.commandHandler;
    }
    std::optional<CommandJob> job;
    // The handler runs here, on the calling thread, and only picks the job; the work belongs in
    // the job. No handler and an empty result both lead to the command-not-found answer.
    if (handler) job = handler(handle(), call);
    if (!job) return {Kind::Answered, reject(command_not_found_text(command))};

    // The weak pointer lets the answer be dropped when the runtime no longer exists once the job
    // is done.
    std::weak_ptr<Runtime> weak = weak_from_this();
    async_runtime().spawn([weak, work = std::move(*job), later = std::move(later)]() mutable {
        CommandReply reply = work();
        // Non-ASCII characters are escaped and invalid UTF-8 is replaced; the default error
        // handling would throw on the worker thread instead.
        BridgeAnswer answer{reply.ok, reply.value.dump(-1, ' ', true, JsonValue::error_handler_t::replace)};
        if (auto self = weak.lock()) {
            // `later` must run on the main thread, so the worker only queues it there.
            self->backend().post_to_main([later = std::move(later), answer = std::move(answer)]() mutable {
                later(std::move(answer));
            });
        }
    });
    // Tells the backend that the answer will come through `later`; the job may not even have
    // started yet.
    return {Kind::Pending, {}};
}

void Runtime::push_channel_data(std::uint64_t channel, JsonValue value) {
    std::lock_guard guard(channelLock_);
    // Indexing creates the queue the first time a channel number is used.
    channels_[channel].push_back(std::move(value));
}

// Takes the oldest value first: after pushing a and b to channel 7, the calls give a, b, then
// nothing. A drained queue is erased, so used-up channels do not pile up in the map.
std::optional<JsonValue> Runtime::take_channel_data(std::uint64_t channel) {
    std::lock_guard guard(channelLock_);
    auto it = channels_.find(channel);
    if (it == channels_.end() || it->second.empty()) return std::nullopt;
    JsonValue value = std::move(it->second.front());
    it->second.erase(it->second.begin());
    if (it->second.empty()) channels_.erase(it);
    return value;
}

// ---------------------------------------------------------------------------------------------
// The core plug-ins and the build.

std::vector<Plugin> core_plugins() {
    std::vector<Plugin> plugins;
    // These plug-ins have no command hook, so dispatch answers a command sent to them with the
    // command-not-found text.
    for (const char* name : {"path", "event", "window", "webview", "app", "resources", "image", "menu"}) {
        Plugin plugin;
        plugin.name = name;
        // A name without an embedded script, such as "app", gets an empty string, and scripts_for
        // leaves it out.
        plugin.pageScript = std::string(plugin_script(name));
        plugins.push_back(std::move(plugin));
    }
    return plugins;
}

Plugin channel_plugin() {
    Plugin plugin;
    plugin.name = std::string(CHANNEL_PLUGIN_NAME);
    plugin.onCommand = [](const ShellHandle& shell, const CommandCall& call) -> std::optional<CommandJob> {
        if (call.command != "fetch") return std::nullopt;
        return CommandJob([shell, args = call.args]() {
            // The pointer refers into the job's own copy of the arguments, so it stays valid while
            // the job runs.
            const JsonValue* id = args.is_object() && args.contains("id") ? &args["id"] : nullptr;
            // Only a non-negative JSON integer passes: 7 is accepted; -1, 7.5 and "7" are refused.
            if (id == nullptr || !id->is_number_unsigned()) {
                return CommandReply::failure("invalid args `id` for command `fetch`: a channel number is required");
            }
            auto channel = id->get<std::uint64_t>();
            // Taking removes the value, so fetching the same number again gives the next value or,
            // with none left, the failure below.
            auto data = shell.runtime().take_channel_data(channel);
            if (!data) return CommandReply::failure("channel " + std::to_string(channel) + " has no data");
            return CommandReply::success(std::move(*data));
        });
    };
    return plugin;
}

Result<std::shared_ptr<Runtime>> build_shell(ShellConfig config, AppContext context, std::unique_ptr<Backend> backend) {
    // The program sets no menu of its own, so the default one is the application menu.
    const bool useDefaultMenu = config.defaultMenuEnabled;
    // Copied first, because the config is moved into the runtime on the next line.
    std::vector<std::string> args = config.args;
    auto runtime = Runtime::create(std::move(config), std::move(context), std::move(backend));
    if (auto loop = runtime->create_event_loop(); !loop) return std::move(loop).error();
    for (auto& plugin : core_plugins()) {
        // Adding a core plug-in drops a configured one of the same name. The other configured
        // plug-ins have been in the list since construction, so their page scripts come before the
        // core ones although their setup runs last.
        if (auto added = runtime->add_initialised_plugin(std::move(plugin)); !added) return std::move(added).error();
    }
    if (useDefaultMenu) {
        auto osName = runtime->backend().os_application_name();
        std::optional<std::string_view> name;
        // The view points into osName, which must live until the menu has been set up.
        if (osName) name = *osName;
        auto menu = set_up_default_menu(runtime->menu_registry(), runtime->app_menu_slot(), runtime->backend(),
                                        runtime->context(), name);
        if (!menu) return std::move(menu).error();
    }
    runtime->record_args(std::move(args));
    if (auto added = runtime->add_initialised_plugin(channel_plugin()); !added) return std::move(added).error();
    // The core and channel plug-ins are already marked initialised, so this runs setup only for
    // the configured ones.
    if (auto all = runtime->initialise_plugins(); !all) return std::move(all).error();
    return runtime;
}

}  // namespace vespera::shell
