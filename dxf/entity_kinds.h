// The registry of entity kinds: every DXF entity type the program knows by name, with the kind it
// models it as, the name AutoCAD gives its object, whether sub-entities follow it and the outline
// it is drawn by. Each layer that treats kinds differently keeps one entry per kind, and the
// compiler tells a layer that lacks one (a static_assert, or a switch over EntityKind):
//
// - DXF decoding, checking and writing back: a struct in dxf/entity_fields.cpp, on its list
//   `KindFieldsList`;
// - the simulated CAD's automation object: a class in cadsim/sim_cad.cpp and its case in
//   `entityObject`; window picking's points in cadsim/sim_picker.cpp;
// - the drawing window: the case in `DrawingScene::compute` (cadsim/viewer/drawing_scene.cpp).
//
// A new kind is a value of EntityKind, its type's row below set to it, and one entry in each of
// those places.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quernel::dxf {

// How the program models an entity. Polyline: the old-style POLYLINE with its VERTEX list (only
// a 2D one is read as borders). Other: kept as its pairs, and drawn and picked by its outline.
enum class EntityKind : std::uint8_t { Line, LwPolyline, Text, MText, Polyline, Other };

inline constexpr std::size_t kEntityKindCount = static_cast<std::size_t>(EntityKind::Other) + 1;

// How an entity kept by its outline is drawn and picked, from its pairs.
enum class OutlineShape : std::uint8_t {
    None,           // not at all
    Circle,         // centre 10/20, radius 40
    Arc,            // the same, from angle 50 to angle 51
    Dot,            // its point 10/20
    Vertices,       // its VERTEX sub-entities' points, closed by bit 1 of its flags (70)
    ControlPoints,  // its points 10/20
    BowTie,         // corners 10/20 to 13/23, the fourth drawn before the third
    Corners,        // corners 10/20 to 13/23, in order
};

struct EntityType {
    std::string_view dxfName;        // the type as the entity's "0" pair names it: "LINE"
    std::u16string_view objectName;  // the class of its object as AutoCAD names it: "AcDbLine"
    EntityKind kind = EntityKind::Other;
    // Sub-entities (VERTEX, ATTRIB) up to a SEQEND may follow it, and belong to it.
    bool subEntities = false;
    OutlineShape outline = OutlineShape::None;  // for a kind kept by its outline
};

// Every modelled kind first, by its own type, in the order of EntityKind; then the types kept by
// their outline.
inline constexpr EntityType kEntityTypes[] = {
    {"LINE", u"AcDbLine", EntityKind::Line},
    {"LWPOLYLINE", u"AcDbPolyline", EntityKind::LwPolyline},
    {"TEXT", u"AcDbText", EntityKind::Text},
    {"MTEXT", u"AcDbMText", EntityKind::MText, false, OutlineShape::Dot},
    {"POLYLINE", u"AcDb2dPolyline", EntityKind::Polyline, true, OutlineShape::Vertices},
    {"SPLINE", u"AcDbSpline", EntityKind::Other, false, OutlineShape::ControlPoints},
    {"XLINE", u"AcDbXline"},
    {"MLINE", u"AcDbMline"},
    {"RAY", u"AcDbRay"},
    {"CIRCLE", u"AcDbCircle", EntityKind::Other, false, OutlineShape::Circle},
    {"ARC", u"AcDbArc", EntityKind::Other, false, OutlineShape::Arc},
    {"ELLIPSE", u"AcDbEllipse"},
    {"POINT", u"AcDbPoint"},
    {"INSERT", u"AcDbBlockReference", EntityKind::Other, true, OutlineShape::Dot},
    {"ATTDEF", u"AcDbAttributeDefinition"},
    {"ATTRIB", u"AcDbAttribute"},
    {"SOLID", u"AcDbSolid", EntityKind::Other, false, OutlineShape::BowTie},
    {"TRACE", u"AcDbTrace", EntityKind::Other, false, OutlineShape::BowTie},
    {"3DFACE", u"AcDbFace", EntityKind::Other, false, OutlineShape::Corners},
    {"3DSOLID", u"AcDb3dSolid"},
    {"BODY", u"AcDbBody"},
    {"REGION", u"AcDbRegion"},
    {"HATCH", u"AcDbHatch"},
    {"DIMENSION", u"AcDbDimension"},
    {"LEADER", u"AcDbLeader"},
    {"MULTILEADER", u"AcDbMLeader"},
    {"TOLERANCE", u"AcDbFcf"},
    {"ACAD_TABLE", u"AcDbTable"},
    {"IMAGE", u"AcDbRasterImage"},
    {"WIPEOUT", u"AcDbWipeout"},
    {"VIEWPORT", u"AcDbViewport"},
    {"SHAPE", u"AcDbShape"},
    {"OLE2FRAME", u"AcDbOle2Frame"},
};

// The type of the name as a file writes it (upper case); null for a type not in the registry.
const EntityType* findType(std::string_view dxfName);

// The kind of the type name; Other for one not in the registry.
EntityKind kindOf(std::string_view dxfName);

// The own type of a modelled kind (not Other).
constexpr const EntityType& typeOf(EntityKind kind) {
    return kEntityTypes[static_cast<std::size_t>(kind)];
}

namespace detail {
constexpr bool modelledKindsFirst() {
    for (std::size_t k = 0; k + 1 < kEntityKindCount; ++k) {
        if (kEntityTypes[k].kind != static_cast<EntityKind>(k)) return false;
    }
    return true;
}
}  // namespace detail
static_assert(detail::modelledKindsFirst(), "each modelled kind's own type, in the kinds' order");

}  // namespace quernel::dxf
