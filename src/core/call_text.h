#pragma once
// Reading the JSON text of one page call: {"key": ..., "command": ..., "args": {...}}.
//
// The page sends a frame's bytes to "write_frame" as a JSON list of numbers, so a
// 1 MB PNG arrives as about 3.5 MB of text; building a JSON value per byte takes
// far longer than the write itself. This reader takes such a list straight into
// bytes and leaves every other part of the text to the ordinary JSON parser.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vorlane {

// Parses a call's text. The result is exactly what
// `nlohmann::json::parse(text, nullptr, false)` gives (a discarded value when the
// text is malformed), with one difference: for a "write_frame" call whose
// `args.data` is a list of plain integers 0 to 255 (digits only: no sign,
// fraction or exponent), that list arrives as a binary value holding the bytes.
// Any other list there (256, 1.5, "7", ...) stays a list, so the argument reader
// refuses it with its usual text; other commands see nothing different.
nlohmann::json parse_call_text(std::string_view text);

// The call's key and command, read without reading its arguments: the page's
// bridge writes them first, so a call of any size costs the thread that takes it
// in only these few bytes. Nullopt when the text does not begin as a call (an
// object whose first members include "key" and "command" as texts). The rest of
// the text is not looked at; where it turns out malformed, reading the
// arguments (CallArguments) fails.
struct CallHead {
    std::string key;
    std::string command;
};
std::optional<CallHead> read_call_head(std::string_view text);

}  // namespace vorlane
