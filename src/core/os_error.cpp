/*
 * Joins the system category's message for a code with its number.
 */
#include "core/os_error.h"

#include <system_error>

namespace vorlane {

std::string os_error_text(int code) {
    return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

}  // namespace vorlane
