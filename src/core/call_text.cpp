#include "core/call_text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorlane {
namespace {

using nlohmann::json;

// The one command whose byte list is read straight into bytes, and its key.
constexpr std::string_view kByteCommand = "write_frame";
constexpr std::string_view kByteKey = "data";

// A structural walk over the call's text: it finds where the byte list lies and
// reads it, but checks nothing else. Whatever it does not fully understand (an
// escaped key, a repeated key, a number that is not a plain byte) ends the fast
// path and the whole text goes to the ordinary parser instead.
//
// Why the result is the same as the ordinary parse: the list is replaced by `null`
// and the rest of the text parsed as usual. The walk only accepts a list that is a
// valid JSON value on its own, found where a value of "args" -> "data" must start
// when the text before it is valid; swapping one valid value for another neither
// makes a malformed text valid nor a valid one malformed, and leaves every other
// value as it was.
class Walk {
public:
    explicit Walk(std::string_view text) : p_(text.data()), begin_(text.data()), end_(text.data() + text.size()) {}

    struct Found {
        std::size_t start = 0, end = 0;  // the list's text, '[' to ']' inclusive
        std::vector<std::uint8_t> bytes;
    };

    std::optional<Found> find_byte_list() {
        skip_space();
        if (!take('{')) return std::nullopt;
        bool command_seen = false, is_byte_command = false, args_seen = false;
        std::optional<Found> found;
        skip_space();
        if (peek() == '}') return std::nullopt;
        for (;;) {
            skip_space();
            auto key = read_plain_string();
            if (!key) return std::nullopt;
            skip_space();
            if (!take(':')) return std::nullopt;
            skip_space();
            if (*key == "command") {
                if (command_seen) return std::nullopt;
                command_seen = true;
                const char* at = p_;
                auto name = read_plain_string();
                if (name) {
                    is_byte_command = *name == kByteCommand;
                } else {
                    p_ = at;
                    if (!skip_value()) return std::nullopt;
                }
            } else if (*key == "args") {
                if (args_seen) return std::nullopt;
                args_seen = true;
                if (peek() != '{') return std::nullopt;
                found = read_args();
                if (!found) return std::nullopt;
            } else if (!skip_value()) {
                return std::nullopt;
            }
            skip_space();
            if (take(',')) continue;
            if (take('}')) break;
            return std::nullopt;
        }
        if (!is_byte_command) return std::nullopt;
        return found;
    }

private:
    char peek() const { return p_ < end_ ? *p_ : '\0'; }
    bool take(char c) {
        if (peek() != c) return false;
        ++p_;
        return true;
    }
    void skip_space() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    // A string without escapes (its raw text is its value); nullopt for anything else.
    std::optional<std::string_view> read_plain_string() {
        if (!take('"')) return std::nullopt;
        const char* start = p_;
        while (p_ < end_ && *p_ != '"') {
            if (*p_ == '\\') return std::nullopt;
            ++p_;
        }
        if (p_ == end_) return std::nullopt;
        std::string_view value(start, static_cast<std::size_t>(p_ - start));
        ++p_;
        return value;
    }

    // Steps over one value without checking it; the ordinary parser checks it later.
    bool skip_value() {
        int depth = 0;
        while (p_ < end_) {
            const char c = *p_;
            if (c == '"') {
                ++p_;
                while (p_ < end_ && *p_ != '"') p_ += (*p_ == '\\' && p_ + 1 < end_) ? 2 : 1;
                if (p_ >= end_) return false;
                ++p_;
                if (depth == 0) return true;
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (depth == 0) return true;  // the end of the enclosing container
                if (--depth == 0) {
                    ++p_;
                    return true;
                }
            } else if (depth == 0 && (c == ',' || c == ' ' || c == '\n' || c == '\r' || c == '\t')) {
                return true;
            }
            ++p_;
        }
        return depth == 0;
    }

    // The members of "args": the byte list under its key, every other value skipped.
    std::optional<Found> read_args() {
        take('{');
        std::optional<Found> found;
        bool key_seen = false;
        skip_space();
        if (take('}')) return std::nullopt;
        for (;;) {
            skip_space();
            auto key = read_plain_string();
            if (!key) return std::nullopt;
            skip_space();
            if (!take(':')) return std::nullopt;
            skip_space();
            if (*key == kByteKey) {
                if (key_seen) return std::nullopt;
                key_seen = true;
                found = read_byte_list();
                if (!found) return std::nullopt;
            } else if (!skip_value()) {
                return std::nullopt;
            }
            skip_space();
            if (take(',')) continue;
            if (take('}')) return found;
            return std::nullopt;
        }
    }

    // A JSON list whose every element is a plain integer 0 to 255, into bytes.
    std::optional<Found> read_byte_list() {
        Found found;
        found.start = static_cast<std::size_t>(p_ - begin_);
        if (!take('[')) return std::nullopt;
        const char* close = static_cast<const char*>(std::memchr(p_, ']', static_cast<std::size_t>(end_ - p_)));
        if (!close) return std::nullopt;
        // Each element takes at least two characters (a digit and a comma or ']').
        found.bytes.resize(static_cast<std::size_t>(close - p_) / 2 + 1);
        std::uint8_t* out = found.bytes.data();
        // The list as the page writes it: no spaces, a comma after each number.
        if (close > p_ && p_ - begin_ >= 4 && read_compact(p_, close, out)) {
            p_ = close + 1;
        } else if (!read_spaced(out)) {
            return std::nullopt;
        }
        found.bytes.resize(static_cast<std::size_t>(out - found.bytes.data()));
        found.end = static_cast<std::size_t>(p_ - begin_);
        return found;
    }

    // Reads `from`..`to` (the list's inside, at least four characters of the text
    // before `from`) as comma-separated numbers: the commas of a chunk are found
    // at once, then every number between two of them is read and checked with a
    // table, without a branch on its length (a number's length is random, so
    // branching on it stalls the processor on almost every element). False for
    // anything but plain numbers 0 to 255.
    static bool read_compact(const char* from, const char* to, std::uint8_t*& out) {
        // By a number's length (1 to 3): the bytes before it among the four characters read.
        static constexpr std::uint32_t kBefore[4] = {0, 0x00FFFFFFu, 0x0000FFFFu, 0x000000FFu};
        static const auto numbers = [] {
            // By length (1 to 3) and the low halves of the last three characters:
            // the number, plus 0x100 when it is a plain integer 0 to 255.
            std::vector<std::uint16_t> table(4 << 12, 0);
            for (unsigned length = 1; length <= 3; ++length) {
                for (unsigned nibbles = 0; nibbles < (1u << 12); ++nibbles) {
                    const unsigned digits[3] = {nibbles >> 8, (nibbles >> 4) & 0xFu, nibbles & 0xFu};
                    unsigned value = 0;
                    bool plain = true;
                    for (unsigned i = 3 - length; i < 3; ++i) {
                        plain = plain && digits[i] <= 9;
                        value = value * 10 + digits[i];
                    }
                    plain = plain && value <= 255 && (length == 1 || digits[3 - length] != 0);
                    table[length << 12 | nibbles] = static_cast<std::uint16_t>(plain ? 0x100u | value : 0u);
                }
            }
            return table;
        }();
        // Locals only: a store through a byte pointer may alias anything else in memory.
        const std::uint16_t* const table = numbers.data();
        std::uint8_t* write = out;
        unsigned ok = 1;
        const char* element = from;
        // One number, from `element` to the comma (or the list's end) at `end`.
        auto number = [&](const char* end) {
            // The four characters before the comma, the number's last digit highest.
            std::uint32_t x;
            std::memcpy(&x, end - 4, 4);
            if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap32(x);
            const auto length = static_cast<unsigned>(end - element);
            // The number's characters all of the form 0x3N; N is checked by the table.
            const std::uint32_t high = (x ^ 0x30303030u) & 0xF0F0F0F0u & ~kBefore[length & 3];
            const unsigned index = (length & 3) << 12 | (x & 0xF00u) | ((x >> 12) & 0xF0u) | ((x >> 24) & 0xFu);
            const unsigned entry = table[index];
            ok &= (length - 1 < 3) & (high == 0) & (entry >> 8);
            *write++ = static_cast<std::uint8_t>(entry);
            element = end + 1;
        };
        const char* chunk = from;
        // Sixty-four characters at a time: a bit per comma, then a number per bit.
        for (; to - chunk >= 64; chunk += 64) {
            std::uint64_t commas = 0;
#if defined(__SSE2__)
            const __m128i comma = _mm_set1_epi8(',');
            for (int part = 0; part < 4; ++part) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + 16 * part));
                const auto bits = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, comma)));
                commas |= std::uint64_t{bits} << (16 * part);
            }
#else
            for (int i = 0; i < 64; ++i) commas |= std::uint64_t{chunk[i] == ','} << i;
#endif
            while (commas) {
                number(chunk + __builtin_ctzll(commas));
                commas &= commas - 1;
            }
            if (!ok) return false;
        }
        for (; chunk < to; ++chunk) {
            if (*chunk == ',') number(chunk);
        }
        number(to);  // the list's end closes its last number like a comma
        if (!ok) return false;
        out = write;
        return true;
    }

    // The same list with spaces anywhere JSON allows them, one character at a time.
    bool read_spaced(std::uint8_t*& out) {
        auto digit = [this](std::size_t at) -> unsigned {
            return p_ + at < end_ ? static_cast<unsigned>(static_cast<unsigned char>(p_[at])) - '0' : 10u;
        };
        skip_space();
        if (take(']')) return true;
        for (;;) {
            skip_space();
            const unsigned d0 = digit(0), d1 = digit(1);
            unsigned value;
            if (d0 > 9) return false;
            if (d1 > 9) {
                value = d0;
                p_ += 1;
            } else {
                if (d0 == 0) return false;  // a leading zero: not JSON
                const unsigned d2 = digit(2);
                if (d2 > 9) {
                    value = d0 * 10 + d1;
                    p_ += 2;
                } else {
                    value = d0 * 100 + d1 * 10 + d2;
                    if (value > 255 || digit(3) <= 9) return false;
                    p_ += 3;
                }
            }
            *out++ = static_cast<std::uint8_t>(value);
            skip_space();
            if (take(',')) continue;
            return take(']');  // otherwise a fraction, an exponent, or not JSON
        }
    }

    const char* p_;
    const char* begin_;
    const char* end_;
};

}  // namespace

json parse_call_text(std::string_view text) {
    std::optional<Walk::Found> found = Walk(text).find_byte_list();
    if (!found) return json::parse(text.begin(), text.end(), nullptr, false);

    std::string rest;
    rest.reserve(text.size() - (found->end - found->start) + 4);
    rest.append(text.substr(0, found->start)).append("null").append(text.substr(found->end));
    json message = json::parse(rest, nullptr, false);
    if (message.is_discarded()) return message;
    message["args"][std::string(kByteKey)] = json::binary(std::move(found->bytes));
    return message;
}

namespace {

// Takes top-level members until both "key" and "command" have been read, then
// stops the parse: what follows (the arguments) is never scanned here.
class HeadReader : public nlohmann::json_sax<json> {
public:
    CallHead head;
    bool has_key = false, has_command = false;

    bool done() const { return has_key && has_command; }

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool string(string_t& text) override {
        if (depth_ == 1 && member_ == Member::Key && !has_key) {
            head.key = text;
            has_key = true;
        } else if (depth_ == 1 && member_ == Member::Command && !has_command) {
            head.command = text;
            has_command = true;
        }
        return value();
    }
    bool start_object(std::size_t) override { return open(true); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override {
        if (depth_ == 1) member_ = name == "key" ? Member::Key : name == "command" ? Member::Command : Member::Other;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    enum class Member { Other, Key, Command };
    Member member_ = Member::Other;
    int depth_ = 0;

    // After a top-level member's value: stop once both are known. A call that is
    // not an object stops at once.
    bool value() {
        if (depth_ == 0) return false;
        if (depth_ == 1) member_ = Member::Other;
        return !done();
    }
    bool open(bool object) {
        if (depth_ == 0 && !object) return false;
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return depth_ > 0 && value();
    }
};

}  // namespace

std::optional<CallHead> read_call_head(std::string_view text) {
    HeadReader reader;
    json::sax_parse(text.begin(), text.end(), &reader, nlohmann::detail::input_format_t::json, false);
    if (!reader.done()) return std::nullopt;
    return std::move(reader.head);
}

}  // namespace vorlane
