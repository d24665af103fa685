// An entity's object coordinate system: where its own coordinates lie in the world.
#include "common/ocs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quernel {
namespace {

void expectNear(const Point3& a, const Point3& b) {
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(a[k], b[k], 1e-12) << "coordinate " << k;
}

TEST(Ocs, PointsOfEachPlaneInTheWorld) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        Point3 extrusion, point, world;
    } cases[] = {
        {"+Z", {0, 0, 1}, {3, 4, 5}, {3, 4, 5}},
        {"+Z of another length", {0, 0, 7}, {3, 4, 5}, {3, 4, 5}},
        // Drawn mirrored: x runs backwards, and the height along -Z is below the world's plane.
        {"-Z", {0, 0, -1}, {3, 4, 5}, {-3, 4, -5}},
        {"-Z not of unit length", {0, 0, -0.25}, {3, 4, 0}, {-3, 4, 0}},
        // The arbitrary axis rule away from the world's z axis: x from Z cross the normal.
        {"+X", {1, 0, 0}, {3, 4, 5}, {5, 3, 4}},
        {"zero length", {0, 0, 0}, {3, 4, 5}, {3, 4, 5}},
        {"not a number", {nan, 0, 1}, {3, 4, 5}, {3, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ocs ocs = Ocs::of(c.extrusion);
        expectNear(ocs.toWorld(c.point), c.world);
        expectNear(ocs.fromWorld(c.world), c.point);
    }
}

TEST(Ocs, WorldAndFlatPlanes) {
    EXPECT_TRUE(Ocs::of({0, 0, 2}).isWorld());
    EXPECT_TRUE(Ocs::of({0, 0, 0}).isWorld());
    EXPECT_FALSE(Ocs::of({0, 0, -1}).isWorld());
    EXPECT_TRUE(Ocs::of({0, 0, -1}).flat());
    EXPECT_FALSE(Ocs::of({0, 1, 1}).flat());
    expectNear(Ocs::of({0, 0, -3}).zAxis(), {0, 0, -1});
}

}  // namespace
}  // namespace quernel
