#pragma once
// UTF-8 text helpers shared by the start-up code and the encoder: checking and
// repairing text that came from outside (arguments, file names, FFmpeg's output).
#include <string>
#include <string_view>
#include <vector>

namespace vorlane {

bool is_valid_utf8(std::string_view bytes);
// Replaces every byte sequence that is not valid UTF-8 by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Unicode White_Space handling on UTF-8 text.
std::string_view trim_ascii_whitespace(std::string_view text);
std::string trim_unicode_whitespace(std::string_view text);
std::vector<std::string> split_unicode_whitespace(std::string_view text);

}  // namespace vorlane
