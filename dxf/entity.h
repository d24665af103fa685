// An entity of a DXF file with its properties decoded from its group pairs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/point.h"
#include "common/text.h"
#include "dxf/entity_kinds.h"
#include "dxf/file.h"

namespace quernel::dxf {

struct Entity {
    std::string type;  // DXF type name as in the file ("LINE", "LWPOLYLINE", "TEXT", ...)
    EntityKind kind = EntityKind::Other;
    bool paperSpace = false;  // group 67 = 1: not pickable from model space
    std::string handle;       // group 5 (hex), empty when the file has none

    // LINE: start and end point (10/20/30, 11/21/31).
    Point3 start{}, end{};
    // LWPOLYLINE: vertices (10/20), closed flag (70 bit 1), elevation (38). POLYLINE: the same
    // from its VERTEX sub-entities (10/20; spline frame points and polyface faces left out), its
    // flags (70) and its elevation (the z of its dummy point, 30).
    std::vector<std::array<double, 2>> vertices;
    bool closed = false;
    double elevation = 0;
    std::int32_t polylineFlags = 0;
    // The extrusion direction (210/220/230) of the kinds whose points lie in their object
    // coordinate system (LWPOLYLINE, POLYLINE, TEXT); +Z when absent. As read: not normalised.
    Point3 extrusion{0, 0, 1};
    // TEXT: string (1), height (40), rotation in degrees (50), layer (8), first alignment point
    // (10/20/30), second alignment point (11/21/31; present or not), horizontal (72) and
    // vertical (73) justification; the width factor (41) as read, 1 when absent or unusable,
    // for drawing the text (not written back).
    Text text;
    double height = 0;
    double rotation = 0;
    double widthFactor = 1;
    int horizontal = 0;
    int vertical = 0;
    bool hasAlignmentPoint = false;
    Point3 insertion{};
    Point3 alignmentPoint{};
    Text layer;
    // Entities kept by their outline (an MTEXT too): their geometry as polylines, for drawing
    // and window picking ("thin lines").
    std::vector<std::vector<std::array<double, 2>>> outline;

    // The pairs to write the entity from, from the "0 TYPE" pair on; fields above that were
    // changed are written back into them. Empty for an entity read from a file: its pairs are
    // its bytes in the source. A copy holds its template's, with the new handle.
    std::vector<Group> groups;
    // The entity's bytes in the file's source, written as they are while it is not modified;
    // kNoSource for copies and entities made in code.
    std::size_t rawBegin = kNoSource, rawEnd = kNoSource;
};

}  // namespace quernel::dxf
