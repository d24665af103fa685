// An MTEXT entity in its group pairs: the properties that placing it needs, read from them, and
// a new string or insertion point written into them. (Its string as plain text, without the
// formatting codes, is textconv/mtext_string.h's.)
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/point.h"
#include "common/text.h"
#include "dxf/dxf_text.h"
#include "dxf/entity.h"
#include "dxf/file.h"

namespace quernel::dxf {

// The AutoCAD attachment points of an MTEXT (group 71).
enum MTextAttachment : std::int32_t {
    MTextTopLeft = 1,
    MTextTopCenter,
    MTextTopRight,
    MTextMiddleLeft,
    MTextMiddleCenter,
    MTextMiddleRight,
    MTextBottomLeft,
    MTextBottomCenter,
    MTextBottomRight,
};

struct MTextProperties {
    Text contents;       // groups 3 then 1, joined, formatting codes included
    Point3 insertion{};  // 10/20/30
    double height = 0;   // 40, the nominal character height
    double width = 0;    // 41, the reference rectangle's width; 0 for no wrapping
    std::int32_t attachment = MTextTopLeft;  // 71, 1 to 9 (others read as top left)
    double rotation = 0;     // radians: group 50 or the 11/21 direction, whichever comes last
    double lineSpacing = 1;  // 44, the factor on the standard spacing of 5/3 of the height
};

// Whether the entity is an MTEXT (its DXF type name).
bool isMText(const Entity& e);

// An MTEXT's properties from its group pairs (from its "0 MTEXT" pair on), strings decoded with
// the drawing's codec. Values that are not usable numbers keep their
// defaults; nothing throws.
MTextProperties readMTextProperties(const std::vector<Group>& groups, TextCodec& codec);

// Puts a new string into an MTEXT's pairs (from its "0 MTEXT" pair on) where the old one stood:
// chunks of 250 characters as groups 3, the rest as group 1, as AutoCAD writes them.
void writeMTextContents(std::vector<Group>& groups, TextView contents, TextCodec& codec);

// Puts a new insertion point into an MTEXT's pairs (10/20/30).
void writeMTextInsertion(std::vector<Group>& groups, const Point3& p);

}  // namespace quernel::dxf
