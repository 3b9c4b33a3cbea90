#include "websocket/bridge_commands.h"

#include "websocket/bridge_port.h"
#include "websocket/ws_bridge.h"

namespace vorlane {

void register_bridge_commands(CommandTable& table) {
    // The bridge's port is fixed; the answer does not depend on whether the server listens.
    table.add("ws_get_port", CommandMode::Sync, [](const nlohmann::json&, ManagedState&) {
        return CommandResult::success(BRIDGE_PORT);
    });
    // Off the main thread: reading and writing out a large document takes long
    // (its arguments are read there too). The pushes reach the mirror in the
    // order the page sent them; a push still waiting when a newer one comes is
    // dropped, as the newer document is the one the mirror must hold, so a page
    // that pushes faster than documents are stored holds one push waiting at most.
    table.add("ws_update_document", CommandMode::Coalesced, [](const nlohmann::json& arguments, ManagedState& state) {
        const nlohmann::json& document = args::read_value(arguments, "ws_update_document", "document");
        if (!state.bridge) return CommandResult::failure("The agent bridge is not available");
        state.bridge->set_document(document);
        return CommandResult::success();
    });
}

}  // namespace vorlane
