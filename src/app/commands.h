#pragma once
// Every command the program answers, from each subsystem that owns command bodies.
#include "core/dispatch.h"

namespace vorlane {

CommandTable program_commands();

}  // namespace vorlane
