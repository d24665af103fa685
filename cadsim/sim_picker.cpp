#include "cadsim/sim_picker.h"

#include <algorithm>
#include <utility>

namespace quernel::cadsim {

namespace {

using dxf::EntityKind;

bool pickable(const Drawing& d, std::size_t i) {
    return !d.erased(i) && !d.paperSpace(i);
}

struct Rect {
    double x0, y0, x1, y1;
    bool contains(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// Whether a window holds every point of the entity that counts, kind by kind; false also for an
// entity that has no point to test.
bool entirelyInside(const Entity& e, const Rect& r) {
    std::size_t points = 0;
    bool inside = true;
    auto test = [&](double x, double y) {
        ++points;
        inside = inside && r.contains(x, y);
    };
    switch (e.kind) {
        case EntityKind::Line:
            test(e.start[0], e.start[1]);
            test(e.end[0], e.end[1]);
            break;
        case EntityKind::LwPolyline:
            for (const auto& v : e.vertices)
                test(v[0], v[1]);
            break;
        case EntityKind::Text:
            test(e.insertion[0], e.insertion[1]);
            if (e.hasAlignmentPoint && e.alignment() != acAlignmentLeft) {
                test(e.alignmentPoint[0], e.alignmentPoint[1]);
            }
            break;
        case EntityKind::MText:
        case EntityKind::Other:
            for (const auto& part : e.outline) {
                for (const auto& p : part)
                    test(p[0], p[1]);
            }
            break;
    }
    return points > 0 && inside;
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

Picker pickWindow(double x1, double y1, double x2, double y2) {
    const Rect r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    return [r](const Drawing& d) {
        std::vector<std::int64_t> ids;
        for (std::size_t i = 0; i < d.size(); ++i) {
            if (pickable(d, i) && entirelyInside(d.shape(i), r)) ids.push_back(d.objectId(i));
        }
        return ids;
    };
}

Picker pickIds(std::vector<std::int64_t> ids) {
    return [ids = std::move(ids)](const Drawing&) { return ids; };
}

Picker pickCancel() {
    return [](const Drawing&) -> std::vector<std::int64_t> { throw PickCancelled(); };
}

}  // namespace quernel::cadsim
