#include "cadlink/win/win32_window_system.h"

#ifdef _WIN32

#include <windows.h>

#include <exception>

namespace quernel::win {

namespace {

HWND hwnd(WindowHandle w) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(w));
}

struct EnumState {
    const std::function<bool(WindowHandle)>* visit;
    std::exception_ptr error;
};

// An exception must not unwind through EnumWindows' own frames: it is held and thrown again
// once EnumWindows has returned.
BOOL CALLBACK visitWindow(HWND w, LPARAM lParam) {
    auto* state = reinterpret_cast<EnumState*>(lParam);
    try {
        return (*state->visit)(reinterpret_cast<std::uintptr_t>(w)) ? TRUE : FALSE;
    } catch (...) {
        state->error = std::current_exception();
        return FALSE;
    }
}

}  // namespace

void Win32WindowSystem::enumWindows(const std::function<bool(WindowHandle)>& visit) {
    EnumState state{&visit, nullptr};
    EnumWindows(visitWindow, reinterpret_cast<LPARAM>(&state));
    if (state.error) std::rethrow_exception(state.error);
}

int Win32WindowSystem::getWindowText(WindowHandle w, char16_t* buffer, int capacity) {
    return GetWindowTextW(hwnd(w), reinterpret_cast<LPWSTR>(buffer), capacity);
}

int Win32WindowSystem::getClassName(WindowHandle w, char16_t* buffer, int capacity) {
    return GetClassNameW(hwnd(w), reinterpret_cast<LPWSTR>(buffer), capacity);
}

bool Win32WindowSystem::isWindow(WindowHandle w) {
    return w != 0 && IsWindow(hwnd(w));
}

std::intptr_t Win32WindowSystem::sendCopyData(WindowHandle w, std::uintptr_t dwData,
                                              std::uint32_t cbData, const void* data) {
    COPYDATASTRUCT copy{};
    copy.dwData = dwData;
    copy.cbData = cbData;
    copy.lpData = const_cast<void*>(data);
    return SendMessageW(hwnd(w), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
}

bool Win32WindowSystem::postNull(WindowHandle w) {
    return PostMessageW(hwnd(w), WM_NULL, 0, 0);
}

bool Win32WindowSystem::setForegroundWindow(WindowHandle w) {
    return SetForegroundWindow(hwnd(w));
}

bool Win32WindowSystem::isIconic(WindowHandle w) {
    return IsIconic(hwnd(w));
}

bool Win32WindowSystem::openIcon(WindowHandle w) {
    return OpenIcon(hwnd(w));
}

void Win32WindowSystem::sleep(std::uint32_t milliseconds) {
    Sleep(milliseconds);
}

std::uint32_t Win32WindowSystem::tickCount() {
    return GetTickCount();
}

}  // namespace quernel::win

#endif  // _WIN32
