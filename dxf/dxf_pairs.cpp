/*
 * Splits the bytes of a DXF drawing into group pairs and converts the numbers in them to and from
 * text. Lexer::next comes here for what its inline fast path declines, including a pair cut by the
 * edge of the window. nextGeneral then takes two lines through readLine, which calls refill when
 * no line end is at hand. A malformed pair ends in fail, while the parse functions answer bad text
 * with nothing.
 */
#include "dxf/dxf_pairs.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace quernel::dxf {

namespace {

// How much of a source the lexer reads at a time.
constexpr std::size_t kChunk = std::size_t{1} << 20;

}  // namespace

// The limit counts bytes of s, not of the result: an unprintable or non-ASCII byte becomes four
// characters, so a line feed shows as \x0A.
std::string shown(std::string_view s) {
    constexpr std::size_t kMax = 40;
    std::string r;
    for (std::size_t i = 0; i < s.size() && i < kMax; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7F) {
            r.push_back(static_cast<char>(c));
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            r += buf;
        }
    }
    if (s.size() > kMax) r += "...";
    return r;
}

// messageInJapanese strips this prefix and matches the rest against its table, so a reworded
// message is shown in English.
void fail(std::size_t line, const std::string& what) {
    throw Error("line " + std::to_string(line) + ": " + what);
}

std::optional<std::uint64_t> parseHex(std::string_view s) {
    s = trim(s);
    // Sixteen digits fill 64 bits, so the shift below never pushes one out.
    if (s.empty() || s.size() > 16) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : s) {
        unsigned d = static_cast<unsigned>(c - '0');
        if (d > 9) {
            d = static_cast<unsigned>((c | 0x20) - 'a');  // either case
            if (d > 5) return std::nullopt;
            d += 10;
        }
        v = v << 4 | d;
    }
    return v;
}

std::string formatHandle(std::uint64_t v) {
    char buf[20];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, 16);
    std::string s(buf, p);
    for (char& c : s) {
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

std::optional<double> parseDouble(std::string_view s, std::errc* error) {
    double v = 0;
    if (plainDecimal(s, v)) {
        if (error) *error = std::errc{};
        return v;
    }
    s = trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (plainDecimal(s, v)) {
        if (error) *error = std::errc{};
        return v;
    }
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // "1e999" gives result_out_of_range here, but "12x" returns nothing with no error code set, as
    // only the end check refuses it.
    if (error) *error = ec;
    if (s.empty() || ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<std::int64_t> parseInt(std::string_view s) {
    std::int32_t plain = 0;
    if (plainInt(s, plain)) return plain;
    s = trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Stopping short of the end, as "3.0" does at the point, is refused rather than cut to 3.
    if (s.empty() || ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::string formatDouble(double v) {
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, p);
}

// ---- Lexer -----------------------------------------------------------------------------------

Lexer::Lexer(std::string_view bytes, std::uint64_t base, std::size_t firstLine)
    : s_(bytes), base_(base), line_(firstLine) {}

// Only a pointer is kept, so the source must outlive the lexer.
Lexer::Lexer(const Source& source, std::uint64_t start) : source_(&source), base_(start) {
    s_ = source.read(start, kChunk);
}

bool Lexer::nextGeneral(Pair& p) {
    p.offset = pos();
    std::string_view codeLine;
    if (!readLine(codeLine)) return false;
    p.line = line_;
    const std::string_view t = trim(codeLine);
    int code = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), code);
    if (t.empty() || ec != std::errc{} || ptr != t.data() + t.size()) {
        fail(line_, "group code expected, found '" + shown(codeLine) + "'");
    }
    if (code < kMinCode || code > kMaxCode) {
        fail(line_, "invalid group code " + std::string(t));
    }
    p.code = code;
    // This may move the window, so codeLine is not to be used after it.
    if (!readLine(p.value)) {
        // A failed readLine does not count a line, hence the one added for the missing value.
        fail(line_ + 1,
             "value of group code " + std::to_string(code) + " expected, found end of file");
    }
    return true;
}

bool Lexer::readLine(std::string_view& out) {
    const void* nl = nullptr;
    while (true) {
        if (pos_ < s_.size()) nl = std::memchr(s_.data() + pos_, '\n', s_.size() - pos_);
        // After a refill the search starts over at the line's first byte, where the new window
        // begins.
        if (nl != nullptr || !refill()) break;
    }
    // A last line without a line end still counts as one.
    if (pos_ >= s_.size()) return false;
    const std::size_t end =
        nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - s_.data()) : s_.size();
    out = s_.substr(pos_, end - pos_);
    if (!out.empty() && out.back() == '\r') out.remove_suffix(1);
    pos_ = nl ? end + 1 : end;
    ++line_;
    return true;
}

// Moves the window on to what is not read yet, at least twice as much of it as before (a line
// longer than a chunk); false when the source has no more.
bool Lexer::refill() {
    if (source_ == nullptr) return false;
    const std::uint64_t at = pos();
    if (at >= source_->size()) return false;
    const std::size_t left = s_.size() - pos_;
    if (at + left >= source_->size()) return false;
    // The unread tail is read again together with new bytes: with 1 MiB left, up to 2 MiB and one
    // byte are asked for.
    s_ = source_->read(at, std::max(kChunk, 2 * left + 1));
    base_ = at;
    pos_ = 0;
    return true;
}

}  // namespace quernel::dxf
