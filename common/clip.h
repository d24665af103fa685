// Cutting a segment to an axis-aligned rectangle, edges included (Liang-Barsky): shared by the
// simulated CAD's selection and its drawing window, which must agree on what a rectangle meets.
#pragma once

#include <algorithm>

namespace quernel {

// The segment from (ax, ay) to (ax + dx, ay + dy) and the rectangle x0..x1, y0..y1: the part of
// the segment inside it runs from parameter t0 to t1 (0 <= t0 <= t1 <= 1). False when no part
// is inside.
inline bool clipSegmentToRect(double ax, double ay, double dx, double dy, double x0, double y0,
                              double x1, double y1, double& t0, double& t1) {
    t0 = 0;
    t1 = 1;
    const auto edge = [&](double p, double q) {
        if (p == 0) return q >= 0;  // parallel: inside or out along its whole length
        const double t = q / p;
        if (p < 0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    return edge(-dx, ax - x0) && edge(dx, x1 - ax) && edge(-dy, ay - y0) && edge(dy, y1 - ay) &&
           t0 <= t1;
}

}  // namespace quernel
