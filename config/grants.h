#pragma once
// Which host-service commands the page may invoke, per window. The program's own
// commands are not in this table: they go to the dispatcher unchecked.
#include "core/result.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::config {

struct Grant {
    std::string permission;               // the granting permission, e.g. "core:window:default"
    bool local = true;                    // the application's own pages only
    std::vector<std::string> windows;     // window patterns
};

// Command key ("plugin:fs|read_text_file") -> the grants that allow it.
const std::map<std::string, std::vector<Grant>>& command_grants();

// Succeeds when the window may invoke the command; otherwise fails with the
// refusal text "Command <name> not allowed by ACL". Names without "plugin:" are
// the program's own and always pass.
Result<void> check_command_grant(std::string_view command, std::string_view window_label,
                                 bool local_context = true);

}  // namespace vorlane::config
