#include "websocket/bridge_commands.h"

#include "websocket/bridge_port.h"
#include "websocket/ws_bridge.h"

namespace vorlane {

void register_bridge_commands(CommandTable& table) {
    // The bridge's port is fixed; the answer does not depend on whether the server listens.
    table.add("ws_get_port", CommandMode::Sync, [](const nlohmann::json&, ManagedState&) {
        return CommandResult::success(BRIDGE_PORT);
    });
    // Answered on the thread that delivers the page's commands, in the order the
    // page sent them: run as separate tasks, two quick pushes could reach the
    // mirror in either order and leave it holding the older document. Storing a
    // push never waits (the mirror's lock only swaps a pointer, the broadcast
    // never blocks), so this costs the caller no more than one copy of the document.
    table.add("ws_update_document", CommandMode::Sync, [](const nlohmann::json& arguments, ManagedState& state) {
        const nlohmann::json& document = args::read_value(arguments, "ws_update_document", "document");
        if (!state.bridge) return CommandResult::failure("The agent bridge is not available");
        state.bridge->set_document(document);
        return CommandResult::success();
    });
}

}  // namespace vorlane
