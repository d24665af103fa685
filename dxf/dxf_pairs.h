// The group pairs of a DXF file as the reader, the drawing's decoding of an entity and the
// writer all see them: one lexer and one reading of an entity's fields, so that an entity
// decoded when it is asked for has exactly the values the reader checked.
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

#include "cadsim/drawing.h"

namespace quernel::cadsim::dxf {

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

std::optional<std::uint64_t> parseHex(std::string_view s);
// A number the way DXF writes them: optional blanks around, optional sign, '.' as separator.
std::optional<double> parseDouble(std::string_view s, std::errc* error = nullptr);
std::optional<std::int64_t> parseInt(std::string_view s);
// Shortest decimal text that reads back as the same double.
std::string formatDouble(double v);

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
    Lexer(const DrawingSource& source, std::uint64_t start);

    // False at the end of the bytes; throws DxfError for a pair that is not one. Inline: it runs
    // for every pair of every drawing, twice for an entity that is decoded.
    bool next(Pair& p) { return nextPlain(p) || nextGeneral(p); }

    std::uint64_t pos() const { return base_ + pos_; }
    std::size_t line() const { return line_; }

  private:
    bool nextPlain(Pair& p);
    bool nextGeneral(Pair& p);
    bool readLine(std::string_view& out);
    bool refill();

    const DrawingSource* source_ = nullptr;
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

// Reads the fields of one entity from its pairs. `codec` null: strings (text, layer) are left
// undecoded, for what needs only where the entity lies (Drawing::shape). Which fields hold
// numbers, and what refuses them, is also FieldCheck's, which a test holds to the same answers.
class EntityFields {
  public:
    explicit EntityFields(DxfTextCodec* codec) : codec_(codec) {}

    // A fresh entity of the kind, from its "0 TYPE" pair.
    void begin(Entity& e, EntityKind kind, std::string_view type);
    // A pair of the main entity. Throws DxfError for a number of a modelled field that is not
    // one, as the reader must.
    void field(Entity& e, const Pair& p);
    // The "0 VERTEX", "0 ATTRIB" or "0 SEQEND" pair of a sub-entity, and a pair of it.
    void subEntity(std::string_view type);
    void subField(const Pair& p);
    // The outline of an entity that is kept but not modelled, from what its pairs said.
    void finishOutline(Entity& e);

  private:
    void outlineField(const Entity& e, const Pair& p);
    void flushVertex();

    struct Outline {
        double x = 0, y = 0, r = 0, a0 = 0, a1 = 360;
        std::array<std::array<double, 2>, 4> corners{};
        int cornerMask = 0;
        bool hasCenter = false, hasRadius = false, closed = false, bad = false;
        std::vector<std::array<double, 2>> points;
        // The vertex of an old-style polyline being read.
        bool inVertex = false, vertexHasPoint = false;
        std::int64_t vertexFlags = 0;
        std::array<double, 2> vertex{};
    };

    DxfTextCodec* codec_;
    Outline o_;
};

// What EntityFields::field refuses of an entity's pairs, refused with the same message, for the
// reader's pass that keeps no values: a number that is plainly one is taken as it stands, and
// only anything else is converted to tell whether, and why, it is refused. Keeps what that pass
// needs of the entity: whether it lies in paper space.
class FieldCheck {
  public:
    void begin(EntityKind kind) {
        kind_ = kind;
        vertex_ = false;
        paperSpace_ = false;
    }
    // A pair of the main entity. Inline: every pair of a drawing passes, and most have a code
    // outside the few it checks (10 to 73).
    void field(const Pair& p) {
        if (p.code >= 10 && p.code <= 73) numberField(p);
    }
    EntityKind kind() const { return kind_; }
    bool paperSpace() const { return paperSpace_; }

  private:
    void numberField(const Pair& p);

    EntityKind kind_ = EntityKind::Other;
    bool vertex_ = false;  // a polyline vertex began: its y is one of its fields
    bool paperSpace_ = false;
};

EntityKind kindOf(std::string_view type);

// Decodes an entity from its bytes (its "0 TYPE" pair up to the next entity), which start at
// `offset` of the source; the outline only when asked for. Without a codec its strings (text,
// layer) stay empty: where it lies is all that is decoded.
void decodeEntity(std::string_view bytes, std::uint64_t offset, DxfTextCodec* codec, Entity& e,
                  bool outline);
// The pairs of those bytes, each with its offset.
std::vector<Group> lexGroups(std::string_view bytes, std::uint64_t offset);

}  // namespace quernel::cadsim::dxf
