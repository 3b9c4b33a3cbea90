/*
 * Builds one command table by having the export and bridge subsystems each register their
 * commands.
 */
#include "app/commands.h"

#include "render/commands/export_commands.h"
#include "websocket/bridge_commands.h"

namespace vorlane {

CommandTable program_commands() {
    CommandTable table;
    register_export_commands(table);
    register_bridge_commands(table);
    return table;
}

}  // namespace vorlane
