// The group pairs of a DXF file as the reader, the decoding of an entity and the writer all see
// them: one lexer, and one reading of the numbers in them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dxf/file.h"

namespace quernel::dxf {

// Without blanks and tabs at either end. Inline: every number of a drawing passes through it,
// and nearly none has any.
inline std::string_view trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}
// A value as it may appear in a message: short, and with no bytes that would garble a log.
std::string shown(std::string_view s);
[[noreturn]] void fail(std::size_t line, const std::string& what);

// A handle (hexadecimal, either case, blanks around); nothing for anything else.
std::optional<std::uint64_t> parseHex(std::string_view s);
// A handle as files write them: upper-case hexadecimal without leading zeros.
std::string formatHandle(std::uint64_t v);
// A number the way DXF writes them: optional blanks around, optional sign, '.' as separator.
std::optional<double> parseDouble(std::string_view s, std::errc* error = nullptr);
std::optional<std::int64_t> parseInt(std::string_view s);
// Shortest decimal text that reads back as the same double.
std::string formatDouble(double v);

// Powers of ten that a double holds exactly.
inline constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A plain decimal ("-12.3456", "7", "0.5"): nearly every number of a drawing. Its digits as an
// integer and that integer divided by an exact power of ten is one correctly rounded division,
// the same double std::from_chars gives, while both are exact. Anything else (an exponent, more
// digits, "inf", blanks) is left to std::from_chars. Inline, as plainInt: every number of an
// entity's fields is read through them.
inline bool plainDecimal(std::string_view s, double& out) {
    // Nineteen characters at most: the digits fit the integer with no check on the way, and
    // the fraction's power of ten is exact.
    if (s.empty() || s.size() > 19) return false;
    const char* p = s.data();
    const char* const end = p + s.size();
    const bool negative = *p == '-';
    p += negative ? 1 : 0;
    std::uint64_t digits = 0;
    unsigned d = 0;
    const char* const first = p;
    while (p < end && (d = static_cast<unsigned>(*p - '0')) < 10)
        digits = digits * 10 + d, ++p;
    if (p == first) return false;
    std::ptrdiff_t fraction = 0;
    if (p < end && *p == '.') {
        const char* const point = ++p;
        while (p < end && (d = static_cast<unsigned>(*p - '0')) < 10)
            digits = digits * 10 + d, ++p;
        fraction = p - point;
    }
    if (p != end || digits > (std::uint64_t{1} << 53)) return false;
    const double v = static_cast<double>(digits) / kExactPowersOfTen[fraction];
    out = negative ? -v : v;
    return true;
}

// Up to nine digits, after blanks and an optional sign: an integer that parseInt reads and an
// int32 holds.
inline bool plainInt(std::string_view s, std::int32_t& out) {
    const char* p = s.data();
    const char* const end = p + s.size();
    while (p < end && *p == ' ')
        ++p;
    if (p == end) return false;
    const bool negative = *p == '-';
    p += negative || *p == '+' ? 1 : 0;
    if (end - p < 1 || end - p > 9) return false;
    std::int32_t v = 0;
    for (; p < end; ++p) {
        const unsigned d = static_cast<unsigned>(static_cast<unsigned char>(*p) - '0');
        if (d > 9) return false;
        v = v * 10 + static_cast<std::int32_t>(d);
    }
    out = negative ? -v : v;
    return true;
}

// The group codes a file may hold.
inline constexpr int kMinCode = -5;
inline constexpr int kMaxCode = 1071;

// One group pair as the lexer finds it. The value is valid until the lexer's next pair.
struct Pair {
    int code = 0;
    std::string_view value;
    std::uint64_t offset = 0;  // start of the code line in the source
    std::size_t line = 0;      // number of the code line, from 1 (0: not counted)
};

// Pairs front to back, from bytes held whole or from a source read in chunks.
class Lexer {
  public:
    // `bytes` start at offset `base` of the source.
    Lexer(std::string_view bytes, std::uint64_t base, std::size_t firstLine = 0);
    Lexer(const Source& source, std::uint64_t start);

    // False at the end of the bytes; throws Error for a pair that is not one. Inline: it runs
    // for every pair of every drawing, twice for an entity that is decoded.
    bool next(Pair& p) { return nextPlain(p) || nextGeneral(p); }

    std::uint64_t pos() const { return base_ + pos_; }
    std::size_t line() const { return line_; }

  private:
    bool nextPlain(Pair& p);
    bool nextGeneral(Pair& p);
    bool readLine(std::string_view& out);
    bool refill();

    const Source* source_ = nullptr;
    std::string_view s_;
    std::uint64_t base_ = 0;  // source offset of s_[0]
    std::size_t pos_ = 0;
    std::size_t line_ = 0;
};

// The whole pair as nearly every file writes it, within the bytes at hand: blanks, an optional
// minus and up to four digits, the line end, then the value line. False, with nothing read,
// for anything else, which the general path reads (and refuses with its message).
inline bool Lexer::nextPlain(Pair& p) {
    const char* const begin = s_.data();
    const char* const end = begin + s_.size();
    const char* c = begin + pos_;
    // The code line is read with no check of where the bytes end: from the first non-blank, a
    // minus, four digits and a line end take at most seven bytes.
    constexpr std::ptrdiff_t kLongestCode = 7;
    if (end - c <= kLongestCode) return false;
    while (*c == ' ') {
        if (end - ++c <= kLongestCode) return false;
    }
    const bool negative = *c == '-';
    c += negative ? 1 : 0;
    auto digit = [](char ch) {
        return static_cast<unsigned>(static_cast<unsigned char>(ch) - '0');
    };
    const unsigned first = digit(*c++);
    if (first > 9) return false;
    int code = static_cast<int>(first);
    for (int more = 0; more < 3 && digit(*c) <= 9; ++more, ++c)
        code = code * 10 + static_cast<int>(digit(*c));
    if (digit(*c) <= 9) return false;  // a fifth digit
    if (*c == '\r') ++c;
    if (*c != '\n') return false;
    if (negative) code = -code;
    if (code < kMinCode || code > kMaxCode) return false;
    const char* const value = c + 1;
    const char* nl = nullptr;
    // Nearly every value is short: its line end is looked for among the next sixteen bytes at
    // once before the rest are searched.
#if defined(__SSE2__)
    if (end - value >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value));
        const unsigned ends =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
        if (ends != 0) nl = value + std::countr_zero(ends);
    }
#endif
    if (nl == nullptr && value < end) {
        nl = static_cast<const char*>(std::memchr(value, '\n', end - value));
    }
    if (nl == nullptr) return false;
    p.offset = base_ + pos_;
    p.code = code;
    p.value = std::string_view(value, static_cast<std::size_t>(nl - value));
    if (nl > value && nl[-1] == '\r') p.value.remove_suffix(1);
    p.line = line_ + 1;
    line_ += 2;
    pos_ = static_cast<std::size_t>(nl + 1 - begin);
    return true;
}

}  // namespace quernel::dxf
