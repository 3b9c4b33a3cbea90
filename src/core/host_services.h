#pragma once
// Host services: bundles of page-callable "plugin:<service>|<command>" commands,
// each with an optional script injected into the page. The registry checks every
// such call against the command grants before a service sees it. Platform-free:
// the desktop host registers services whose bodies use the window toolkit, the
// file and opener services here need none.
#include "core/dispatch.h"
#include "core/os_error.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vorlane::config {
struct AppContext;
}

namespace vorlane {

// One page call of a host-service command.
struct Invocation {
    std::string command;                         // as sent, e.g. "plugin:fs|read_text_file"
    nlohmann::json args = nlohmann::json::object();  // the JSON arguments (empty object with a raw body)
    std::optional<std::string> body;             // a raw request body, when the page sent bytes
    std::map<std::string, std::string> headers;  // request headers of a raw call, names in lower case
    std::string window = "main";                 // the calling window's label

    // "read_text_file" of "plugin:fs|read_text_file".
    std::string short_name() const;
};

// A command body: answers the reply exactly once, at once or later from any thread.
using ServiceCommand = std::function<void(const Invocation&, ReplyChannel)>;

struct HostService {
    std::string name;                                 // "fs", "dialog", "window", ...
    std::map<std::string, ServiceCommand> commands;   // by command name ("read_text_file")
    std::string init_script;                          // injected into the app's page, may be empty
    std::function<void(const config::AppContext&)> setup;  // run once when the application is built
};

// Splits "plugin:<service>|<command>"; nullopt for other names.
std::optional<std::pair<std::string, std::string>> split_plugin_command(const std::string& name);

class ServiceRegistry {
public:
    // Services keep their registration order (their scripts are injected in it).
    void add(HostService service);
    bool has_service(const std::string& name) const;
    std::vector<std::string> names() const;
    std::vector<std::string> init_scripts() const;
    void setup(const config::AppContext& context) const;

    // Answers one "plugin:" call: refused by the grants ("Command X not allowed by
    // ACL"), unknown to the service ("Command X not found"), or run by the service.
    void handle(const Invocation& invocation, ReplyChannel reply) const;

private:
    std::vector<HostService> services_;
};

// Runs a command body and answers its result, turning argument errors and
// escaped exceptions into the call's rejection text.
void answer_with(ReplyChannel& reply, const std::function<CommandResult()>& body);

// decodeURIComponent: percent-escapes to bytes. Nullopt for a malformed escape.
std::optional<std::string> percent_decode(const std::string& text);

}  // namespace vorlane
