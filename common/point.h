// A point in the drawing: x, y, z in drawing units (index 0, 1, 2), as AutoCAD's automation
// hands points over (an array of three doubles).
#pragma once

#include <array>

namespace quernel {

using Point3 = std::array<double, 3>;

}  // namespace quernel
