// What the user picks on screen while the simulated CAD waits in SelectOnScreen: a function of
// the drawing that returns the object ids picked, or throws PickCancelled when the user presses
// Esc. Tests script it; quernel-cli picks everything or a window; the viewer lets the user pick.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

#include "cadsim/drawing.h"

namespace quernel::cadsim {

class PickCancelled : public std::runtime_error {
  public:
    PickCancelled() : std::runtime_error("pick cancelled") {}
};

using Picker = std::function<std::vector<std::int64_t>(const Drawing&)>;

// The pickers take only live model-space entities on layers that are shown: AutoCAD picks
// nothing on a frozen or turned-off layer.

// Every live model-space entity, in drawing order.
Picker pickEverything();

// A window selection: every live model-space entity whose geometry lies entirely inside the
// rectangle (edges included; the corners may be given in any order). Geometry: line ends,
// polyline vertices, a text's insertion point and, unless it is left-aligned, its alignment
// point, the outline points of anything else. An entity without geometry is never inside.
Picker pickWindow(double x1, double y1, double x2, double y2);

// What a window (crossing false) or crossing rectangle selects without the user, as AutoCAD's
// Select does: the live model-space entities whose geometry lies entirely inside it, or has a
// point inside it or crosses it (a polyline's segments, a text's points).
std::vector<std::int64_t> selectRectangle(const Drawing& d, double x1, double y1, double x2,
                                          double y2, bool crossing);

// Exactly these ids, as a user clicking them one by one.
Picker pickIds(std::vector<std::int64_t> ids);

// The user presses Esc.
Picker pickCancel();

}  // namespace quernel::cadsim
