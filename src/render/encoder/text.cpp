#include "render/encoder/text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace vorlane::render::encoder {

std::string fixed(double value, int decimals) {
    if (!std::isfinite(value)) value = 0;
    // Fixed notation of a double needs at most ~310 integral digits.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (ec != std::errc{}) return "0";
    std::string text(buffer, end);
    // -0.000 would read oddly in a filter; the value it stands for is zero.
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

std::string seconds_text(double milliseconds) { return fixed(milliseconds / 1000.0, 3); }

std::optional<std::uint32_t> parse_u32(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<float> parse_f32(std::string_view text) {
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    float value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Out of range: a huge magnitude reads as infinity, a tiny one as zero.
        double wide = 0;
        auto [wend, wec] = std::from_chars(text.data(), text.data() + text.size(), wide);
        if (wend != text.data() + text.size() || (wec != std::errc{} && wec != std::errc::result_out_of_range)) {
            return std::nullopt;
        }
        return static_cast<float>(wide);
    }
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace vorlane::render::encoder
