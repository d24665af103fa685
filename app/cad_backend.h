// The CAD the main window works with when no AutoCAD is there: the simulated CAD holding a DXF
// drawing.
#pragma once

#include <string>

#include "cadsim/sim_cad.h"

namespace quernel {

// The sample drawing that comes with the program (examples/parts-list.dxf), looked for beside
// the executable and in the source tree it was built from; empty when not found.
std::string bundledSamplePath(const std::string& executablePath);

// Opens the drawing in the simulated CAD. On failure the CAD runs without a drawing (as
// AutoCAD with no document open) and the returned text (UTF-8, Japanese) says why in the
// operator's words (a missing file, a DWG or other file that is no DXF drawing, or the reader's
// message for a damaged one); empty on success.
std::string openDrawing(cadsim::SimCad& cad, const std::string& path);

}  // namespace quernel
