// quernel.exe, the main window built for Windows, driven from outside as a user drives it: the
// program runs as a process of its own against the stand-in automation server, and this test
// clicks and types through SendInput, the system's own input queue. Each step waits for a state
// the program shows outside itself (its window's caption and iconic state, the stand-in's count
// of calls and of objects alive, the settings file, whether a message box comes up), never
// for a fixed time; input sent meanwhile waits in the queue in order.
//
// The program is copied into a folder named in Japanese, so that its settings file lies there;
// Qt's and the compiler's DLLs come from the PATH (tools/test-windows sets WINEPATH). With
// QUERNEL_PACKAGE_DIR set, the Package cases start the programs unpacked from the zip instead.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/settings.h"
#include "cadlink/automation.h"
#include "cadlink/win/com_support.h"
#include "tests/win/standin.h"

namespace quernel {
namespace {

using namespace wintest;
using win::LateBound;
using win::Variant;

const std::string kSample = std::string(QUERNEL_SOURCE_DIR) + "/examples/parts-list.dxf";
constexpr wchar_t kCaption[] = L"Morv23_Quernel  2023.2.10";
constexpr wchar_t kErrorBoxTitle[] = L"Quernel";
// Where the main window's controls lie in its client area, in pixels at 96 dots per inch.
constexpr POINT kAcquireButton = {5 + 32, 3 + 16};
constexpr POINT kUpdateButton = {71 + 50, 3 + 16};
constexpr POINT kGridTopLeft = {8, 41};
constexpr DWORD kStepLimitMs = 60000;

// ---- waiting ----------------------------------------------------------------------------------

bool waitUntil(const std::function<bool()>& condition, DWORD limitMs = kStepLimitMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (condition()) return true;
        if (GetTickCount() - start > limitMs) return false;
        Sleep(20);
    }
}

std::wstring titleOf(HWND w) {
    wchar_t buffer[512] = {};
    const int n = GetWindowTextW(w, buffer, 512);
    return std::wstring(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string utf8(const std::wstring& s) {
    return toUtf8(win::fromWide(s.c_str(), s.size()));
}

// The whole screen as a BMP file in the folder tools/test-windows keeps
// (QUERNEL_MAIN_WINDOW_OUTPUT), so that a step that failed can be seen; nothing without it.
void saveScreen(const std::string& name) {
    const char* out = std::getenv("QUERNEL_MAIN_WINDOW_OUTPUT");
    if (!out) return;
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    std::string pixels(static_cast<std::size_t>(width) * height * 4, '\0');
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
              reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
    bytes.append(reinterpret_cast<const char*>(&info), sizeof info);
    spit(fs::path(out) / (name + ".bmp"), bytes + pixels);
}

// ---- the program ------------------------------------------------------------------------------

class Program {
  public:
    explicit Program(const fs::path& exe, const std::wstring& arguments = {}) {
        std::wstring commandLine = quoted(exe.wstring());
        if (!arguments.empty()) commandLine += L" " + arguments;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        const std::wstring folder = exe.parent_path().wstring();
        if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           folder.c_str(), &si, &pi)) {
            CloseHandle(pi.hThread);
            process_ = pi.hProcess;
            id_ = pi.dwProcessId;
        }
    }
    ~Program() {
        if (!process_) return;
        if (running()) {
            if (main_) PostMessageW(main_, WM_CLOSE, 0, 0);
            if (WaitForSingleObject(process_, 20000) != WAIT_OBJECT_0) {
                TerminateProcess(process_, 255);
                WaitForSingleObject(process_, 10000);
            }
        }
        CloseHandle(process_);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return process_ != nullptr; }
    bool running() const { return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

    // The visible top-level windows of the process, in the system's order (front first).
    std::vector<HWND> windows() const {
        struct Search {
            DWORD id;
            std::vector<HWND> found;
        } search{id_, {}};
        EnumWindows(
            [](HWND w, LPARAM p) -> BOOL {
                auto* s = reinterpret_cast<Search*>(p);
                DWORD owner = 0;
                GetWindowThreadProcessId(w, &owner);
                if (owner == s->id && IsWindowVisible(w)) s->found.push_back(w);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    // Waits for the main window, known by its caption at start.
    HWND mainWindow() {
        if (main_) return main_;
        waitUntil([&] {
            for (HWND w : windows()) {
                if (titleOf(w) == kCaption) main_ = w;
            }
            return main_ != nullptr || !running();
        });
        return main_;
    }

    // A visible window of the process other than the main window, titled so; null when none
    // appears within the limit.
    HWND waitForOtherWindow(const std::wstring& title, DWORD limitMs = kStepLimitMs) const {
        HWND found = nullptr;
        waitUntil(
            [&] {
                for (HWND w : windows()) {
                    if (w != main_ && titleOf(w) == title) found = w;
                }
                return found != nullptr;
            },
            limitMs);
        return found;
    }

    // The exit status, or -1 when the process is still running after the limit.
    long waitForExit(DWORD limitMs = kStepLimitMs) const {
        if (WaitForSingleObject(process_, limitMs) != WAIT_OBJECT_0) return -1;
        DWORD status = 0;
        GetExitCodeProcess(process_, &status);
        return static_cast<long>(status);
    }

    void close() const { PostMessageW(main_, WM_CLOSE, 0, 0); }

  private:
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
    HWND main_ = nullptr;
};

// ---- input through the system's queue ---------------------------------------------------------

void send(std::vector<INPUT> inputs) {
    const UINT sent =
        SendInput(static_cast<UINT>(inputs.size()), inputs.data(), static_cast<int>(sizeof(INPUT)));
    ASSERT_EQ(sent, inputs.size()) << "SendInput refused the input";
}

INPUT keyInput(WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    // The arrows and Delete of the block between the letters and the number pad.
    if ((vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_DELETE || vk == VK_INSERT)
        in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    return in;
}

void press(WORD vk, int times = 1) {
    std::vector<INPUT> inputs;
    for (int i = 0; i < times; ++i) {
        inputs.push_back(keyInput(vk, false));
        inputs.push_back(keyInput(vk, true));
    }
    send(inputs);
}

void pressWith(WORD modifier, WORD vk) {
    send({keyInput(modifier, false), keyInput(vk, false), keyInput(vk, true),
          keyInput(modifier, true)});
}

// Text as an input method or a character map delivers it: one code unit per key event.
void type(const std::u16string& text) {
    std::vector<INPUT> inputs;
    for (char16_t unit : text) {
        for (bool up : {false, true}) {
            INPUT in{};
            in.type = INPUT_KEYBOARD;
            in.ki.wScan = unit;
            in.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
            inputs.push_back(in);
        }
    }
    send(inputs);
}

void click(HWND window, POINT client) {
    POINT p = client;
    ClientToScreen(window, &p);
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = static_cast<LONG>((p.x * 65535 + width / 2) / (width - 1));
    in.mi.dy = static_cast<LONG>((p.y * 65535 + height / 2) / (height - 1));
    in.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    INPUT down = in;
    down.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTDOWN;
    INPUT up = in;
    up.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTUP;
    send({in, down, up});
}

// Keyboard input goes to the window in front.
bool bringToFront(HWND w) {
    return waitUntil([&] {
        if (GetForegroundWindow() == w) return true;
        SetForegroundWindow(w);
        return false;
    });
}

// The main grid's current cell, moved by keys alone: Up, Down and Tab (rightwards). Left and
// Right would not do, since an open cell editor keeps them while its caret can move; and a
// second click soon after the first would make a double click, which opens the candidates
// popup. A single click in the first data cell (row 1, column 1) gives the grid the focus.
class GridCursor {
  public:
    explicit GridCursor(HWND window) { click(window, {kGridTopLeft.x + 50, kGridTopLeft.y + 30}); }
    void moveTo(int col, int row) {
        ASSERT_GE(col, col_) << "Tab moves rightwards only";
        press(VK_TAB, col - col_);
        press(row > row_ ? VK_DOWN : VK_UP, std::abs(row - row_));
        col_ = col;
        row_ = row;
    }

  private:
    int col_ = 1, row_ = 1;
};

// ---- the stand-in and the files ---------------------------------------------------------------

std::int32_t calls(StandIn& server, const char* member) {
    std::vector<Variant> args;
    args.push_back(Variant::text(fromUtf8(member)));
    return win::int32Of(*server.application().call("Calls", std::move(args)).get(), "Calls");
}

// How often the write-back's members were called, for a failure's message.
std::string writeBackCalls(StandIn& server) {
    std::string out;
    for (const char* member : {"TextString", "Copy", "Delete", "Update", "Regen"})
        out += std::string(" ") + member + "=" + std::to_string(calls(server, member));
    return out;
}

std::int32_t liveObjects(StandIn& server) {
    return win::int32Of(*server.application().call("LiveObjects").get(), "LiveObjects");
}

LateBound document(StandIn& server) {
    return LateBound(
        win::dispatchOf(*server.application().call("ActiveDocument").get(), "ActiveDocument"));
}

std::string savedDrawing(StandIn& server, const fs::path& file) {
    std::vector<Variant> args;
    args.push_back(Variant::text(fromUtf8(file.string())));
    document(server).call("SaveAs", std::move(args));
    return slurp(file);
}

Result runCli(const std::wstring& arguments, const fs::path& dir) {
    return runProgram(quoted(windowsPath(QUERNEL_CLI)) + L" " + arguments, dir);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto p = text.find(from);
    if (p != std::string::npos) text.replace(p, from.size(), to);
    return text;
}

std::string withoutCarriageReturns(std::string s) {
    std::erase(s, '\r');
    return s;
}

// The program in a folder of its own, named in Japanese, as a user may unpack it.
class ProgramCopy {
  public:
    ProgramCopy() : folder_(dir_.path() / u8"図面ツール") {
        fs::create_directories(folder_);
        fs::copy_file(fs::path(windowsPath(QUERNEL_MAIN_WINDOW)), exe());
    }
    fs::path exe() const { return folder_ / "quernel.exe"; }
    fs::path settings() const { return folder_ / "quernel.ini"; }
    const fs::path& folder() const { return folder_; }

  private:
    TempDir dir_;
    fs::path folder_;
};

class MainWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(registerStandIn()); }

    win::ComApartment apartment_;
};

// "取得" picks the table in the stand-in, keys edit three cells, "更新" writes them back:
// the drawing the stand-in then saves is the one quernel-cli writes for the same edits.
TEST_F(MainWindow, AcquireEditAndWriteBackThroughAutomation) {
    StandIn server(kSample);
    ASSERT_TRUE(server.ok()) << server.error();
    ProgramCopy copy;
    Program program(copy.exe());
    ASSERT_TRUE(program.started());
    const HWND window = program.mainWindow();
    ASSERT_NE(window, nullptr) << "the main window did not appear";
    ASSERT_TRUE(bringToFront(window));

    click(window, kAcquireButton);
    ASSERT_TRUE(waitUntil([&] {
        return calls(server, "SelectOnScreen") == 1 && liveObjects(server) == 1 &&
               !IsIconic(window);
    })) << "the acquisition did not end"
        << (saveScreen("acquisition"), "");
    const Text fullName = win::textOf(*document(server).call("FullName").get(), "FullName");
    EXPECT_EQ(utf8(titleOf(window)), toUtf8(fullName));
    ASSERT_TRUE(bringToFront(window)) << "the main window is not in front after picking";

    GridCursor cursor(window);
    cursor.moveTo(2, 5);  // an edit
    type(u"ブラケット改");
    press(VK_RETURN);
    cursor.moveTo(5, 3);  // a new text
    type(u"追加備考");
    press(VK_RETURN);
    cursor.moveTo(5, 7);  // a delete
    press(VK_DELETE);
    // "更新" by its button: Ctrl+Enter sent through the input queue does not start the write-back
    // under Wine 8 (the cells keep their edits, nothing is called); on Linux the same key is
    // proven through Qt's own test input.
    click(window, kUpdateButton);
    ASSERT_TRUE(waitUntil([&] { return calls(server, "Regen") == 1 && liveObjects(server) == 1; }))
        << "the write-back did not end:" << writeBackCalls(server)
        << (saveScreen("write-back"), "");

    // What quernel-cli makes of the same edits to the same drawing.
    TempDir dir;
    const std::wstring sample = quoted(windowsPath(kSample));
    const Result extracted = runCli(L"extract " + sample, dir.path());
    ASSERT_EQ(extracted.status, 0u) << extracted.err;
    std::string edits = replaced(extracted.out, "\tブラケット\t", "\tブラケット改\t");
    edits = replaced(edits, "\tSUS304\t4\t\r\n", "\tSUS304\t4\t追加備考\r\n");
    edits = replaced(edits, "\tアルマイト\r\n", "\t\r\n");
    spit(dir.path() / "edits.tsv", edits);
    const Result applied = runCli(
        L"apply " + sample + L" " + quoted(windowsPath((dir.path() / "edits.tsv").string())) +
            L" -o " + quoted(windowsPath((dir.path() / "cli.dxf").string())),
        dir.path());
    ASSERT_EQ(applied.status, 0u) << applied.err;
    EXPECT_NE(applied.err.find("[更新] 編集 = 1, 追加 = 1, 削除 = 1"), std::string::npos);

    const std::string saved = savedDrawing(server, dir.path() / "saved.dxf");
    EXPECT_EQ(saved, slurp(dir.path() / "cli.dxf"));
    // tools/test-windows compares this drawing with what the Linux build makes of the edits.
    if (const char* out = std::getenv("QUERNEL_MAIN_WINDOW_OUTPUT")) {
        spit(fs::path(out) / "edits.tsv", withoutCarriageReturns(edits));
        spit(fs::path(out) / "saved.dxf", saved);
    }

    program.close();
    EXPECT_EQ(program.waitForExit(), 0);
    EXPECT_TRUE(fs::exists(copy.settings()));
}

// The settings file beside the program: written on close, read at the next start.
TEST_F(MainWindow, SettingsBesideTheProgramAreWrittenOnCloseAndReadAtStart) {
    ProgramCopy copy;
    RECT centred{};
    {
        Program program(copy.exe());
        const HWND window = program.mainWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(GetWindowRect(window, &centred));
        program.close();
        ASSERT_EQ(program.waitForExit(), 0);
    }
    const std::string first = slurp(copy.settings());
    EXPECT_EQ(first.rfind("[MorvQRN]\r\nLeft=", 0), 0u) << first;
    // Where the system puts the frame against where the program says it is: the same on
    // Windows; under Wine, whose frame is thinner than the one Qt allows for, a few pixels
    // further in. The position read at the next start must land the same way.
    const StoredSettings written = readSettingsText(first);
    ASSERT_TRUE(written.left && written.top) << first;
    const LONG dx = centred.left - *written.left, dy = centred.top - *written.top;
    EXPECT_NE(first.find("\r\nchk2=0\r\nchk3=0\r\nchk4=0\r\nedt1=0.1\r\nLogShare=25\r\n"),
              std::string::npos)
        << first;

    // Both Enter options on: the second one read wins; a tolerance with a comma stays whole.
    spit(copy.settings(),
         "[MorvQRN]\r\nLeft=37\r\nTop=45\r\nchk2=1\r\nchk3=1\r\nchk4=5\r\n"
         "edt1=1,5\r\n");
    Program program(copy.exe());
    const HWND window = program.mainWindow();
    ASSERT_NE(window, nullptr);
    RECT frame{};
    ASSERT_TRUE(GetWindowRect(window, &frame));
    EXPECT_EQ(frame.left - dx, 37);
    EXPECT_EQ(frame.top - dy, 45);
    program.close();
    ASSERT_EQ(program.waitForExit(), 0);
    EXPECT_EQ(slurp(copy.settings()),
              "[MorvQRN]\r\nLeft=37\r\nTop=45\r\nchk2=0\r\nchk3=1\r\nchk4=1\r\nedt1=1,5\r\n"
              "LogShare=25\r\nMText=1\r\nTextCodes=1\r\nWidth=635\r\nHeight=349\r\n");
}

// Nothing answers for AutoCAD's ProgID, or AutoCAD is not running: "取得" says so in one line
// of the log pane and the status bar, and no message box comes up. Alt+F4 waits in the queue
// behind the click; had a box come up, it would have taken the keys and the program would stay.
TEST_F(MainWindow, AcquireWithoutAutoCadShowsNoBoxAndGoesOn) {
    ASSERT_TRUE(unregisterStandIn());
    struct Reregister {
        ~Reregister() { registerStandIn(); }
    } reregister;
    for (const bool registered : {false, true}) {
        SCOPED_TRACE(registered ? "registered, not running" : "not registered");
        if (registered) {
            ASSERT_TRUE(registerStandIn());
        }
        ProgramCopy copy;
        Program program(copy.exe());
        const HWND window = program.mainWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(bringToFront(window));
        click(window, kAcquireButton);
        EXPECT_EQ(program.waitForOtherWindow(kErrorBoxTitle, 2000), nullptr) << "a message box";
        pressWith(VK_MENU, VK_F4);
        EXPECT_EQ(program.waitForExit(), 0) << "something kept the program from closing";
    }
}

// ---- the zip, unpacked into a fresh prefix ----------------------------------------------------

fs::path packageDir() {
    const char* dir = std::getenv("QUERNEL_PACKAGE_DIR");
    return dir ? fs::path(dir) : fs::path();
}

TEST(Package, BothProgramsStartFromTheUnpackedFolder) {
    const fs::path dir = packageDir();
    if (dir.empty()) GTEST_SKIP() << "QUERNEL_PACKAGE_DIR not set";
    TempDir work;

    const Result help =
        runProgram(quoted((dir / "quernel-cli.exe").wstring()) + L" --help", work.path());
    EXPECT_EQ(help.status, 0u) << help.err;
    const Result extracted = runProgram(quoted((dir / "quernel-cli.exe").wstring()) + L" extract " +
                                            quoted((dir / "examples" / "parts-list.dxf").wstring()),
                                        work.path());
    EXPECT_EQ(extracted.status, 0u) << extracted.err;
    EXPECT_NE(extracted.out.find("ブラケット"), std::string::npos) << extracted.out;

    fs::remove(dir / "quernel.ini");
    Program program(dir / "quernel.exe");
    ASSERT_TRUE(program.started());
    ASSERT_NE(program.mainWindow(), nullptr) << "the main window did not appear";
    program.close();
    EXPECT_EQ(program.waitForExit(), 0);
    EXPECT_TRUE(fs::exists(dir / "quernel.ini"));
}

}  // namespace
}  // namespace quernel
