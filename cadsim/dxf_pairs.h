// The group pairs of a DXF file as the reader, the drawing's decoding of an entity and the
// writer all see them: one lexer and one reading of an entity's fields, so that an entity
// decoded when it is asked for has exactly the values the reader checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cadsim/drawing.h"

namespace quernel::cadsim::dxf {

std::string_view trim(std::string_view s);
// A value as it may appear in a message: short, and with no bytes that would garble a log.
std::string shown(std::string_view s);
[[noreturn]] void fail(std::size_t line, const std::string& what);

std::optional<std::uint64_t> parseHex(std::string_view s);
// A number the way DXF writes them: optional blanks around, optional sign, '.' as separator.
std::optional<double> parseDouble(std::string_view s, std::errc* error = nullptr);
std::optional<std::int64_t> parseInt(std::string_view s);
// Shortest decimal text that reads back as the same double.
std::string formatDouble(double v);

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

    // False at the end of the bytes; throws DxfError for a pair that is not one.
    bool next(Pair& p);

    std::uint64_t pos() const { return base_ + pos_; }
    std::size_t line() const { return line_; }

  private:
    bool nextPlain(Pair& p);
    bool readLine(std::string_view& out);
    bool refill();

    const DrawingSource* source_ = nullptr;
    std::string_view s_;
    std::uint64_t base_ = 0;  // source offset of s_[0]
    std::size_t pos_ = 0;
    std::size_t line_ = 0;
};

// Reads the fields of one entity from its pairs. `codec` null: strings (text, layer) are left
// undecoded, as the reader does when it only checks the numbers.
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

EntityKind kindOf(std::string_view type);

// Decodes an entity from its bytes (its "0 TYPE" pair up to the next entity), which start at
// `offset` of the source; the outline only when asked for.
void decodeEntity(std::string_view bytes, std::uint64_t offset, DxfTextCodec& codec, Entity& e,
                  bool outline);
// The pairs of those bytes, each with its offset.
std::vector<Group> lexGroups(std::string_view bytes, std::uint64_t offset);

}  // namespace quernel::cadsim::dxf
