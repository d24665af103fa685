// The simulated CAD's drawing: the entities of a DXF file's ENTITIES section, in file order, with
// the properties the automation model exposes parsed out, and every group pair of every entity
// kept as it was read, so that writing the drawing back changes only what was edited.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/text.h"
#include "table/model.h"

namespace quernel::cadsim {

// One group pair as it stands in the file: the code and the value line's bytes (no line end).
struct Group {
    int code = 0;
    std::string value;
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

    // AutoCAD's Alignment value (0-14) from the 72/73 groups.
    std::int32_t alignment() const;
};

// The file-level facts the reader found and the writer needs.
struct DrawingHeader {
    std::string acadVersion;       // $ACADVER, e.g. "AC1009", "AC1032"; empty when absent
    std::string codePage;          // $DWGCODEPAGE, e.g. "ANSI_932"; empty when absent
    bool utf8 = false;             // AC1021 and later store strings as UTF-8
    std::string lineEnd = "\r\n";  // the line end the file used
};

class Drawing {
  public:
    DrawingHeader header;
    Text fileName;  // full path of the file it was read from, as the document's FullName

    // Everything of the file before the ENTITIES section's entities, the entities, and
    // everything after them, as group pairs.
    std::vector<Group> before;
    std::vector<Entity> entities;  // file order; copies are appended
    std::vector<Group> after;

    Entity* findById(std::int64_t id);  // null when unknown
    // Appends a copy of the entity with a new object id and handle; returns it.
    Entity& copyEntity(std::int64_t id);
    // Next free handle as the file would number it ($HANDSEED), raised by copies.
    std::string takeHandle();
    void reindex();  // after entities were replaced or reordered

    static constexpr std::int64_t kFirstObjectId = (std::int64_t{1} << 32) + 0x1000;

  private:
    std::unordered_map<std::int64_t, std::size_t> byId_;
    std::uint64_t nextHandle_ = 0;
    std::int64_t nextId_ = kFirstObjectId;
    friend class DxfReader;
};

}  // namespace quernel::cadsim
