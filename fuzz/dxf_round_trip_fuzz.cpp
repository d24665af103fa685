// The DXF reader and writer: a file the reader takes goes out byte for byte when nothing was
// edited; with every entity edited, the written file reads back with the same fields; a new
// string in every text reads back as it was set, whatever the drawing's code page, and goes out
// the same whether it was set alone or with the whole text.
#include <string_view>

#include "cadsim/drawing.h"
#include "fuzz/fuzz_check.h"

using namespace quernel;
using namespace quernel::cadsim;
using quernel::dxf::EntityKind;

namespace {

bool sameFields(const Entity& a, const Entity& b) {
    if (a.type != b.type || a.kind != b.kind || a.layer != b.layer) return false;
    switch (a.kind) {
        case EntityKind::Line:
            return a.start == b.start && a.end == b.end;
        case EntityKind::LwPolyline:
            return a.vertices == b.vertices && a.closed == b.closed && a.elevation == b.elevation;
        case EntityKind::Text:
            return a.text == b.text && a.height == b.height && a.rotation == b.rotation &&
                   a.horizontal == b.horizontal && a.vertical == b.vertical &&
                   a.insertion == b.insertion &&
                   (!a.hasAlignmentPoint || a.alignmentPoint == b.alignmentPoint);
        case EntityKind::Polyline:
            return a.vertices == b.vertices && a.closed == b.closed &&
                   a.polylineFlags == b.polylineFlags && a.extrusion == b.extrusion;
        case EntityKind::MText:
        case EntityKind::Other:
            return true;
    }
    return false;
}

void checkSameEntities(const Drawing& a, const Drawing& b) {
    FUZZ_CHECK(a.size() == b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        FUZZ_CHECK(sameFields(a.entity(i), b.entity(i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Drawing d;
    try {
        d = readDxfBytes(bytes, u"fuzz.dxf");
    } catch (const dxf::Error&) {
        return 0;
    }
    FUZZ_CHECK(writeDxfBytes(d) == bytes);

    // Characters that some code page carries only one way, escapes and carets.
    static const Text kAdded = u"¥‾₩\\U+0041\\^J^表ソ한\u0300";
    // A text given only a new string goes out as an edit of the whole text writes it.
    Drawing set = d, edited = d;
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (d.kind(i) != EntityKind::Text) continue;
        set.setText(i, d.view(i).text + kAdded);
        edited.edit(i).text += kAdded;
    }
    FUZZ_CHECK(writeDxfBytes(set) == writeDxfBytes(edited));

    for (std::size_t i = 0; i < d.size(); ++i)
        d.edit(i);
    checkSameEntities(d, readDxfBytes(writeDxfBytes(d), u"edited.dxf"));

    for (std::size_t i = 0; i < d.size(); ++i) {
        if (d.kind(i) == EntityKind::Text) d.edit(i).text += kAdded;
    }
    checkSameEntities(d, readDxfBytes(writeDxfBytes(d), u"retyped.dxf"));
    return 0;
}
