// The simulated CAD's drawing: the entities of a DXF file's ENTITIES section, in file order, with
// the properties the automation model exposes parsed out, and every group pair of every entity
// kept as it was read, so that writing the drawing back changes only what was edited.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "cadlink/text_alignment.h"
#include "common/point.h"
#include "common/text.h"

namespace quernel::cadsim {

inline constexpr std::size_t kNoSource = static_cast<std::size_t>(-1);

// One group pair as it stands in the file: the code and the value line's bytes (no line end).
// `source` is the offset of its code line in the bytes it was read from (Drawing::source), so
// that a pair whose value is unchanged goes out with its exact spacing and line ends; kNoSource
// for a pair made by the program.
struct Group {
    int code = 0;
    std::string value;
    std::size_t source = kNoSource;
};

enum class EntityKind { Line, LwPolyline, Text, Other };

struct Entity {
    std::string type;  // DXF type name as in the file ("LINE", "LWPOLYLINE", "TEXT", ...)
    EntityKind kind = EntityKind::Other;
    std::int64_t objectId = 0;  // unique in the drawing, above 2^32 as on 64-bit AutoCAD
    std::string handle;         // group 5 (hex), empty when the file has none
    bool erased = false;
    bool paperSpace = false;  // group 67 = 1: not pickable from model space

    // LINE: start and end point (10/20/30, 11/21/31).
    Point3 start{}, end{};
    // LWPOLYLINE: vertices (10/20), closed flag (70 bit 1), elevation (38).
    std::vector<std::array<double, 2>> vertices;
    bool closed = false;
    double elevation = 0;
    // TEXT: string (1), height (40), rotation in degrees (50), layer (8), first alignment point
    // (10/20/30), second alignment point (11/21/31; present or not), horizontal (72) and
    // vertical (73) justification.
    Text text;
    double height = 0;
    double rotation = 0;
    int horizontal = 0;
    int vertical = 0;
    Point3 insertion{};
    Point3 alignmentPoint{};
    bool hasAlignmentPoint = false;
    Text layer;
    // Other entities: their geometry as polylines, for the viewer ("thin lines").
    std::vector<std::vector<std::array<double, 2>>> outline;

    // The group pairs as read (for a copy: its template's, with the new handle), from the
    // "0 TYPE" pair on. Fields above that were changed are written back into these pairs.
    std::vector<Group> groups;
    bool modified = false;  // a field was changed since reading
    // The entity's bytes in Drawing::source, written as they are while it is not modified;
    // kNoSource for copies and entities made by the program.
    std::size_t rawBegin = kNoSource, rawEnd = kNoSource;

    // AutoCAD's Alignment value (0-14) from the 72/73 groups.
    std::int32_t alignment() const;
};

// The file-level facts the reader found and the writer needs.
struct DrawingHeader {
    std::string acadVersion;       // $ACADVER, e.g. "AC1009", "AC1032"; empty when absent
    std::string codePage;          // $DWGCODEPAGE, e.g. "ANSI_932"; empty when absent
    bool utf8 = false;             // AC1021 and later store strings as UTF-8
    std::string lineEnd = "\r\n";  // the line end the file used
    bool byteOrderMark = false;    // the file began with a UTF-8 byte order mark
    bool paddedCodes = false;      // group codes right-aligned in three columns ("  0", " 10")
    std::uint64_t handleSeed = 0;  // $HANDSEED as read; 0 when absent
};

class Drawing {
  public:
    DrawingHeader header;
    Text fileName;  // full path of the file it was read from, as the document's FullName
    // The bytes the drawing was read from (shared by copies of the Drawing); null for a
    // drawing made in code.
    std::shared_ptr<const std::string> source;

    // Everything of the file before the ENTITIES section's entities, the entities, and
    // everything after them, as group pairs.
    std::vector<Group> before;
    std::vector<Entity> entities;  // file order; copies are appended
    std::vector<Group> after;
    // Whatever follows the EOF marker, kept as it was: harmless to the programs that read the
    // file, and not ours to drop.
    std::string trailer;

    // Null when unknown; an erased entity is still found (its `erased` tells).
    Entity* findById(std::int64_t id);
    // Appends a copy of the entity (a live one) with a new object id and, when the drawing
    // numbers its entities, a new handle; returns it. The reference is valid until the next
    // change of `entities`. Throws std::invalid_argument for an unknown or erased id.
    Entity& copyEntity(std::int64_t id);
    // Next free handle as the file would number it ($HANDSEED), raised by copies; empty when
    // the drawing's entities have no handles.
    std::string takeHandle();
    // The handle the next copy would get, as a number: what $HANDSEED must be at least when
    // the drawing is written. 0 when the drawing has no handles.
    std::uint64_t nextHandle() const { return handles_ ? nextHandle_ : 0; }
    bool hasHandles() const { return handles_; }
    // After entities were replaced, reordered or added in code; also called by the reader.
    void reindex();

    static constexpr std::int64_t kFirstObjectId = (std::int64_t{1} << 32) + 0x1000;

  private:
    std::unordered_map<std::int64_t, std::size_t> byId_;
    std::uint64_t nextHandle_ = 0;
    std::int64_t nextId_ = kFirstObjectId;
    bool handles_ = false;
    friend class DxfReader;
};

}  // namespace quernel::cadsim
