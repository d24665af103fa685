// The few window-system calls the CAD link makes: finding AutoCAD's main window among the
// top-level windows, handing it a command with WM_COPYDATA, and the waits and focus changes of
// the acquisition. Win32 implements it on Windows, the simulated desktop everywhere else.
#pragma once

#include <cstdint>
#include <functional>

#include "common/text.h"

namespace quernel {

using WindowHandle = std::uint64_t;  // 0: none

class WindowSystemPort {
  public:
    virtual ~WindowSystemPort() = default;
    // Calls visit for each top-level window until it returns false.
    virtual void enumWindows(const std::function<bool(WindowHandle)>& visit) = 0;
    // GetWindowTextW / GetClassNameW: copy at most capacity - 1 units and a terminating 0 into
    // buffer; return the number of units copied (0 for none or failure).
    virtual int getWindowText(WindowHandle w, char16_t* buffer, int capacity) = 0;
    virtual int getClassName(WindowHandle w, char16_t* buffer, int capacity) = 0;
    virtual bool isWindow(WindowHandle w) = 0;
    // SendMessageW(w, WM_COPYDATA, 0, &COPYDATASTRUCT{dwData, cbData, data}).
    virtual std::intptr_t sendCopyData(WindowHandle w, std::uintptr_t dwData, std::uint32_t cbData,
                                       const void* data) = 0;
    // PostMessageW(w, WM_NULL, 0, 0).
    virtual bool postNull(WindowHandle w) = 0;

    virtual bool setForegroundWindow(WindowHandle w) = 0;
    virtual bool isIconic(WindowHandle w) = 0;
    virtual bool openIcon(WindowHandle w) = 0;
    virtual void sleep(std::uint32_t milliseconds) = 0;
    virtual std::uint32_t tickCount() = 0;  // milliseconds, wraps at 2^32
};

}  // namespace quernel
