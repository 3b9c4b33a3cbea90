#pragma once
// The page's commands of the agent bridge: "ws_update_document" and "ws_get_port".
#include "core/dispatch.h"

namespace vorlane {

void register_bridge_commands(CommandTable& table);

}  // namespace vorlane
