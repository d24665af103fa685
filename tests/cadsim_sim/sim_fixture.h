// Small drawings built in code for the simulated CAD's tests.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "cadsim/drawing.h"
#include "common/text.h"

namespace quernel::cadsim::test {

Entity line(double x0, double y0, double x1, double y1, double z = 0);
Entity polyline(std::vector<std::array<double, 2>> vertices, bool closed);
// A TEXT with DXF justification h (72) and v (73); the alignment point only when given.
Entity text(Text s, Point3 insertion, int h = 0, int v = 0, const Point3* alignmentPoint = nullptr);
// Any other entity type, with an optional outline.
Entity other(std::string type, std::vector<std::array<double, 2>> outline = {});

// Object ids from Drawing::kFirstObjectId on, handles from 0x100 on, indexed.
Drawing makeDrawing(std::vector<Entity> entities, Text fileName = u"C:\\work\\table.dwg");

}  // namespace quernel::cadsim::test
