#pragma once
// Internal to the desktop host: the one window, its web view and the page bridge.
// Everything here runs on the main thread unless a function says otherwise.
#include "host/app.h"
#include "core/event_gate.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace vorlane::host {

// The app's own origin: the page, its assets and the raw-body command endpoint.
inline constexpr const char* kScheme = "vorlane";
inline constexpr const char* kOrigin = "vorlane://localhost";
inline constexpr const char* kStartUrl = "vorlane://localhost/index.html";
inline constexpr const char* kIpcPath = "/ipc/";
inline constexpr const char* kKeyHeader = "x-vorlane-invoke-key";

// The maximised state's change, emitted to the page with a boolean payload.
inline constexpr const char* kMaximizedChangedEvent = "window:maximized-changed";
// A change of the window's size, with {width, height} in logical pixels.
inline constexpr const char* kResizedEvent = "window:resized";
// A request to close the window (window manager, Alt+F4, the page's close
// button), handed to a page that listens for it; payload null. The page closes
// the window itself with "destroy" once it may go.
inline constexpr const char* kCloseRequestedEvent = "window:close-requested";

// The last primary-button press on the page: a window move started by the page
// ("start_dragging") continues that press.
struct PointerPress {
    guint button = 0;
    gint root_x = 0;
    gint root_y = 0;
    guint32 time = 0;
};

struct Host {
    Options options;
    config::AppContext context;
    ServiceRegistry services;
    CommandHandler command_handler;
    SetupHook setup_hook;
    ManagedState state;
    std::shared_ptr<AppHandle> handle;
    App* app = nullptr;

    std::thread::id main_thread;
    std::string invoke_key;  // known only to the injected bridge script
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitWebContext* web_context = nullptr;
    WebKitUserContentManager* content = nullptr;
    GtkWidget* resize_handles[8] = {};
    int last_width = 0;
    int last_height = 0;
    WebKitAutomationSession* automation = nullptr;  // a WebDriver client's session, while it lasts
    bool view_handed_to_automation = false;
    PointerPress last_press;
    // Shared with the application handle, which admits agent commands from the
    // bridge's threads so that it can tell the agent when one is refused.
    std::shared_ptr<EventGate> gate = std::make_shared<EventGate>();
    // Cancelled when the host goes: answers from the page that arrive later reach nobody.
    GCancellable* cancel_on_exit = g_cancellable_new();
    // A close request the page has not answered yet, and the timer that gives up on it.
    bool close_request_pending = false;
    guint close_answer_timer = 0;
    int exit_code = 0;
    bool running = false;

    Host(config::AppContext ctx) : context(std::move(ctx)) {}
    // Disconnects every toolkit callback that was given this host.
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
};

// Runs the function on the main thread: at once when called there, else queued.
// Callable from any thread.
void on_main_thread(std::thread::id main_thread, std::function<void()> task);

// Builds the window, the web view and the page bridge of the host's context.
void create_main_window(Host& host);

// Native -> page: delivers (or holds) one event. Main thread.
// The text an event's payload reaches the page as.
std::string event_payload_text(const nlohmann::ordered_json& payload);
// Delivers the event now when the page listens for it, else holds it in the gate.
void emit_to_page(Host& host, const std::string& event, std::string payload_text);
// Delivers the event to the page's listeners and tells whether any handler took
// it; false at once when the page does not listen for it or cannot run it.
void ask_page(Host& host, const std::string& event, const std::string& payload_text,
              std::function<void(bool)> answered);
// A null payload is the JSON text "null" (event_payload_text(nullptr)), never a null string.
void emit_to_page(Host& host, const std::string& event, std::nullptr_t) = delete;

// The page's script: window.__vorlaneHost with invoke and listen, bound to the key.
std::string bridge_script(const std::string& invoke_key);

// The host's own core services: "window" and "event".
HostService window_service(Host& host);
HostService event_service(Host& host);

// Window decorations: edge handles and the maximised-state event.
void install_window_chrome(Host& host, GtkWidget* overlay);

}  // namespace vorlane::host
