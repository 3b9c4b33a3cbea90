#include "main/dispatch.h"

namespace vorlane {

// The bridge's commands register here once the bridge lands.
void register_bridge_commands(CommandTable&) {}

}  // namespace vorlane
