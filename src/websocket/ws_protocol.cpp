#include "websocket/ws_protocol.h"

#include "core/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

namespace vorlane {

using nlohmann::json;

namespace {

// Thrown inside the reader only; read_request turns it into the fault text.
struct Fault {
    std::string text;
};

constexpr const char* kVariants = "`get_document`, `execute_command`, `ping`";

// Agents write these messages by hand or with any JSON library, so the reader
// explains a fault the way a strict JSON reader would, with the position at which
// it stopped, and reads the tagged record member by member: the tag may stand
// anywhere in the object, and members the request does not define are ignored.
class RequestReader {
public:
    explicit RequestReader(std::string_view text) : text_(text) {}

    WsRequest read() {
        WsRequest request = read_tagged();
        skip_whitespace();
        if (pos_ < text_.size()) peek_fault("trailing characters");
        return request;
    }

private:
    enum class Tag { GetDocument, ExecuteCommand, Ping };

    std::string_view text_;
    std::size_t pos_ = 0;
    // Objects and arrays may nest 127 levels deep, the request itself included.
    int remaining_depth_ = 128;

    // --- positions and faults --------------------------------------------------

    std::string position_of(std::size_t index) const {
        std::size_t line = 1, column = 0;
        for (std::size_t i = 0; i < index && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++line;
                column = 0;
            } else {
                ++column;
            }
        }
        return " at line " + std::to_string(line) + " column " + std::to_string(column);
    }
    // At the last character read.
    [[noreturn]] void fault(const std::string& description) const { throw Fault{description + position_of(pos_)}; }
    // At the character that could not be read.
    [[noreturn]] void peek_fault(const std::string& description) const {
        throw Fault{description + position_of(std::min(text_.size(), pos_ + 1))};
    }

    // --- lexical helpers -------------------------------------------------------

    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }

    // Whitespace as JSON defines it: nothing else may surround the value.
    void skip_whitespace() {
        while (!at_end() && (peek() == ' ' || peek() == '\n' || peek() == '\t' || peek() == '\r')) ++pos_;
    }

    void enter_nesting() {
        if (--remaining_depth_ == 0) peek_fault("recursion limit exceeded");
    }
    void leave_nesting() { ++remaining_depth_; }

    void expect_ident(std::string_view rest) {
        for (char expected : rest) {
            if (at_end()) fault("EOF while parsing a value");
            if (text_[pos_++] != expected) fault("expected ident");
        }
    }

    // Whether another element follows in an array whose '[' has been read.
    bool next_element(bool& first) {
        skip_whitespace();
        if (at_end()) peek_fault("EOF while parsing a list");
        if (peek() == ']') return false;
        if (first) {
            first = false;
            return true;
        }
        if (peek() != ',') peek_fault("expected `,` or `]`");
        ++pos_;
        skip_whitespace();
        if (at_end()) peek_fault("EOF while parsing a value");
        if (peek() == ']') peek_fault("trailing comma");
        return true;
    }

    // Whether another member follows in an object whose '{' has been read; the
    // member's key is then next.
    bool next_member(bool& first) {
        skip_whitespace();
        if (at_end()) peek_fault("EOF while parsing an object");
        if (peek() == '}') return false;
        if (first) {
            first = false;
            if (peek() != '"') peek_fault("key must be a string");
            return true;
        }
        if (peek() != ',') peek_fault("expected `,` or `}`");
        ++pos_;
        skip_whitespace();
        if (at_end()) peek_fault("EOF while parsing a value");
        if (peek() == '}') peek_fault("trailing comma");
        if (peek() != '"') peek_fault("key must be a string");
        return true;
    }

    void expect_colon() {
        skip_whitespace();
        if (at_end()) peek_fault("EOF while parsing an object");
        if (peek() != ':') peek_fault("expected `:`");
        ++pos_;
    }

    void close_bracket() { ++pos_; }

    // --- values ----------------------------------------------------------------

    unsigned read_hex4() {
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_end()) fault("EOF while parsing a string");
            char c = text_[pos_++];
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                value |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                fault("invalid escape");
            }
        }
        return value;
    }

    static void append_utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // A string whose opening quote is next.
    std::string read_string() {
        ++pos_;
        std::string out;
        for (;;) {
            std::size_t run = pos_;
            while (run < text_.size() && text_[run] != '"' && text_[run] != '\\' &&
                   static_cast<unsigned char>(text_[run]) >= 0x20) {
                ++run;
            }
            out.append(text_.substr(pos_, run - pos_));
            pos_ = run;
            if (at_end()) fault("EOF while parsing a string");
            char c = text_[pos_++];
            if (c == '"') return out;
            if (c != '\\') fault("control character (\\u0000-\\u001F) found while parsing a string");
            if (at_end()) fault("EOF while parsing a string");
            switch (text_[pos_++]) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned cp = read_hex4();
                    if (cp >= 0xDC00 && cp <= 0xDFFF) fault("lone leading surrogate in hex escape");
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
                            if (pos_ < text_.size()) ++pos_;
                            fault("unexpected end of hex escape");
                        }
                        pos_ += 2;
                        unsigned low = read_hex4();
                        if (low < 0xDC00 || low > 0xDFFF) fault("lone leading surrogate in hex escape");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    append_utf8(out, cp);
                    break;
                }
                default: fault("invalid escape");
            }
        }
    }

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    // A number whose first character ('-' or a digit) is next. Integers that fit
    // 64 bits stay integers; everything else becomes the nearest double.
    json read_number() {
        const std::size_t start = pos_;
        const bool negative = peek() == '-';
        if (negative) ++pos_;
        if (at_end()) fault("EOF while parsing a value");
        if (!is_digit(peek())) peek_fault("invalid number");
        bool integral = true;
        bool overflow = false;
        std::uint64_t significand = 0;
        if (peek() == '0') {
            ++pos_;
            if (!at_end() && is_digit(peek())) peek_fault("invalid number");
        } else {
            while (!at_end() && is_digit(peek())) {
                unsigned digit = static_cast<unsigned>(peek() - '0');
                if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
                significand = significand * 10 + digit;
                ++pos_;
            }
        }
        bool negative_exponent = false;
        if (!at_end() && peek() == '.') {
            integral = false;
            ++pos_;
            if (at_end()) fault("EOF while parsing a value");
            if (!is_digit(peek())) peek_fault("invalid number");
            while (!at_end() && is_digit(peek())) ++pos_;
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            integral = false;
            ++pos_;
            if (!at_end() && (peek() == '+' || peek() == '-')) negative_exponent = text_[pos_++] == '-';
            if (at_end()) fault("EOF while parsing a value");
            if (!is_digit(peek())) peek_fault("invalid number");
            while (!at_end() && is_digit(peek())) ++pos_;
        }
        if (integral && !overflow) {
            if (!negative) return json(significand);
            if (significand == 0) return json(-0.0);
            if (significand <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
                return json(static_cast<std::int64_t>(0 - significand));
            }
        }
        // from_chars, unlike strtod, ignores the process locale.
        double value = 0;
        const char* first = text_.data() + start;
        const char* last = text_.data() + pos_;
        auto [end, error] = std::from_chars(first, last, value);
        if (error == std::errc::result_out_of_range) {
            if (!negative_exponent) fault("number out of range");
            value = negative ? -0.0 : 0.0;  // too small to hold: it reads as zero
        } else if (error != std::errc() || end != last || !std::isfinite(value)) {
            fault("number out of range");
        }
        return json(value);
    }

    json read_value() {
        skip_whitespace();
        if (at_end()) peek_fault("EOF while parsing a value");
        switch (peek()) {
            case 'n': ++pos_; expect_ident("ull"); return json(nullptr);
            case 't': ++pos_; expect_ident("rue"); return json(true);
            case 'f': ++pos_; expect_ident("alse"); return json(false);
            case '"': return json(read_string());
            case '[': {
                enter_nesting();
                ++pos_;
                json array = json::array();
                bool first = true;
                while (next_element(first)) array.push_back(read_value());
                close_bracket();
                leave_nesting();
                return array;
            }
            case '{': {
                enter_nesting();
                ++pos_;
                json object = json::object();
                bool first = true;
                while (next_member(first)) {
                    std::string key = read_string();
                    expect_colon();
                    object[std::move(key)] = read_value();
                }
                close_bracket();
                leave_nesting();
                return object;
            }
            default:
                if (peek() == '-' || is_digit(peek())) return read_number();
                peek_fault("expected value");
        }
    }

    // --- the request record ----------------------------------------------------

    // The tag: a JSON text naming one of the three requests, byte for byte.
    Tag read_tag() {
        skip_whitespace();
        if (at_end()) peek_fault("EOF while parsing a value");
        const char c = peek();
        if (c == '"') {
            std::string tag = read_string();
            if (tag == "get_document") return Tag::GetDocument;
            if (tag == "execute_command") return Tag::ExecuteCommand;
            if (tag == "ping") return Tag::Ping;
            fault("unknown variant `" + tag + "`, expected one of " + kVariants);
        }
        // A container is named without being read; anything else is read first.
        if (c == '[') fault("invalid type: sequence, expected variant identifier");
        if (c == '{') fault("invalid type: map, expected variant identifier");
        json found = read_value();
        fault("invalid type: " + describe_json_value(found) + ", expected variant identifier");
    }

    WsRequest read_tagged() {
        skip_whitespace();
        if (at_end()) peek_fault("EOF while parsing a value");
        if (peek() == '{') return read_object_form();
        if (peek() == '[') return read_array_form();
        json found = read_value();
        fault("invalid type: " + describe_json_value(found) + ", expected internally tagged enum WsRequest");
    }

    WsRequest read_object_form() {
        enter_nesting();
        ++pos_;
        std::optional<Tag> tag;
        std::vector<std::pair<std::string, json>> others;  // duplicates kept: they are faults for "command"
        bool first = true;
        while (next_member(first)) {
            std::string key = read_string();
            if (key == "type") {
                if (tag) fault("duplicate field `type`");
                expect_colon();
                tag = read_tag();
            } else {
                expect_colon();
                json value = read_value();
                others.emplace_back(std::move(key), std::move(value));
            }
        }
        close_bracket();
        leave_nesting();
        if (!tag) fault("missing field `type`");
        switch (*tag) {
            case Tag::GetDocument: return ws_request::GetDocument{};
            case Tag::Ping: return ws_request::Ping{};
            case Tag::ExecuteCommand: break;
        }
        std::optional<json> command;
        for (auto& [key, value] : others) {
            if (key != "command") continue;
            if (command) fault("duplicate field `command`");
            command = std::move(value);
        }
        if (!command) fault("missing field `command`");
        return ws_request::ExecuteCommand{std::move(*command)};
    }

    // ["ping"], ["get_document"], ["execute_command", command]
    WsRequest read_array_form() {
        enter_nesting();
        ++pos_;
        bool first = true;
        if (!next_element(first)) {
            close_bracket();
            fault("missing field `type`");
        }
        const Tag tag = read_tag();
        std::vector<json> rest;
        while (next_element(first)) rest.push_back(read_value());
        close_bracket();
        leave_nesting();
        const std::size_t expected = tag == Tag::ExecuteCommand ? 1 : 0;
        if (tag == Tag::ExecuteCommand && rest.empty()) {
            fault("invalid length 0, expected struct variant WsRequest::ExecuteCommand with 1 element");
        }
        if (rest.size() != expected) {
            fault("invalid length " + std::to_string(rest.size()) + ", expected " + std::to_string(expected) +
                  (expected == 1 ? " element" : " elements") + " in sequence");
        }
        switch (tag) {
            case Tag::GetDocument: return ws_request::GetDocument{};
            case Tag::Ping: return ws_request::Ping{};
            case Tag::ExecuteCommand: break;
        }
        return ws_request::ExecuteCommand{std::move(rest.front())};
    }
};

std::string text_of(const std::string& text) { return json(text).dump(); }

}  // namespace

RequestReading read_request(std::string_view text) {
    try {
        return {RequestReader(text).read(), {}};
    } catch (const Fault& fault) {
        return {std::nullopt, fault.text};
    }
}

MirrorDocument::MirrorDocument(const json& value) {
    try {
        text_ = value.dump();
    } catch (const json::exception&) {
        // Only text that is not UTF-8 cannot be written.
        text_.reset();
    }
}

std::optional<std::string> write_response(const WsResponse& response) {
    auto with_document = [](const char* head, const SharedDocument& document) -> std::optional<std::string> {
        const std::optional<std::string>& text = document->text();
        if (!text) return std::nullopt;
        std::string out;
        out.reserve(std::char_traits<char>::length(head) + text->size() + 1);
        out.append(head).append(*text).append("}");
        return out;
    };
    try {
        return std::visit(
            [&](const auto& message) -> std::optional<std::string> {
                using T = std::decay_t<decltype(message)>;
                if constexpr (std::is_same_v<T, ws_response::Document>) {
                    return with_document(R"({"type":"document","document":)", message.document);
                } else if constexpr (std::is_same_v<T, ws_response::DocumentChanged>) {
                    return with_document(R"({"type":"document_changed","document":)", message.document);
                } else if constexpr (std::is_same_v<T, ws_response::CommandResult>) {
                    return std::string(R"({"type":"command_result","success":)") +
                           (message.success ? "true" : "false") + R"(,"error":)" +
                           (message.error ? text_of(*message.error) : "null") + "}";
                } else if constexpr (std::is_same_v<T, ws_response::Pong>) {
                    return R"({"type":"pong"})";
                } else {
                    return R"({"type":"error","message":)" + text_of(message.message) + "}";
                }
            },
            response);
    } catch (const json::exception&) {
        // Only text that is not UTF-8 cannot be written; such a message is dropped.
        return std::nullopt;
    }
}

WsResponse invalid_request(const std::string& fault) { return ws_response::Error{"Invalid request: " + fault}; }

}  // namespace vorlane
