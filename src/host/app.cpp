// The application shell: builder, window event loop and the main-thread queue.
#include "host/host.h"

#include <cstdio>
#include <random>

namespace vorlane::host {
namespace {

// One application per process: the toolkit and the page's scheme are
// process-wide. Main thread only.
bool g_app_built = false;

// Events go to the page of the one window. Callable from any thread, also after
// the host is gone (an encoding may finish then): the event is dropped.
class HostAppHandle final : public AppHandle {
public:
    HostAppHandle(std::weak_ptr<Host> host, std::shared_ptr<EventGate> gate, std::thread::id main_thread)
        : host_(std::move(host)), gate_(std::move(gate)), main_thread_(main_thread) {}

    Result<void> emit(const std::string& event, const nlohmann::ordered_json& payload) override {
        deliver(event, event_payload_text(payload));
        return {};
    }

    Result<void> emit_unless_full(const std::string& event, const nlohmann::ordered_json& payload) override {
        std::string text = event_payload_text(payload);
        switch (gate_->admit(event, text, EventGate::WhenFull::refuse)) {
            case EventGate::Admitted::refused:
                return Failure{"the editor is not listening and already holds as many commands as it keeps"};
            case EventGate::Admitted::held:
                return {};  // handed over once the page listens
            case EventGate::Admitted::now:
                deliver(event, std::move(text));
                return {};
        }
        return {};
    }

private:
    // Admitted again on the main thread: a page load that started meanwhile holds
    // the event for the new page instead of handing it to the old one.
    void deliver(const std::string& event, std::string text) {
        on_main_thread(main_thread_, [host = host_, event, text = std::move(text)]() mutable {
            if (auto live = host.lock()) emit_to_page(*live, event, std::move(text));
        });
    }

    const std::weak_ptr<Host> host_;
    const std::shared_ptr<EventGate> gate_;
    const std::thread::id main_thread_;
};

std::string random_key() {
    std::random_device device;
    std::string key;
    static constexpr char digits[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) key.push_back(digits[device() % 16]);
    return key;
}

}  // namespace

void on_main_thread(std::thread::id main_thread, std::function<void()> task) {
    if (std::this_thread::get_id() == main_thread) {
        task();
        return;
    }
    auto* queued = new std::function<void()>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        queued, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

struct Builder::State {
    Options options;
    std::vector<HostBoundService> services;  // in registration order
    ManagedState state;
    CommandHandler handler;
    SetupHook setup;
};

Builder::Builder(Options options) : state_(std::make_unique<State>()) { state_->options = std::move(options); }
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;

Builder& Builder::plugin(HostService service) {
    state_->services.push_back([service = std::move(service)](Host&) { return service; });
    return *this;
}
Builder& Builder::plugin(HostBoundService service) {
    state_->services.push_back(std::move(service));
    return *this;
}
Builder& Builder::manage(std::shared_ptr<EncoderState> encoder) {
    state_->state.encoder = std::move(encoder);
    return *this;
}
Builder& Builder::manage(std::shared_ptr<WsBridge> bridge) {
    state_->state.bridge = std::move(bridge);
    return *this;
}
Builder& Builder::invoke_handler(CommandHandler handler) {
    state_->handler = std::move(handler);
    return *this;
}
Builder& Builder::setup(SetupHook hook) {
    state_->setup = std::move(hook);
    return *this;
}

struct App::Impl {
    // Shared only so the application handle can hold it weakly.
    std::shared_ptr<Host> host;
};

std::unique_ptr<App> Builder::build(config::AppContext context) {
    if (g_app_built) throw BuildError("an application is already built in this process");
    const std::thread::id main_thread = std::this_thread::get_id();
    // Arguments stay ours: the toolkit reads none of them.
    if (!gtk_init_check(nullptr, nullptr)) throw BuildError("failed to initialize GTK (is a display available?)");

    auto host = std::make_shared<Host>(std::move(context));
    host->options = state_->options;
    host->main_thread = main_thread;
    host->invoke_key = random_key();
    host->command_handler = state_->handler;
    host->setup_hook = state_->setup;
    host->state = state_->state;
    host->handle = std::make_shared<HostAppHandle>(host, host->gate, main_thread);
    host->state.app = host->handle;
    // The shell's own core services come first; then the registered ones in order.
    host->services.add(window_service(*host));
    host->services.add(event_service(*host));
    for (auto& make : state_->services) host->services.add(make(*host));
    state_->services.clear();
    host->services.setup(host->context);

    g_app_built = true;
    if (auto created = capture([&] { create_main_window(*host); }); !created.ok()) {
        g_app_built = false;
        throw BuildError(created.error());
    }
    auto impl = std::make_unique<App::Impl>();
    impl->host = std::move(host);
    auto app = std::make_unique<App>(std::move(impl));
    return app;
}

App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->host->app = this; }

App::~App() { g_app_built = false; }

std::shared_ptr<AppHandle> App::handle() const { return impl_->host->handle; }
const std::vector<std::string>& App::arguments() const { return impl_->host->options.arguments; }

int App::run(std::function<void(App&, const std::string& event)> run_event) {
    Host& host = *impl_->host;
    host.running = true;
    // The setup hook runs once the loop is running, with the window already there.
    struct Ready {
        App* app;
        Host* host;
        std::function<void(App&, const std::string&)> run_event;
    };
    auto* ready = new Ready{this, &host, run_event};
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* ready = static_cast<Ready*>(data);
            Host* host = ready->host;
            if (host->setup_hook && !host->setup_hook(*ready->app)) {
                std::fprintf(stderr, "the setup hook failed\n");
                host->exit_code = 1;
                gtk_main_quit();
                return G_SOURCE_REMOVE;
            }
            if (ready->run_event) ready->run_event(*ready->app, "ready");
            return G_SOURCE_REMOVE;
        },
        ready, [](gpointer data) { delete static_cast<Ready*>(data); });
    gtk_main();
    host.running = false;
    if (run_event) run_event(*this, "exit");
    return host.exit_code;
}

}  // namespace vorlane::host
