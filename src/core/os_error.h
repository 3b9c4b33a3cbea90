#pragma once
#include <string>

namespace vorlane {

// The text of a system error code as the page sees it: "No such file or directory (os error 2)".
std::string os_error_text(int code);

}  // namespace vorlane
