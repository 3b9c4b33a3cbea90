/*
 * Routes a page's call to the service that implements it. Services are added first and kept in a
 * list; the const methods then read that list in registration order to collect names and scripts,
 * run setup hooks and dispatch calls. A call passes the grant check, has its name split into
 * service and command, and is handed to the matching command with the reply channel. Refusals,
 * unknown names and exceptions that escape the command become failure answers on that channel.
 */
#include "core/host_services.h"

#include "config/grants.h"

#include <cstring>
#include <stdexcept>

namespace vorlane {

std::optional<std::pair<std::string, std::string>> split_plugin_command(const std::string& name) {
    static constexpr std::string_view prefix = "plugin:";
    if (name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    // The first bar after the prefix divides the name, so later bars stay in the command:
    // "plugin:fs|read_file" has its bar at 9 and gives "fs" and "read_file". Either half may come
    // out empty.
    const auto bar = name.find('|', prefix.size());
    if (bar == std::string::npos) return std::nullopt;
    return std::make_pair(name.substr(prefix.size(), bar - prefix.size()), name.substr(bar + 1));
}

std::string Invocation::short_name() const {
    auto parts = split_plugin_command(command);
    return parts ? parts->second : command;
}

void ServiceRegistry::add(HostService service) {
    // Names stay unique, which lets handle stop at the first service that matches.
    if (has_service(service.name)) throw std::logic_error("host service registered twice: " + service.name);
    services_.push_back(std::move(service));
}

bool ServiceRegistry::has_service(const std::string& name) const {
    for (const auto& service : services_) {
        if (service.name == name) return true;
    }
    return false;
}

std::vector<std::string> ServiceRegistry::names() const {
    std::vector<std::string> out;
    for (const auto& service : services_) out.push_back(service.name);
    return out;
}

std::vector<std::string> ServiceRegistry::init_scripts() const {
    std::vector<std::string> out;
    for (const auto& service : services_) {
        if (!service.init_script.empty()) out.push_back(service.init_script);
    }
    return out;
}

void ServiceRegistry::setup(const config::AppContext& context) const {
    for (const auto& service : services_) {
        if (service.setup) service.setup(context);
    }
}

void ServiceRegistry::handle(const Invocation& invocation, ReplyChannel reply) const {
    // Checked before any lookup, so a name without a grant gets the grant error even when no
    // service has it.
    if (auto granted = config::check_command_grant(invocation.command, invocation.window); !granted.ok()) {
        reply.answer(CommandResult::failure(granted.error()));
        return;
    }
    const auto parts = split_plugin_command(invocation.command);
    if (parts) {
        for (const auto& service : services_) {
            if (service.name != parts->first) continue;
            auto it = service.commands.find(parts->second);
            if (it == service.commands.end()) break;
            // Catches only what is thrown before the command returns; work passed to another
            // thread has to turn its own exceptions into an answer, as answer_with does.
            auto ran = capture([&] { it->second(invocation, reply); });
            if (!ran.ok()) reply.answer(CommandResult::failure(ran.error()));
            return;
        }
    }
    // A granted key whose service has no such command.
    reply.answer(CommandResult::failure(command_not_found(invocation.command)));
}

void answer_with(ReplyChannel& reply, const std::function<CommandResult()>& body) { reply.answer(capture(body)); }

std::optional<std::string> percent_decode(const std::string& text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must be present: "%4" at the end of the text is malformed.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hex(text[i + 1]);
        const int low = hex(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // "%2F" gives 2 * 16 + 15 = 47, the byte for "/". Decoded bytes are not checked to be
        // valid UTF-8.
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

}  // namespace vorlane
