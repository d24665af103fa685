// An entity's object coordinate system: the plane an entity lies in, given by its extrusion
// direction, and AutoCAD's arbitrary axis rule that fixes its x and y axes. A polyline, a text or
// a block reference drawn mirrored has the extrusion 0,0,-1: its coordinates read backwards in
// x until they are turned into world coordinates.
#pragma once

#include <cmath>

#include "common/point.h"

namespace quernel {

class Ocs {
  public:
    // The world's own: +Z.
    Ocs() = default;

    // The system of an extrusion direction of any length. One of zero length, or not a number,
    // names no plane: it stands for +Z, as AutoCAD reads a drawing that has one.
    static Ocs of(const Point3& extrusion) {
        const double length = std::sqrt(extrusion[0] * extrusion[0] + extrusion[1] * extrusion[1] +
                                        extrusion[2] * extrusion[2]);
        if (!(length > 0) || !std::isfinite(length)) return Ocs();
        const Point3 z{extrusion[0] / length, extrusion[1] / length, extrusion[2] / length};
        if (z[0] == 0 && z[1] == 0 && z[2] == 1) return Ocs();
        // Near the world's z axis the x axis comes from the world's y axis, else from its z axis.
        constexpr double kLimit = 1.0 / 64;
        const Point3 from = std::fabs(z[0]) < kLimit && std::fabs(z[1]) < kLimit ? Point3{0, 1, 0}
                                                                                 : Point3{0, 0, 1};
        Ocs o;
        o.world_ = false;
        o.z_ = z;
        o.x_ = unit(cross(from, z));
        o.y_ = unit(cross(z, o.x_));
        return o;
    }

    bool isWorld() const { return world_; }
    // Whether the plane is parallel to the world's xy plane (+Z or -Z): its elevation then moves
    // nothing in x and y.
    bool flat() const { return z_[0] == 0 && z_[1] == 0; }
    const Point3& xAxis() const { return x_; }
    const Point3& yAxis() const { return y_; }
    const Point3& zAxis() const { return z_; }

    Point3 toWorld(const Point3& p) const {
        if (world_) return p;
        return {p[0] * x_[0] + p[1] * y_[0] + p[2] * z_[0],
                p[0] * x_[1] + p[1] * y_[1] + p[2] * z_[1],
                p[0] * x_[2] + p[1] * y_[2] + p[2] * z_[2]};
    }

    Point3 fromWorld(const Point3& p) const {
        if (world_) return p;
        return {dot(p, x_), dot(p, y_), dot(p, z_)};
    }

  private:
    static Point3 cross(const Point3& a, const Point3& b) {
        return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    }
    static double dot(const Point3& a, const Point3& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    }
    static Point3 unit(const Point3& a) {
        const double l = std::sqrt(dot(a, a));
        return {a[0] / l, a[1] / l, a[2] / l};
    }

    bool world_ = true;
    Point3 x_{1, 0, 0}, y_{0, 1, 0}, z_{0, 0, 1};
};

}  // namespace quernel
