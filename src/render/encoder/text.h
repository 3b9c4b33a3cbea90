#pragma once
// Locale-free text and number helpers for FFmpeg's arguments and output. The
// desktop host's toolkit sets the process locale, which may use a decimal comma;
// nothing here consults it.
#include "core/utf8.h"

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

// The UTF-8 helpers live in the core, which the start-up code shares.
using vorlane::is_valid_utf8;
using vorlane::split_unicode_whitespace;
using vorlane::trim_ascii_whitespace;
using vorlane::trim_unicode_whitespace;
using vorlane::utf8_lossy;

}  // namespace vorlane::render::encoder
