// The Win32 window system on windows of the test's own: enumeration, titles and class names,
// WM_COPYDATA and WM_NULL, minimised state, and the CAD window search on the real desktop.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "cadlink/connection.h"
#include "cadlink/win/win32_window_system.h"

namespace quernel::win {
namespace {

struct Received {
    ULONG_PTR dwData = 0;
    DWORD cbData = 0;
    std::vector<unsigned char> bytes;
};
std::vector<Received> gReceived;

LRESULT CALLBACK recordingProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        const auto* b = static_cast<const unsigned char*>(copy->lpData);
        gReceived.push_back({copy->dwData, copy->cbData, {b, b + copy->cbData}});
        return 77;
    }
    return DefWindowProcW(w, message, wParam, lParam);
}

// A top-level window of the given class and title, destroyed with the object.
class TopWindow {
  public:
    TopWindow(const wchar_t* className, const wchar_t* title) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = recordingProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = className;
        RegisterClassExW(&wc);  // fails harmlessly when the class exists
        // Not shown: an unmapped window answers the same, and costs no round trips to X.
        w_ = CreateWindowExW(0, className, title, WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr,
                             nullptr, wc.hInstance, nullptr);
    }
    ~TopWindow() { destroy(); }
    TopWindow(const TopWindow&) = delete;
    TopWindow& operator=(const TopWindow&) = delete;

    void destroy() {
        if (w_) DestroyWindow(w_);
        w_ = nullptr;
    }
    HWND hwnd() const { return w_; }
    WindowHandle handle() const { return reinterpret_cast<std::uintptr_t>(w_); }

  private:
    HWND w_ = nullptr;
};

Text text(const std::u16string& buffer, int n) {
    return buffer.substr(0, static_cast<std::size_t>(n));
}

TEST(Win32WindowSystem, NamesOfAWindow) {
    TopWindow window(L"AfxMDIFrame140u", L"AutoCAD 2023 - [図面.dwg]");
    ASSERT_NE(window.hwnd(), nullptr);
    Win32WindowSystem ws;
    std::u16string buffer(255, u'\0');
    int n = ws.getWindowText(window.handle(), buffer.data(), 255);
    EXPECT_EQ(text(buffer, n), u"AutoCAD 2023 - [図面.dwg]");
    n = ws.getClassName(window.handle(), buffer.data(), 255);
    EXPECT_EQ(text(buffer, n), u"AfxMDIFrame140u");
    n = ws.getWindowText(window.handle(), buffer.data(), 8);  // cut to 7 units and a 0
    EXPECT_EQ(text(buffer, n), u"AutoCAD");
    EXPECT_EQ(buffer[7], u'\0');

    EXPECT_TRUE(ws.isWindow(window.handle()));
    const WindowHandle gone = window.handle();
    window.destroy();
    EXPECT_FALSE(ws.isWindow(gone));
    EXPECT_FALSE(ws.isWindow(0));
    EXPECT_EQ(ws.getWindowText(gone, buffer.data(), 255), 0);
}

TEST(Win32WindowSystem, EnumerationStopsWhenAskedAndPassesErrorsOn) {
    TopWindow window(L"QuernelEnumTest", L"enumerated");
    Win32WindowSystem ws;
    bool seen = false;
    int visited = 0;
    ws.enumWindows([&](WindowHandle w) {
        ++visited;
        seen = seen || w == window.handle();
        return true;
    });
    EXPECT_TRUE(seen);
    int afterStop = 0;
    ws.enumWindows([&](WindowHandle) { return ++afterStop < 1; });
    EXPECT_EQ(afterStop, 1);
    EXPECT_THROW(ws.enumWindows([](WindowHandle) -> bool { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_GT(visited, 0);
}

TEST(Win32WindowSystem, CopyDataAndNull) {
    TopWindow window(L"QuernelCopyDataTest", L"target");
    Win32WindowSystem ws;
    gReceived.clear();
    const char16_t command[] = u"\u0003";
    EXPECT_EQ(ws.sendCopyData(window.handle(), 1, 4, command), 77);
    ASSERT_EQ(gReceived.size(), 1u);
    EXPECT_EQ(gReceived[0].dwData, 1u);
    EXPECT_EQ(gReceived[0].bytes, (std::vector<unsigned char>{3, 0, 0, 0}));

    EXPECT_TRUE(ws.postNull(window.handle()));
    MSG message{};
    ASSERT_TRUE(PeekMessageW(&message, window.hwnd(), WM_NULL, WM_NULL, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_NULL));
    EXPECT_EQ(message.wParam, 0u);
    EXPECT_EQ(message.lParam, 0);
}

TEST(Win32WindowSystem, MinimisedWindowIsRestoredByOpenIcon) {
    TopWindow window(L"QuernelIconTest", L"icon");
    Win32WindowSystem ws;
    EXPECT_FALSE(ws.isIconic(window.handle()));
    ShowWindow(window.hwnd(), SW_MINIMIZE);
    EXPECT_TRUE(ws.isIconic(window.handle()));
    EXPECT_TRUE(ws.openIcon(window.handle()));
    EXPECT_FALSE(ws.isIconic(window.handle()));
}

// The search of the command channel among every top-level window of the desktop.
TEST(Win32WindowSystem, CadWindowIsFoundOnTheDesktop) {
    TopWindow bare(L"AfxMDIFrame140u", L"AutoCAD");  // no blank after the name: not AutoCAD
    TopWindow other(L"Afx:400000:9:10003:0:0", L"AutoCAD 2023 - [other.dwg]");
    Win32WindowSystem ws;
    EXPECT_FALSE(isCadMainWindow(ws, bare.handle()));
    EXPECT_FALSE(isCadMainWindow(ws, other.handle()));

    TopWindow cad(L"Afx:400000:8:10003:0:0", L"AutoCAD 2023 - [table.dwg]");
    EXPECT_TRUE(isCadMainWindow(ws, cad.handle()));
    class NoAutomation : public AutomationPort {
        std::string classFromProgId(const Text&) override { return {}; }
        std::unique_ptr<CadApplication> activeObject(const std::string&) override {
            return nullptr;
        }
    } automation;
    CadConnection connection(automation, ws);
    EXPECT_EQ(connection.findCadWindow(), cad.handle());
}

}  // namespace
}  // namespace quernel::win
