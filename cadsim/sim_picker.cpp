#include "cadsim/sim_picker.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/clip.h"
#include "common/ocs.h"

namespace quernel::cadsim {

namespace {

using dxf::EntityKind;

// AutoCAD picks nothing on a frozen or turned-off layer, which it does not show either.
bool pickable(const Drawing& d, std::size_t i) {
    return !d.erased(i) && !d.paperSpace(i) && !d.onHiddenLayer(i);
}

struct Rect {
    double x0, y0, x1, y1;
    bool contains(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    // Whether the segment has a point in the rectangle (edges included).
    bool meets(double ax, double ay, double bx, double by) const {
        if (contains(ax, ay) || contains(bx, by)) return true;
        double t0 = 0, t1 = 0;
        return clipSegmentToRect(ax, ay, bx - ax, by - ay, x0, y0, x1, y1, t0, t1);
    }
};

// The points of an entity that a window must hold, in world coordinates, kind by kind, as a
// path each: a line's ends, a polyline's vertices (its closing segment too), a text's points, the
// outline of anything else. A crossing rectangle takes the entity when it meets a path.
template <class Visit>
void worldPaths(const Entity& e, Visit&& visit) {
    std::vector<std::array<double, 2>> path;
    const auto ocsPath = [&](bool closed) {
        const Ocs ocs = Ocs::of(e.extrusion);
        for (const auto& v : e.vertices) {
            const Point3 w = ocs.toWorld({v[0], v[1], e.elevation});
            path.push_back({w[0], w[1]});
        }
        if (closed && path.size() > 2) path.push_back(path.front());
        visit(path);
    };
    switch (e.kind) {
        case EntityKind::Line:
            path = {{e.start[0], e.start[1]}, {e.end[0], e.end[1]}};
            visit(path);
            break;
        case EntityKind::LwPolyline:
        case EntityKind::Polyline:
            ocsPath(e.closed);
            break;
        case EntityKind::Text: {
            const Ocs ocs = Ocs::of(e.extrusion);
            const Point3 at = ocs.toWorld(e.insertion);
            path.push_back({at[0], at[1]});
            if (e.hasAlignmentPoint && e.alignment() != acAlignmentLeft) {
                const Point3 second = ocs.toWorld(e.alignmentPoint);
                path.push_back({second[0], second[1]});
            }
            visit(path);
            break;
        }
        case EntityKind::MText:
        case EntityKind::Other:
            for (const auto& part : e.outline)
                visit(part);
            break;
    }
}

// Whether a window holds every point of the entity that counts; false also for an entity that
// has no point to test.
bool entirelyInside(const Entity& e, const Rect& r) {
    std::size_t points = 0;
    bool inside = true;
    worldPaths(e, [&](const std::vector<std::array<double, 2>>& path) {
        for (const auto& p : path) {
            ++points;
            inside = inside && r.contains(p[0], p[1]);
        }
    });
    return points > 0 && inside;
}

// Whether the rectangle holds a point of the entity or crosses one of its paths.
bool crosses(const Entity& e, const Rect& r) {
    bool meets = false;
    worldPaths(e, [&](const std::vector<std::array<double, 2>>& path) {
        if (path.size() == 1) meets = meets || r.contains(path[0][0], path[0][1]);
        for (std::size_t k = 1; k < path.size() && !meets; ++k)
            meets = r.meets(path[k - 1][0], path[k - 1][1], path[k][0], path[k][1]);
    });
    return meets;
}

}  // namespace

Picker pickEverything() {
    return [](const Drawing& d) {
        std::vector<std::int64_t> ids;
        ids.reserve(d.size());
        for (std::size_t i = 0; i < d.size(); ++i) {
            if (pickable(d, i)) ids.push_back(d.objectId(i));
        }
        return ids;
    };
}

std::vector<std::int64_t> selectRectangle(const Drawing& d, double x1, double y1, double x2,
                                          double y2, bool crossing) {
    const Rect r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (!pickable(d, i)) continue;
        const Entity& e = d.shape(i);
        if (crossing ? crosses(e, r) : entirelyInside(e, r)) ids.push_back(d.objectId(i));
    }
    return ids;
}

Picker pickWindow(double x1, double y1, double x2, double y2) {
    return [=](const Drawing& d) { return selectRectangle(d, x1, y1, x2, y2, false); };
}

Picker pickIds(std::vector<std::int64_t> ids) {
    return [ids = std::move(ids)](const Drawing&) { return ids; };
}

Picker pickCancel() {
    return [](const Drawing&) -> std::vector<std::int64_t> { throw PickCancelled(); };
}

}  // namespace quernel::cadsim
