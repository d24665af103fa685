#include "sim_fixture.h"

#include <cstdio>
#include <utility>

namespace quernel::cadsim::test {

using dxf::EntityKind;
using dxf::Group;

namespace {

Entity entity(std::string type, EntityKind kind) {
    Entity e;
    e.type = std::move(type);
    e.kind = kind;
    e.groups.push_back(Group{0, e.type});
    return e;
}

}  // namespace

Entity line(double x0, double y0, double x1, double y1, double z) {
    Entity e = entity("LINE", EntityKind::Line);
    e.start = {x0, y0, z};
    e.end = {x1, y1, z};
    return e;
}

Entity polyline(std::vector<std::array<double, 2>> vertices, bool closed) {
    Entity e = entity("LWPOLYLINE", EntityKind::LwPolyline);
    e.vertices = std::move(vertices);
    e.closed = closed;
    return e;
}

Entity text(Text s, Point3 insertion, int h, int v, const Point3* alignmentPoint) {
    Entity e = entity("TEXT", EntityKind::Text);
    e.text = std::move(s);
    e.insertion = insertion;
    e.horizontal = h;
    e.vertical = v;
    e.height = 2.5;
    if (alignmentPoint != nullptr) {
        e.alignmentPoint = *alignmentPoint;
        e.hasAlignmentPoint = true;
    }
    return e;
}

Entity other(std::string type, std::vector<std::array<double, 2>> outline) {
    Entity e = entity(std::move(type), EntityKind::Other);
    if (!outline.empty()) e.outline.push_back(std::move(outline));
    return e;
}

Drawing makeDrawing(std::vector<Entity> entities, Text fileName) {
    Drawing d;
    d.fileName = std::move(fileName);
    std::int64_t id = Drawing::kFirstObjectId;
    unsigned handle = 0x100;
    for (Entity& e : entities) {
        e.objectId = id++;
        char buf[16];
        std::snprintf(buf, sizeof buf, "%X", handle++);
        e.handle = buf;
        e.groups.insert(e.groups.begin() + 1, Group{5, e.handle});
    }
    for (Entity& e : entities)
        d.add(std::move(e));
    return d;
}

}  // namespace quernel::cadsim::test
