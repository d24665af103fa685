// The main window beside the simulated CAD's drawing window, where there is no AutoCAD: they
// close together, and a Save As in the drawing window renames the drawing the main window's
// caption names.
#pragma once

namespace quernel {

class TveskQRNForm;
namespace cadsim {
class DrawingWindow;
}

// Closing the main window first closes the drawing window, which asks whether to save a changed
// drawing; cancelling that question cancels the whole close, so that the grid stays. Both must
// live until the program ends.
void linkDrawingWindow(TveskQRNForm& mainForm, cadsim::DrawingWindow& drawingWindow);

}  // namespace quernel
