#pragma once
// The desktop web-view application shell, as start-up sees it: a builder that
// takes host services, managed state, the command handler and the setup hook,
// and an application that opens the window and runs the event loop. This header
// is free of toolkit types; the GTK/WebKit work lives in src/host/*.cpp.
#include "config/app_context.h"
#include "core/app_handle.h"
#include "core/dispatch.h"
#include "core/host_services.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorlane::host {

class App;
struct Host;  // the window and its page, internal to the host

// A host service whose commands act on the host (its window, its exit code): the
// builder makes it once the host exists, in its place in the registration order.
using HostBoundService = std::function<HostService(Host& host)>;

// Receives every page command that is not a host service's; answers whether it
// knows the name (and then answers the reply itself).
using CommandHandler =
    std::function<bool(const std::string& name, CallArguments args, ReplyChannel reply, ManagedState& state)>;

// Runs once when the window exists and the event loop runs; false is a failure.
using SetupHook = std::function<bool(App& app)>;

// Raised by App::build when the application cannot be built (no display, ...).
class BuildError : public Error {
public:
    using Error::Error;
};

struct Options {
    std::vector<std::string> arguments;  // the command line as the system gave it
    bool automation = false;             // let a WebDriver client control the window
    bool page_console = false;           // the page's console messages on standard output
};

// The environment variable that turns on the page's console on standard output.
inline constexpr const char* kDebugSwitch = "VORLANE_DEBUG";

// Whether the page's console messages go to standard output: the stage traces
// every render, so a playing editor would flood the terminal. Only automation
// (whose tests read the traces) and the debug switch, set to anything but empty
// or "0", turn it on.
inline bool forward_page_console(bool automation, const char* debug_switch) {
    if (automation) return true;
    if (!debug_switch) return false;
    const std::string value(debug_switch);
    return !value.empty() && value != "0";
}

class Builder {
public:
    explicit Builder(Options options);
    ~Builder();
    Builder(Builder&&) noexcept;

    Builder& plugin(HostService service);
    Builder& plugin(HostBoundService service);
    Builder& manage(std::shared_ptr<EncoderState> encoder);
    Builder& manage(std::shared_ptr<WsBridge> bridge);
    Builder& invoke_handler(CommandHandler handler);
    Builder& setup(SetupHook hook);

    // Opens the window of the context; throws BuildError.
    std::unique_ptr<App> build(config::AppContext context);

private:
    struct State;
    std::unique_ptr<State> state_;
};

class App {
public:
    ~App();
    std::shared_ptr<AppHandle> handle() const;
    const std::vector<std::string>& arguments() const;

    // Runs the window event loop until the window is gone; run_event sees the
    // loop's events ("ready", "exit-requested", "exit"). Answers the exit code.
    int run(std::function<void(App&, const std::string& event)> run_event);

    struct Impl;
    explicit App(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

// The six host services of start-up, in their registration order.
HostService opener_service();
HostBoundService dialog_service();
HostService fs_service();
HostService clipboard_service();
HostService updater_service();
HostBoundService process_service();

}  // namespace vorlane::host
