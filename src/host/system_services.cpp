// Host services that need the system but no window: opening links, file access,
// clipboard, self-update and process control.
#include "host/host.h"

#include "core/fs_service.h"
#include "core/opener_service.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace vorlane::host {
namespace {

using nlohmann::json;

Result<void> launch_default(const std::string& url) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
    Failure failure{error ? error->message : "failed to open " + url};
    g_clear_error(&error);
    return failure;
}

GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

// The update feed of the context, held but never checked: nothing in the program
// starts an update, and this build has no network access for it anyway.
struct UpdateSettings {
    std::vector<std::string> endpoints;
    std::string public_key;
};

UpdateSettings& update_settings() {
    static UpdateSettings settings;
    return settings;
}

// Ends the run the way closing the window does, so the page's data is written
// out before the process ends with the code.
void quit_with(Host& host, int code) {
    host.exit_code = code;
    if (host.window) {
        gtk_widget_destroy(GTK_WIDGET(host.window));
    } else {
        gtk_main_quit();
    }
}

}  // namespace

HostService opener_service() { return make_opener_service(launch_default); }

HostService fs_service() { return make_fs_service(config::resolve_base_folders()); }

HostService clipboard_service() {
    HostService service;
    service.name = "clipboard-manager";
    service.commands["read_text"] = [](const Invocation&, ReplyChannel reply) {
        auto* pending = new ReplyChannel(std::move(reply));
        gtk_clipboard_request_text(
            clipboard(),
            [](GtkClipboard*, const gchar* text, gpointer data) {
                auto* reply = static_cast<ReplyChannel*>(data);
                reply->answer(text ? CommandResult::success(std::string(text))
                                   : CommandResult::failure("the clipboard holds no text"));
                delete reply;
            },
            pending);
    };
    service.commands["write_text"] = [](const Invocation& call, ReplyChannel reply) {
        answer_with(reply, [&] {
            const json& args = call.args;
            std::string text;
            // {text} or the page helpers' {data: {plainText: {text}}}
            if (args.is_object() && args.contains("text")) {
                text = args::read_string(args, call.short_name(), "text");
            } else {
                const json& data = args::read_value(args, call.short_name(), "data");
                text = data.value("/plainText/text"_json_pointer, std::string());
            }
            gtk_clipboard_set_text(clipboard(), text.c_str(), static_cast<gint>(text.size()));
            gtk_clipboard_store(clipboard());
            return CommandResult::success();
        });
    };
    return service;
}

HostService updater_service() {
    HostService service;
    service.name = "updater";
    service.setup = [](const config::AppContext& context) {
        UpdateSettings& settings = update_settings();
        const auto& updater = context.plugins.contains("updater") ? context.plugins["updater"] : nlohmann::ordered_json();
        if (updater.contains("endpoints")) {
            for (const auto& endpoint : updater["endpoints"]) settings.endpoints.push_back(endpoint.get<std::string>());
        }
        settings.public_key = updater.value("pubkey", std::string());
    };
    return service;
}

namespace {

HostService process_commands(Host& host) {
    HostService service;
    service.name = "process";
    service.commands["exit"] = [&host](const Invocation& call, ReplyChannel reply) {
        int code = 0;
        if (call.args.is_object() && call.args.contains("code") && call.args["code"].is_number_integer()) {
            code = call.args["code"].get<int>();
        }
        reply.answer(CommandResult::success());
        quit_with(host, code);
    };
    service.commands["restart"] = [&host](const Invocation&, ReplyChannel reply) {
        // The same executable with the same arguments, wherever it was started from.
        std::string self = "/proc/self/exe";
        std::vector<std::string> arguments = host.options.arguments;
        std::vector<char*> argv{self.data()};
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        GError* error = nullptr;
        if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_FILE_AND_ARGV_ZERO, nullptr, nullptr, nullptr,
                           &error)) {
            std::string text = error ? error->message : "restart failed";
            g_clear_error(&error);
            return reply.answer(CommandResult::failure(text));
        }
        reply.answer(CommandResult::success());
        quit_with(host, 0);
    };
    return service;
}

}  // namespace

// Its commands end the host's run.
HostBoundService process_service() {
    return [](Host& host) { return process_commands(host); };
}

}  // namespace vorlane::host
