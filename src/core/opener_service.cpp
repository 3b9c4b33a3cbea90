/*
 * Builds the service that checks an address against a fixed list of prefixes before passing it to
 * the supplied launcher. A refusal and a launcher error both become a failed command result.
 */
#include "core/opener_service.h"

#include "scripts/link_click.js.h"

namespace vorlane {

bool opener_accepts(std::string_view url) {
    // The size must exceed the prefix, so a bare "tel:" is refused while "tel:1" passes.
    for (std::string_view prefix : {"http://", "https://", "mailto:", "tel:"}) {
        if (url.size() > prefix.size() && url.substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

std::string opener_refusal(const std::string& url) { return "forbidden url: " + url; }

HostService make_opener_service(LaunchUri launch) {
    HostService service;
    service.name = "shell";
    service.init_script = link_click_script();
    service.commands["open"] = [launch = std::move(launch)](const Invocation& call, ReplyChannel reply) {
        answer_with(reply, [&] {
            const std::string url = args::read_string(call.args, call.short_name(), "path");
            if (!opener_accepts(url)) return CommandResult::failure(opener_refusal(url));
            if (auto launched = launch(url); !launched.ok()) return CommandResult::failure(launched.error());
            return CommandResult::success();
        });
    };
    return service;
}

const std::string& link_click_script() {
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid.
    static const std::string script(scripts::link_click);
    return script;
}

}  // namespace vorlane
