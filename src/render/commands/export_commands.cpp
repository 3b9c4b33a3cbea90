#include "main/dispatch.h"

namespace vorlane {

// The export commands register here once the export engine lands.
void register_export_commands(CommandTable&) {}

}  // namespace vorlane
