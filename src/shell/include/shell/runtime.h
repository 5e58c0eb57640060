#pragma once
// The shell's manager: owns the AppContext, the plug-ins, the typed state, the windows and the
// bridge, and is what the back end reports to.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_context.h"
#include "platform/result.h"
#include "shell/async_runtime.h"
#include "shell/backend.h"
#include "shell/config.h"
#include "shell/handle.h"
#include "shell/menu.h"
#include "shell/paths.h"
#include "shell/plugin.h"
#include "shell/state.h"
#include "shell/window_builder.h"

namespace vespera::shell {

// The shell's own page address: what is_own_page compares pages with.
inline constexpr std::string_view OWN_PAGE_PROTOCOL_URL = "vespera://localhost";
// Bridge bodies beyond this are refused unread.
inline constexpr std::size_t MAX_BRIDGE_BODY_BYTES = 1 << 20;
// Longer command texts are refused.
inline constexpr std::size_t MAX_BRIDGE_COMMAND_BYTES = 4096;

// The registered plug-ins, initialised or not, in registration order.
struct PluginEntry {
    Plugin plugin;
    bool initialised = false;
};

class Runtime : public BackendEvents, public std::enable_shared_from_this<Runtime> {
public:
    // The manager: takes the context, the configuration's plug-ins, command handler, bridge
    // script and key. `backend` may be a fake.
    static std::shared_ptr<Runtime> create(ShellConfig config, AppContext context, std::unique_ptr<Backend> backend);
    ~Runtime() override;

    ShellHandle handle() { return ShellHandle(shared_from_this()); }
    const AppContext& context() const { return *context_; }
    Backend& backend() { return *backend_; }
    StateStore& state() { return state_; }
    const StateStore& state() const { return state_; }
    const std::string& bridge_key() const { return config_.bridgeKey; }
    const std::string& bridge_script() const { return config_.bridgeScript; }
    const std::vector<std::string>& args() const { return args_; }
    void record_args(std::vector<std::string> args) { args_ = std::move(args); }

    // The one lock in front of the context's AccessControl.
    std::mutex& acl_lock() { return aclLock_; }

    // Plug-in store. The lock is held while plug-ins initialise and while navigation hooks run.
    std::unique_lock<std::recursive_mutex> lock_plugins() { return std::unique_lock(pluginLock_); }
    // Registration order. The caller holds lock_plugins().
    const std::vector<PluginEntry>& plugins_locked() const { return plugins_; }
    // A core plug-in: initialised at once (null settings), then registered.
    Result<void> add_initialised_plugin(Plugin plugin);
    // Every registered plug-in in order with its pluginSettings entry (null when none); those
    // already initialised are passed over.
    Result<void> initialise_plugins();
    std::vector<std::string> plugin_names();

    // Menus.
    MenuRegistry& menu_registry() { return menuRegistry_; }
    AppMenuSlot& app_menu_slot() { return appMenuSlot_; }
    WindowMenus& window_menus() { return windowMenus_; }

    // Windows. Labels in use, window and web view alike.
    bool label_in_use(std::string_view label);
    std::vector<std::string> window_labels();
    Result<BuiltWindow> create_window(const WebviewWindowBuilder::Settings& settings);

    // Announcements to listeners (there are none in this program).
    using LabelListener = std::function<void(std::string_view label)>;
    void listen_window_created(LabelListener listener);
    void listen_webview_created(LabelListener listener);

    // The application's folders.
    Result<AppPaths> app_paths(const EnvLookup& env = process_environment()) const;

    // The asynchronous runtime, made on first use; null before.
    AsyncRuntime& async_runtime();
    bool async_runtime_started() const { return asyncStarted_.load(); }

    // Checks the main thread (fatal otherwise) and sets up the back end's loop.
    Result<void> create_event_loop();
    [[noreturn]] void run_event_loop();
    bool ready_done() const { return readyDone_; }

    // BackendEvents.
    void on_loop_ready() override;
    bool on_window_destroyed(std::string_view windowLabel) override;
    void on_quit() override;
    void on_page_load(const PageLoad& load) override;
    void on_drop(const DragEvent& event) override;
    Disposition on_bridge_request(const BridgeRequest& request, AnswerSink later) override;

    // The channel plug-in's store: data waiting to be fetched, by channel number.
    void push_channel_data(std::uint64_t channel, JsonValue value);
    std::optional<JsonValue> take_channel_data(std::uint64_t channel);

private:
    Runtime(ShellConfig config, AppContext context, std::unique_ptr<Backend> backend);
    Result<void> initialise_locked(PluginEntry& entry);
    void register_locked(Plugin plugin, bool initialised);
    std::vector<UserScript> scripts_for(const WebviewWindowBuilder::Settings& settings);
    void announce(const std::vector<LabelListener>& listeners, std::string_view label);
    Disposition dispatch(std::string plugin, std::string command, bool isPlugin, CommandCall call, AnswerSink later);

    ShellConfig config_;
    std::unique_ptr<AppContext> context_;
    std::unique_ptr<Backend> backend_;
    std::mutex aclLock_;
    StateStore state_;
    std::vector<std::string> args_;

    std::recursive_mutex pluginLock_;
    std::vector<PluginEntry> plugins_;

    MenuRegistry menuRegistry_;
    AppMenuSlot appMenuSlot_;
    WindowMenus windowMenus_;

    std::mutex windowLock_;
    std::map<std::string, std::string, std::less<>> windows_;  // window label -> web view label
    std::map<std::string, std::string, std::less<>> webviews_; // web view label -> window label

    std::mutex listenerLock_;
    std::vector<LabelListener> windowCreated_;
    std::vector<LabelListener> webviewCreated_;

    std::once_flag asyncOnce_;
    std::atomic<bool> asyncStarted_{false};
    std::unique_ptr<AsyncRuntime> async_;

    std::mutex channelLock_;
    std::map<std::uint64_t, std::vector<JsonValue>> channels_;

    bool readyDone_ = false;
};

// The core plug-ins the build adds, in order: path, event, window, webview, app, resources,
// image, menu.
std::vector<Plugin> core_plugins();
// The channel plug-in, with its fetch command.
Plugin channel_plugin();

// The shell's build, in order: the default menu taken as the application menu, the manager,
// the event loop (main thread only), the core plug-ins, the default menu built, recorded and
// installed, the process arguments, the channel plug-in, then every plug-in initialised.
Result<std::shared_ptr<Runtime>> build_shell(ShellConfig config, AppContext context, std::unique_ptr<Backend> backend);

// Builds with make_backend() and runs the loop. A build error is fatal:
// "Vespera could not start: " + the error's debug form.
[[noreturn]] void run_shell(ShellConfig config, AppContext context);

}  // namespace vespera::shell
