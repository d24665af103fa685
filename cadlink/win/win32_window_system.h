// The window-system port on the real desktop: the Win32 calls the command channel and the
// acquisition make, one for one.
#pragma once

#ifdef _WIN32

#include "cadlink/window_system.h"

namespace quernel::win {

class Win32WindowSystem : public WindowSystemPort {
  public:
    void enumWindows(const std::function<bool(WindowHandle)>& visit) override;
    int getWindowText(WindowHandle w, char16_t* buffer, int capacity) override;
    int getClassName(WindowHandle w, char16_t* buffer, int capacity) override;
    bool isWindow(WindowHandle w) override;
    std::intptr_t sendCopyData(WindowHandle w, std::uintptr_t dwData, std::uint32_t cbData,
                               const void* data) override;
    bool postNull(WindowHandle w) override;
    bool setForegroundWindow(WindowHandle w) override;
    bool isIconic(WindowHandle w) override;
    bool openIcon(WindowHandle w) override;
    void sleep(std::uint32_t milliseconds) override;
    std::uint32_t tickCount() override;
};

}  // namespace quernel::win

#endif  // _WIN32
