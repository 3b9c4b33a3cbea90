/*
 * Walks byte strings one UTF-8 sequence at a time to check, repair, trim and split them.
 * Validation stops at the first sequence decode rejects, while repair writes U+FFFD there and
 * skips as many bytes as invalid_run measures. The Unicode trim and split work on byte ranges from
 * code_points, so what they return is cut from the original bytes, invalid ones included.
 */
#include "core/utf8.h"

#include <vector>

namespace vorlane {

namespace {

// Decodes one UTF-8 sequence at `i`; returns its length, or 0 when invalid.
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len;
    char32_t min;
    // The lead byte gives the length and the top bits; min is the smallest code point that needs
    // that length.
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, and this check keeps the loop below
    // inside the view.
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (C0 80 gives 0, below 0x80), values past the Unicode limit and
    // surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Length of the longest prefix of an invalid sequence that a decoder would
// consume as one replacement (the maximal-subpart rule).
std::size_t invalid_run(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    std::size_t len = (b0 & 0xE0) == 0xC0 && b0 >= 0xC2 ? 2
                      : (b0 & 0xF0) == 0xE0             ? 3
                      : (b0 >= 0xF0 && b0 <= 0xF4)      ? 4
                                                        : 1;
    // Starts at 1, so the caller moves on even after a stray byte. E2 82 41 gives 2, leaving 41 to
    // be decoded by itself.
    std::size_t k = 1;
    for (; k < len && i + k < s.size(); ++k) {
        unsigned char b = byte(i + k);
        unsigned char lo = 0x80, hi = 0xBF;
        // Only the second byte has a narrower range for some lead bytes: ED A0 stops at 1, since
        // it would begin a surrogate.
        if (k == 1) {
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        }
        if (b < lo || b > hi) break;
    }
    return k;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

struct Piece {
    std::size_t begin, end;
    bool space;
};

// The text cut into code points, each marked white space or not.
std::vector<Piece> code_points(std::string_view text) {
    std::vector<Piece> out;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        std::size_t len = decode(text, i, cp);
        if (len == 0) {
            // An invalid byte becomes a piece of its own that isn't white space, so trimming and
            // splitting keep it.
            len = 1;
            cp = 0xFFFD;
        }
        out.push_back({i, i + len, is_white_space(cp)});
        i += len;
    }
    return out;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp;
        std::size_t len = decode(bytes, i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp;
        std::size_t len = decode(bytes, i, cp);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            i += invalid_run(bytes, i);
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string_view trim_ascii_whitespace(std::string_view text) {
    const char* ws = " \t\n\r\f\v";
    auto first = text.find_first_not_of(ws);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(ws);
    // The result points into the caller's text and is valid only as long as that is.
    return text.substr(first, last - first + 1);
}

std::string trim_unicode_whitespace(std::string_view text) {
    auto points = code_points(text);
    std::size_t a = 0, b = points.size();
    while (a < b && points[a].space) ++a;
    while (b > a && points[b - 1].space) --b;
    // Empty or all-white text leaves no piece, and points[b - 1] must not be read when b is 0.
    if (a == b) return {};
    return std::string(text.substr(points[a].begin, points[b - 1].end - points[a].begin));
}

std::vector<std::string> split_unicode_whitespace(std::string_view text) {
    std::vector<std::string> words;
    // npos means no word is open, so runs of white space give no empty words.
    std::size_t start = std::string_view::npos;
    for (const Piece& p : code_points(text)) {
        if (p.space) {
            if (start != std::string_view::npos) words.emplace_back(text.substr(start, p.begin - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = p.begin;
        }
    }
    // A word that reaches the end of the text has no white space after it to close it.
    if (start != std::string_view::npos) words.emplace_back(text.substr(start));
    return words;
}

}  // namespace vorlane
