// The main window beside the simulated CAD's drawing window, where there is no AutoCAD: they
// close together, and a Save As in the drawing window renames the drawing the main window's
// caption names.
#pragma once

namespace quernel {

class TveskQRNForm;
namespace cadsim {
class DrawingWindow;
}

// Closing the main window closes the drawing window too, once the main window's own question
// about cells not yet written back is answered (writing them back changes the drawing); the
// drawing window then asks whether to save a changed drawing, and cancelling that question
// cancels the whole close, so that the grid stays. Both must live until the program ends.
void linkDrawingWindow(TveskQRNForm& mainForm, cadsim::DrawingWindow& drawingWindow);

}  // namespace quernel
