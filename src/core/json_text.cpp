/*
 * Builds a short phrase for a JSON value by switching on its stored type. Strings go through
 * quoted and floating-point numbers through float_text, while containers give only their kind, so
 * a large array or object adds no length to the message. Nothing here keeps state between calls.
 */
#include "core/json_text.h"

#include <charconv>
#include <cstdio>

namespace vorlane {
namespace {

// A string between double quotes, with quotes, backslashes and control characters escaped.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buffer[12];
                    std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
                    out += buffer;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// The shortest text that reads back as the same double, always marked as a
// floating-point number: "1.0", "0.1", "1e300", "1e-7". std::to_chars ignores
// the process locale, which GTK sets.
std::string float_text(double value) {
    char buffer[32];
    std::string text(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    const auto e = text.find('e');
    // Without an exponent, a whole number comes out bare: 5.0 is written as 5 and gets ".0", so it
    // can't be mistaken for an integer.
    if (e == std::string::npos) return text.find('.') == std::string::npos ? text + ".0" : text;
    // to_chars writes "1e+300" and "1e-07"
    std::string exponent = text.substr(e + 1);
    const bool negative = exponent[0] == '-';
    if (exponent[0] == '-' || exponent[0] == '+') exponent.erase(0, 1);
    // Drops leading zeros, 07 to 7; the size() - 1 bound keeps one digit even if all are zeros.
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    return text.substr(0, e) + (negative ? "e-" : "e") + exponent;
}

}  // namespace

std::string describe_json_value(const nlohmann::json& value) {
    using nlohmann::json;
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case json::value_t::number_unsigned:
        case json::value_t::number_integer:
            return "integer `" + value.dump() + "`";
        case json::value_t::number_float:
            return "floating point `" + float_text(value.get<double>()) + "`";
        case json::value_t::string:
            return "string " + quoted(value.get_ref<const std::string&>());
        case json::value_t::array:
            return "sequence";
        case json::value_t::object:
            return "map";
        case json::value_t::binary:
            return "byte array";
        // Reached for nlohmann's discarded type, the mark of a failed parse.
        default:
            return "value";
    }
}

}  // namespace vorlane
