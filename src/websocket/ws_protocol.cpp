#include "websocket/ws_protocol.h"

#include "core/json_text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace vorlane {

using nlohmann::json;

namespace {

constexpr const char* kVariants = "`get_document`, `execute_command`, `ping`";

// nlohmann's SAX events carry no position. The reader hands the text over through
// this iterator, which notes how far the parser has read.
class TrackedChar {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TrackedChar(const char* at, const char** read_to) : at_(at), read_to_(read_to) {}
    reference operator*() const { return *at_; }
    TrackedChar& operator++() {
        *read_to_ = ++at_;
        return *this;
    }
    bool operator==(const TrackedChar& other) const { return at_ == other.at_; }

private:
    const char* at_;
    const char** read_to_;
};

// Builds a command that is an array or object from the events inside it.
class ValueBuilder {
public:
    bool active() const { return !open_.empty(); }
    void key(std::string&& key) { key_ = std::move(key); }
    void scalar(json&& value) { place(std::move(value)); }
    void open(json&& container) { open_.push_back(&place(std::move(container))); }
    // The finished value once its outermost container closes.
    std::optional<json> close() {
        open_.pop_back();
        if (!open_.empty()) return std::nullopt;
        return std::move(value_);
    }

private:
    json& place(json&& value) {
        if (open_.empty()) return value_ = std::move(value);
        json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return parent.back();
        }
        // A repeated key keeps its last value.
        return parent.get_ref<json::object_t&>().insert_or_assign(std::move(key_), std::move(value)).first->second;
    }

    json value_;
    std::vector<json*> open_;  // the containers being filled, innermost last
    std::string key_;
};

// Reads one request from nlohmann's SAX events. The tag may stand anywhere in the
// object and members the request does not define are ignored, so the reader
// decides member by member what a value is for, and keeps only the command.
//
// Agents write these messages by hand or with any JSON library, so a fault is
// explained the way a strict JSON reader would, with the line and column at which
// reading stopped; nlohmann's syntax errors are put in those words (syntax_fault).
class RequestReader {
public:
    explicit RequestReader(std::string_view text) : text_(text), read_to_(text.data()) {}

    Result<WsRequest> read() {
        // nlohmann skips a byte order mark; a request never carries one.
        if (text_.starts_with("\xEF\xBB\xBF")) return Failure{at("expected value", 1)};
        const TrackedChar first(text_.data(), &read_to_), last(text_.data() + text_.size(), &read_to_);
        // Not strict: nlohmann would take a NUL character after the request for
        // the end of the text, so the reader checks what follows itself.
        if (!json::sax_parse(first, last, this, json::input_format_t::json, false)) return Failure{fault_};
        const std::size_t after = skip_whitespace(request_end_);
        if (after < text_.size()) return Failure{at("trailing characters", after + 1)};
        return std::move(*request_);
    }

    // --- nlohmann's SAX interface ------------------------------------------------

    bool null() { return scalar(read_end(), nullptr); }
    bool boolean(bool value) { return scalar(read_end(), value); }
    bool number_integer(std::int64_t value) { return number(value); }
    bool number_unsigned(std::uint64_t value) { return number(value); }
    bool number_float(double value, const std::string&) { return number(value); }
    bool string(std::string& value) { return scalar(read_end(), std::move(value)); }
    bool binary(json::binary_t&) { return true; }  // JSON text holds none
    bool start_object(std::size_t) { return open(false); }
    bool start_array(std::size_t) { return open(true); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& key) {
        last_ = Event::Key;
        last_end_ = read_end();
        if (builder_.active()) {
            builder_.key(std::move(key));
        } else if (open_.size() == 1 && key == "type") {
            if (tag_) return fault("duplicate field `type`", last_end_);
            next_role_ = Role::Tag;
        } else if (open_.size() == 1 && key == "command") {
            // Duplicates matter only once the tag is known (at the end).
            if (command_) duplicate_command_ = true;
            next_role_ = command_ ? Role::Skip : Role::Command;
        }
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const json::exception& error) {
        fault_ = syntax_fault(position, error);
        return false;
    }

private:
    enum class Tag { GetDocument, ExecuteCommand, Ping };
    // What a value of the request's own object or array is for.
    enum class Role { Skip, Tag, Command };
    // The last event, which tells what nlohmann expected next when it met a syntax error.
    enum class Event { None, Open, Key, Value };

    std::string_view text_;
    const char* read_to_;       // one past the last character nlohmann has read
    std::size_t last_end_ = 0;  // one past the last event's token
    Event last_ = Event::None;
    std::vector<bool> open_;   // the open containers, innermost last: true for an array
    bool array_form_ = false;  // the request is an array: ["ping"]
    Role next_role_ = Role::Skip;
    std::optional<Tag> tag_;
    std::optional<json> command_;
    bool duplicate_command_ = false;
    std::size_t elements_ = 0;  // of the array form, after the tag
    ValueBuilder builder_;
    std::optional<WsRequest> request_;
    std::size_t request_end_ = 0;
    std::string fault_;

    // --- positions and faults ----------------------------------------------------

    // "{description} at line {} column {}": reading stopped `chars` characters into
    // the text, and the column counts that line's characters up to there.
    std::string at(const std::string& description, std::size_t chars) const {
        const std::string_view before = text_.substr(0, std::min(chars, text_.size()));
        const std::size_t line_start = before.rfind('\n') + 1;  // npos + 1 == 0 on the first line
        const auto line = std::count(before.begin(), before.end(), '\n') + 1;
        return description + " at line " + std::to_string(line) + " column " +
               std::to_string(before.size() - line_start);
    }
    bool fault(const std::string& description, std::size_t chars) {
        fault_ = at(description, chars);
        return false;
    }

    std::size_t read_end() const { return static_cast<std::size_t>(read_to_ - text_.data()); }

    // Whitespace as JSON defines it: nothing else may surround a token.
    std::size_t skip_whitespace(std::size_t i) const {
        while (i < text_.size() && (text_[i] == ' ' || text_[i] == '\n' || text_[i] == '\t' || text_[i] == '\r')) ++i;
        return i;
    }
    bool is_digit(std::size_t i) const { return i < text_.size() && text_[i] >= '0' && text_[i] <= '9'; }
    std::size_t skip_digits(std::size_t i) const {
        while (is_digit(i)) ++i;
        return i;
    }

    // --- the request -------------------------------------------------------------

    // nlohmann reads one character past a number, so its end is found from its
    // start: after the previous token, a separator and whitespace.
    bool number(json&& value) {
        std::size_t i = skip_whitespace(last_end_);
        if (text_[i] == ':' || text_[i] == ',') i = skip_whitespace(i + 1);
        const bool negative = text_[i] == '-';
        if (negative) ++i;
        // nlohmann reads "01" as the numbers 0 and 1; it is one malformed number.
        if (text_[i] == '0' && is_digit(i + 1)) return fault("invalid number", i + 2);
        i = skip_digits(i);
        if (i < text_.size() && text_[i] == '.') i = skip_digits(i + 1);
        if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
            ++i;
            if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
            i = skip_digits(i);
        }
        // "-0" keeps its sign, as a double.
        if (negative && value.is_number_integer() && value == 0) value = -0.0;
        return scalar(i, std::move(value));
    }

    // The role of the next value of the request's own object or array; in the
    // array form each element after the tag is counted.
    Role take_role() {
        const Role role = std::exchange(next_role_, Role::Skip);
        if (array_form_ && role != Role::Tag) ++elements_;
        return role;
    }

    bool scalar(std::size_t end, json&& value) {
        last_ = Event::Value;
        last_end_ = end;
        if (builder_.active()) {
            builder_.scalar(std::move(value));
        } else if (open_.empty()) {
            return fault("invalid type: " + describe_json_value(value) + ", expected internally tagged enum WsRequest",
                         end);
        } else if (open_.size() == 1) {
            const Role role = take_role();
            if (role == Role::Tag) return read_tag(value);
            if (role == Role::Command) command_ = std::move(value);
        }
        return true;
    }

    // The tag: a JSON text naming one of the three requests, byte for byte.
    bool read_tag(const json& value) {
        if (!value.is_string()) {
            return fault("invalid type: " + describe_json_value(value) + ", expected variant identifier", last_end_);
        }
        const std::string& name = value.get_ref<const std::string&>();
        if (name == "get_document") {
            tag_ = Tag::GetDocument;
        } else if (name == "execute_command") {
            tag_ = Tag::ExecuteCommand;
        } else if (name == "ping") {
            tag_ = Tag::Ping;
        } else {
            return fault("unknown variant `" + name + "`, expected one of " + kVariants, last_end_);
        }
        // In the array form the command follows the tag.
        if (array_form_ && tag_ == Tag::ExecuteCommand) next_role_ = Role::Command;
        return true;
    }

    bool open(bool array) {
        last_ = Event::Open;
        last_end_ = read_end();
        if (open_.size() == 1) {
            const Role role = take_role();
            // A container is named without being read; the fault is at the character before it.
            if (role == Role::Tag) {
                return fault(
                    std::string("invalid type: ") + (array ? "sequence" : "map") + ", expected variant identifier",
                    last_end_ - 1);
            }
            if (role == Role::Command) builder_.open(array ? json::array() : json::object());
        } else if (builder_.active()) {
            builder_.open(array ? json::array() : json::object());
        }
        // Objects and arrays may nest 127 levels deep, the request itself included.
        if (open_.size() == 127) return fault("recursion limit exceeded", last_end_);
        if (open_.empty()) {
            array_form_ = array;
            if (array) next_role_ = Role::Tag;  // ["ping"]: the tag comes first
        }
        open_.push_back(array);
        return true;
    }

    bool close() {
        last_ = Event::Value;
        last_end_ = read_end();
        open_.pop_back();
        if (builder_.active()) {
            if (auto value = builder_.close()) command_ = std::move(*value);
        }
        if (!open_.empty()) return true;
        request_end_ = last_end_;
        return finish();
    }

    // The request's own object or array has closed: which request it is.
    bool finish() {
        if (!tag_) return fault("missing field `type`", request_end_);
        if (array_form_) {
            const std::size_t expected = tag_ == Tag::ExecuteCommand ? 1 : 0;
            if (expected == 1 && elements_ == 0) {
                return fault("invalid length 0, expected struct variant WsRequest::ExecuteCommand with 1 element",
                             request_end_);
            }
            if (elements_ != expected) {
                return fault("invalid length " + std::to_string(elements_) + ", expected " + std::to_string(expected) +
                                 (expected == 1 ? " element" : " elements") + " in sequence",
                             request_end_);
            }
        } else if (tag_ == Tag::ExecuteCommand) {
            if (duplicate_command_) return fault("duplicate field `command`", request_end_);
            if (!command_) return fault("missing field `command`", request_end_);
        }
        switch (*tag_) {
            case Tag::GetDocument:
                request_ = ws_request::GetDocument{};
                break;
            case Tag::Ping:
                request_ = ws_request::Ping{};
                break;
            case Tag::ExecuteCommand:
                request_ = ws_request::ExecuteCommand{std::move(*command_)};
                break;
        }
        return true;
    }

    // --- syntax errors -------------------------------------------------------------

    // nlohmann's syntax error in the words of a strict reader. What it expected at
    // the token it could not take follows from the last event and the text after
    // it; `position` is one past the character at which it stopped.
    std::string syntax_fault(std::size_t position, const json::exception& error) const {
        if (error.id == 406) return at("number out of range", position);
        const std::size_t size = text_.size();
        const bool in_array = !open_.empty() && open_.back();
        std::size_t i = skip_whitespace(last_end_);  // where the token nlohmann could not take starts
        if (last_ == Event::Key) {
            if (i == size) return at("EOF while parsing an object", i);
            if (text_[i] != ':') return at("expected `:`", i + 1);
            i = skip_whitespace(i + 1);
        } else if (last_ == Event::Value) {
            if (i == size) return at(in_array ? "EOF while parsing a list" : "EOF while parsing an object", i);
            if (text_[i] != ',') return at(in_array ? "expected `,` or `]`" : "expected `,` or `}`", i + 1);
            i = skip_whitespace(i + 1);
        }
        const bool after_comma = last_ == Event::Value;
        if (!open_.empty() && !in_array && last_ != Event::Key) {
            // an object's key
            if (i == size) return at(after_comma ? "EOF while parsing a value" : "EOF while parsing an object", i);
            if (text_[i] == '}') return at("trailing comma", i + 1);
            if (text_[i] != '"') return at("key must be a string", i + 1);
            return string_fault(position, error);
        }
        // a value
        if (i == size) return at(last_ == Event::Open ? "EOF while parsing a list" : "EOF while parsing a value", i);
        const char c = text_[i];
        if (c == ']' && in_array) return at("trailing comma", i + 1);
        if (c == '"') return string_fault(position, error);
        if (c == 't' || c == 'f' || c == 'n')
            return at(position > size ? "EOF while parsing a value" : "expected ident", position);
        if (c == '-' || (c >= '0' && c <= '9')) {
            return at(position > size ? "EOF while parsing a value" : "invalid number", position);
        }
        return at("expected value", i + 1);
    }

    // A string that nlohmann's lexer refused; its message names the fault.
    std::string string_fault(std::size_t position, const json::exception& error) const {
        std::string_view message = error.what();
        message = message.substr(0, message.find("; last read:"));  // the text read follows
        auto says = [&](std::string_view words) { return message.find(words) != std::string_view::npos; };
        const std::size_t size = text_.size();
        if (says("U+D800..U+DBFF must be followed by")) {
            // After a high surrogate: either a whole escape that is no low surrogate,
            // or the escape ends early (at its backslash when no 'u' follows).
            if (position >= 6 && position <= size && text_.substr(position - 6, 2) == "\\u") {
                return at("lone leading surrogate in hex escape", position);
            }
            if (position <= size && text_[position - 2] == '\\') --position;
            return at("unexpected end of hex escape", position);
        }
        if (position > size) return at("EOF while parsing a string", position);
        if (says("control character"))
            return at("control character (\\u0000-\\u001F) found while parsing a string", position);
        if (says("ill-formed UTF-8")) return at("invalid unicode code point", position);
        if (says("must follow U+D800..U+DBFF")) return at("lone leading surrogate in hex escape", position);
        return at("invalid escape", position);  // no escape after the backslash, or not four hex digits
    }
};

std::string text_of(const std::string& text) { return json(text).dump(); }

}  // namespace

Result<WsRequest> read_request(std::string_view text) { return RequestReader(text).read(); }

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
