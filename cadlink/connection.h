// Finding the running CAD and talking to it: the running check, the command channel to its main
// window, and attaching to its automation object. No connection is kept between actions; only
// the CAD's main window is remembered.
#pragma once

#include <memory>
#include <utility>

#include "cadlink/automation.h"
#include "cadlink/window_system.h"

namespace quernel {

// Ctrl+C, AutoCAD's cancel.
inline constexpr char16_t kCancelCommand[] = u"\u0003";

// WM_COPYDATA's dwData for a command text.
inline constexpr std::uintptr_t kCommandDwData = 1;
// Units in the command buffer, the terminating 0 included.
inline constexpr int kCommandBufferUnits = 512;

// The window test: title starting "DWG TrueView ", "AutoCAD " or "Autodesk " and a class name
// starting "Afx:" and containing ":8:", or starting "AfxMDIFrame".
bool isCadMainWindow(WindowSystemPort& windows, WindowHandle w);

class CadConnection {
  public:
    CadConnection(AutomationPort& automation, WindowSystemPort& windows)
        : automation_(automation), windows_(windows) {}

    // The ProgID the CAD is looked for by (kCadProgId unless set: a site with several versions of
    // AutoCAD names the one it runs).
    void setProgId(Text progId) { progId_ = std::move(progId); }
    const Text& progId() const { return progId_; }

    // True when a CAD answers for the ProgID. Raises when the ProgID is not registered.
    bool isCadRunning();
    // Searches the top-level windows; a match replaces the remembered window, no match keeps
    // it. Returns the remembered window (0 when none was ever found).
    WindowHandle findCadWindow();
    // Hands the CAD's main window a command text. False, and nothing sent, when there is no
    // such window or the text does not fit the command buffer.
    bool sendCadCommand(TextView command);
    // The running application object; raises on failure.
    std::unique_ptr<CadApplication> attach();

    WindowHandle cadWindow() const { return cadWindow_; }
    AutomationPort& automation() { return automation_; }
    WindowSystemPort& windows() { return windows_; }

  private:
    AutomationPort& automation_;
    WindowSystemPort& windows_;
    WindowHandle cadWindow_ = 0;
    Text progId_ = kCadProgId;
};

}  // namespace quernel
