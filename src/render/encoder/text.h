#pragma once
// Locale-free text and number helpers for FFmpeg's arguments and output. The
// desktop host's toolkit sets the process locale, which may use a decimal comma;
// nothing here consults it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::render::encoder {

// `value` written in fixed-point notation with exactly `decimals` digits after the
// point, correctly rounded, never with an exponent ("1.500", "0.50").
std::string fixed(double value, int decimals);

// A millisecond value as seconds with three decimals (1500 -> "1.500").
std::string seconds_text(double milliseconds);

// "+"? digits, at most 4294967295.
std::optional<std::uint32_t> parse_u32(std::string_view text);
// A decimal floating-point number read as a 32-bit float, the whole text consumed.
std::optional<float> parse_f32(std::string_view text);

// Replaces every byte sequence that is not valid UTF-8 by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// Unicode White_Space handling on UTF-8 text.
std::string_view trim_ascii_whitespace(std::string_view text);
std::string trim_unicode_whitespace(std::string_view text);
std::vector<std::string> split_unicode_whitespace(std::string_view text);

}  // namespace vorlane::render::encoder
