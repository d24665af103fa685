/*
 * Converts between UTF-8 and UTF-16 and formats numbers as UTF-16 text. Malformed input never
 * stops a conversion: the replacement character U+FFFD stands in for it, and invalidUtf8At is
 * there for callers that need to know. Both UTF-8 readers share decodeUtf8, so they agree on what
 * is well-formed. The number functions format in ASCII and widen each char to one unit.
 */
#include "common/text.h"

#include <cstdio>

namespace quernel {

namespace {

// The well-formed UTF-8 sequence at p[i]: its length, and its code point in cp; 0 for none (a
// stray byte, an overlong form, a surrogate, a value beyond U+10FFFF, or a sequence cut short).
std::size_t decodeUtf8(const unsigned char* p, std::size_t n, std::size_t i, char32_t& cp) {
    // Needs i < n. E2 82 AC gives length 3 and cp 2, then 0x82, then 0x20AC. On a return of 0, cp
    // may hold a partial value.
    const unsigned char b = p[i];
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    std::size_t len = 0;
    char32_t min = 0;
    if ((b & 0xE0) == 0xC0) {
        len = 2, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (n - i < len) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((p[i + k] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // min catches overlong forms: C0 80 decodes to 0, which is below 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

Text fromUtf8(std::string_view s) {
    Text out;
    // Always enough: sequences of one to three bytes give one unit, those of four bytes give two.
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            out.push_back(static_cast<char16_t>(p[i]));
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t len = decodeUtf8(p, n, i, cp);
        if (len == 0) {
            out.push_back(u'\uFFFD');
            // Moves on by one byte only, so that a valid character right after a bad byte is not
            // lost. E2 82 at the end of the input gives two U+FFFD.
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper and lower ten bits make the pair D83D DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::optional<std::size_t> invalidUtf8At(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    char32_t cp = 0;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = decodeUtf8(p, s.size(), i, cp);
        // The offset is that of the sequence's first byte, even when a later byte is the wrong
        // one.
        if (len == 0) return i;
        i += len;
    }
    return std::nullopt;
}

std::string toUtf8(TextView t) {
    std::string out;
    out.reserve(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        char32_t cp = t[i];
        // A high surrogate counts only with a low one right behind it: D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600. A surrogate on its own becomes U+FFFD below.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < t.size() && t[i + 1] >= 0xDC00 &&
            t[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (t[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

Text decText(std::int64_t value) {
    std::string s = std::to_string(value);
    return Text(s.begin(), s.end());
}

// Changes a to z only, so the length stays the same and other letters, accented ones included, are
// left as they are.
Text asciiUpper(Text s) {
    for (char16_t& c : s) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return s;
}

Text hexUpper(std::uint64_t value, int minDigits) {
    char buf[32];
    // The width is held to 0..16, and 16 digits fit any 64-bit value. 255 with minDigits 4 gives
    // 00FF; a longer value is not cut.
    std::snprintf(buf, sizeof buf, "%0*llX", minDigits < 0 ? 0 : (minDigits > 16 ? 16 : minDigits),
                  static_cast<unsigned long long>(value));
    std::string s(buf);
    return Text(s.begin(), s.end());
}

Text fixedText(double value, int decimals) {
    // The largest double has 309 digits before the point, so sign, point and 200 decimals just fit
    // with the terminator.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string s(buf);
    return Text(s.begin(), s.end());
}

// The result is a view into t's own characters and lives no longer than they do. Text of nothing
// but trimmable characters gives an empty view, since b stops at e.
TextView trimmed(TextView t) {
    std::size_t b = 0, e = t.size();
    while (b < e && isTrimmable(t[b]))
        ++b;
    while (e > b && isTrimmable(t[e - 1]))
        --e;
    return t.substr(b, e - b);
}

}  // namespace quernel
