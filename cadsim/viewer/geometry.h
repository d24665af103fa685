// Plane geometry for the drawing window on QRectF, QLineF and QPolygonF, with every edge
// included. Qt's own rectangle tests treat a rectangle without width or height as empty, which
// would lose every horizontal and vertical line of a table.
#pragma once

#include <QLineF>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <algorithm>
#include <cmath>
#include <limits>

#include "common/clip.h"

namespace quernel::cadsim {

// The smallest rectangle holding the points (null for none).
inline QRectF pointBounds(const QPolygonF& points) {
    if (points.isEmpty()) return {};
    double x0 = points[0].x(), x1 = x0, y0 = points[0].y(), y1 = y0;
    for (const QPointF& p : points) {
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

// Both rectangles normalised; a degenerate one counts.
inline QRectF unite(const QRectF& a, const QRectF& b) {
    return QRectF(QPointF(std::min(a.left(), b.left()), std::min(a.top(), b.top())),
                  QPointF(std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom())));
}

inline bool meets(const QRectF& a, const QRectF& b) {
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() &&
           b.top() <= a.bottom();
}

inline bool containsPoint(const QRectF& r, QPointF p) {
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

inline bool containsRect(const QRectF& outer, const QRectF& inner) {
    return inner.left() >= outer.left() && inner.right() <= outer.right() &&
           inner.top() >= outer.top() && inner.bottom() <= outer.bottom();
}

// Cuts the segment to the part inside the rectangle (Liang-Barsky); false when none is.
inline bool clipSegment(QLineF& line, const QRectF& r) {
    const double x0 = line.x1(), y0 = line.y1();
    const double dx = line.dx(), dy = line.dy();
    double t0 = 0, t1 = 1;
    if (!clipSegmentToRect(x0, y0, dx, dy, r.left(), r.top(), r.right(), r.bottom(), t0, t1)) {
        return false;
    }
    if (t1 < 1) line.setP2(QPointF(x0 + t1 * dx, y0 + t1 * dy));
    if (t0 > 0) line.setP1(QPointF(x0 + t0 * dx, y0 + t0 * dy));
    return true;
}

// A closed polygon (its last corner joins its first) and a rectangle share a point: an edge
// crosses or lies in the rectangle, or the rectangle lies within the polygon.
inline bool polygonMeetsRect(const QPolygonF& polygon, const QRectF& r) {
    const qsizetype n = polygon.size();
    for (qsizetype k = 0; k < n; ++k) {
        QLineF edge(polygon[k], polygon[(k + 1) % n]);
        if (clipSegment(edge, r)) return true;
    }
    return n > 2 && polygon.containsPoint(r.center(), Qt::OddEvenFill);
}

inline double distanceToSegment(QPointF p, const QLineF& s) {
    const double dx = s.dx(), dy = s.dy();
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x() - s.x1()) * dx + (p.y() - s.y1()) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x() - (s.x1() + t * dx), p.y() - (s.y1() + t * dy));
}

// Distance to the nearest edge of a closed polygon.
inline double distanceToPolygon(QPointF p, const QPolygonF& polygon) {
    double d = std::numeric_limits<double>::infinity();
    const qsizetype n = polygon.size();
    for (qsizetype k = 0; k < n; ++k) {
        d = std::min(d, distanceToSegment(p, QLineF(polygon[k], polygon[(k + 1) % n])));
    }
    return d;
}

}  // namespace quernel::cadsim
