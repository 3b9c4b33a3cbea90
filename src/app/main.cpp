// The native process's entry: assembles the desktop application from its parts in
// a fixed order and hands the main thread to the window event loop.
#include "config/app_context.h"
#include "host/app.h"
#include "app/commands.h"
#include "core/descriptor_limit.h"
#include "core/setup.h"
#include "render/commands/encoder_state.h"
#include "render/commands/export_commands.h"
#include "websocket/bridge_port.h"
#include "websocket/ws_bridge.h"
#include "websocket/ws_server.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vorlane;

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
constexpr int kStartupFailure = 101;

[[noreturn]] void fail_startup(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::exit(kStartupFailure);
}

// What the context thread built, or why it could not.
using ContextJob = std::optional<Result<config::AppContext>>;

void* build_context_on_thread(void* data) {
    auto* job = static_cast<ContextJob*>(data);
    pthread_setname_np(pthread_self(), "app-context");
    job->emplace(capture([] { return config::build_app_context(); }));
    return nullptr;
}

// The context is built on a thread of its own with an 8 MiB stack, which start-up
// waits for before it goes on.
config::AppContext build_context() {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int error = pthread_attr_setstacksize(&attributes, kContextStackBytes);
    ContextJob job;
    pthread_t thread{};
    if (error == 0) error = pthread_create(&thread, &attributes, build_context_on_thread, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) fail_startup(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
    pthread_join(thread, nullptr);
    if (!job->ok()) fail_startup("failed to create the generated application context: " + job->error());
    return std::move(*job).value();
}

}  // namespace

int main(int argc, char** argv) {
    // The command line as the system gave it; only the setup hook reads it, and
    // the one flag of our own lets a WebDriver client control the window. The
    // page's console reaches standard output only then or with VORLANE_DEBUG=1.
    const std::vector<std::string> arguments(argv, argv + argc);
    host::Options options;
    options.arguments = arguments;
    options.automation = std::find(arguments.begin() + 1, arguments.end(), "--automation") != arguments.end();
    options.page_console = host::forward_page_console(options.automation, std::getenv(host::kDebugSwitch));

    // Room for the bridge's connections and an export's files at once. Failing
    // to raise it is no reason not to start.
    if (const auto raised = raise_descriptor_limit(); !raised.ok()) {
        std::fprintf(stderr, "Failed to raise the open file limit: %s\n", raised.error().c_str());
    }

    // 1. The bridge state, with a second reference for the setup hook.
    std::shared_ptr<WsBridge> bridge = WsBridge::create();
    std::shared_ptr<WsBridge> setup_bridge = bridge;

    // 2. The application builder.
    host::Builder builder(std::move(options));

    // 3. The host services, in this order.
    builder.plugin(host::opener_service())
        .plugin(host::dialog_service())
        .plugin(host::fs_service())
        .plugin(host::clipboard_service())
        .plugin(host::updater_service())
        .plugin(host::process_service());

    // 4. Managed state: the encoder's flags, then the bridge.
    builder.manage(std::make_shared<EncoderState>());
    builder.manage(std::move(bridge));

    // 5. The program's own commands.
    auto commands = std::make_shared<const CommandTable>(program_commands());
    builder.invoke_handler([commands](const std::string& name, CallArguments args, ReplyChannel reply,
                                      ManagedState& state) {
        return commands->dispatch(name, std::move(args), std::move(reply), state);
    });

    // 6. The setup hook holds the second bridge reference and starts the bridge's server.
    builder.setup([setup_bridge = std::move(setup_bridge)](host::App& app) mutable {
        const SetupStart start_bridge = [bridge = std::move(setup_bridge)](std::shared_ptr<AppHandle> handle) {
            start_websocket_server(bridge, std::move(handle), BRIDGE_PORT);
        };
        return app_setup({start_bridge}, app.handle(), app.arguments());
    });

    // 7. The application context.
    config::AppContext context = build_context();

    // 8. The application.
    auto built = capture([&] { return builder.build(std::move(context)); });
    if (!built.ok()) fail_startup("error while running the application: " + built.error());
    std::unique_ptr<host::App> app = std::move(built).value();

    // 9. The window event loop; its events need nothing of ours.
    const int status = app->run([](host::App&, const std::string&) {});
    // Quitting runs no clean-up of the program's own: a task still running (an
    // encoding, say) must not keep the process alive after its window is gone.
    // File writes are atomic, so cutting one short leaves the old file intact.
    // FFmpeg is a process of its own: it is ended here, and the video it was
    // writing (still under its temporary name) removed, with the frames.
    render::commands::abandon_exports(render::commands::TempDirRegistry::instance());
    std::fflush(nullptr);
    std::_Exit(status);
}
