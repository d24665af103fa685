#include "tests/win/standin.h"

#include "cadlink/win/busy_filter.h"

#ifdef _WIN32

namespace quernel::wintest {

namespace {

constexpr DWORD kStartLimitMs = 90000;  // a fresh Wine prefix starts its services first

std::wstring widen(const std::string& utf8) {
    const Text t = fromUtf8(utf8);
    return std::wstring(t.begin(), t.end());
}

struct Handle {
    HANDLE h = nullptr;
    ~Handle() {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

HANDLE inheritableFile(const fs::path& p, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileW(p.wstring().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE start(std::wstring commandLine, HANDLE out, HANDLE err) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (out) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = out;
        si.hStdError = err;
    }
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, out != nullptr, 0, nullptr,
                        nullptr, &si, &pi)) {
        return nullptr;
    }
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

std::wstring standInCommand(const std::wstring& arguments) {
    return quoted(windowsPath(QUERNEL_STANDIN)) + L" " + arguments;
}

bool runStandIn(const std::wstring& arguments) {
    TempDir dir;
    const Result r = runProgram(standInCommand(arguments), dir.path(), 30000);
    return !r.timedOut && r.status == 0;
}

}  // namespace

std::wstring windowsPath(const std::string& path) {
    const std::wstring w = widen(path);
    wchar_t buffer[MAX_PATH * 2];
    const DWORD n = GetFullPathNameW(w.c_str(), MAX_PATH * 2, buffer, nullptr);
    return n > 0 && n < MAX_PATH * 2 ? std::wstring(buffer, n) : w;
}

std::wstring quoted(const std::wstring& s) {
    return L"\"" + s + L"\"";
}

Result runProgram(const std::wstring& commandLine, const fs::path& dir, DWORD timeoutMs) {
    Result r;
    Handle out{inheritableFile(dir / "stdout", GENERIC_WRITE, CREATE_ALWAYS)};
    Handle err{inheritableFile(dir / "stderr", GENERIC_WRITE, CREATE_ALWAYS)};
    Handle process{start(commandLine, out.h, err.h)};
    if (!process.h) {
        r.status = static_cast<DWORD>(-1);
        r.err = "cannot start the program";
        return r;
    }
    if (WaitForSingleObject(process.h, timeoutMs) != WAIT_OBJECT_0) {
        r.timedOut = true;
        TerminateProcess(process.h, 255);
        WaitForSingleObject(process.h, 10000);
    }
    GetExitCodeProcess(process.h, &r.status);
    CloseHandle(out.h);
    CloseHandle(err.h);
    out.h = err.h = nullptr;
    r.out = slurp(dir / "stdout");
    r.err = slurp(dir / "stderr");
    return r;
}

TempDir::TempDir() {
    static int serial = 0;
    path_ = fs::temp_directory_path() / ("quernel-win-" + std::to_string(GetCurrentProcessId()) +
                                         "-" + std::to_string(++serial));
    fs::remove_all(path_);
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

bool registerStandIn() {
    return runStandIn(L"/RegServer");
}

bool unregisterStandIn() {
    return runStandIn(L"/UnregServer");
}

StandIn::StandIn(const std::string& drawing, const std::vector<std::wstring>& options) {
    std::wstring arguments = quoted(windowsPath(drawing));
    for (const auto& o : options)
        arguments += L" " + quoted(o);
    process_ = start(standInCommand(arguments), nullptr, nullptr);
    if (!process_) {
        error_ = "cannot start the stand-in server";
        return;
    }
    const DWORD startedAt = GetTickCount();
    while (GetTickCount() - startedAt < kStartLimitMs) {
        if (WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) {
            DWORD status = 0;
            GetExitCodeProcess(process_, &status);
            error_ = "the stand-in server ended at start with status " + std::to_string(status);
            return;
        }
        try {
            application().call("LiveObjects");
            ok_ = true;
            return;
        } catch (const CadError&) {
            // not registered in the running object table yet
        }
        Sleep(50);
    }
    error_ = "the stand-in server did not answer within the time limit";
}

StandIn::~StandIn() {
    stop();
}

win::LateBound StandIn::application() {
    CLSID clsid{};
    win::check(CLSIDFromProgID(L"AutoCAD.Application.24", &clsid));
    win::ComPtr<IUnknown> unknown;
    win::check(win::retriedWhileBusy([&] { return GetActiveObject(clsid, nullptr, &unknown); }));
    win::ComPtr<IDispatch> dispatch;
    win::check(win::retriedWhileBusy([&] { return unknown.As(&dispatch); }));
    return win::LateBound(dispatch);
}

void StandIn::stop() {
    if (!process_) return;
    if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) {
        try {
            application().call("Quit");
        } catch (const CadError&) {
            // gone already, or not answering: killed below
        }
        if (WaitForSingleObject(process_, 20000) != WAIT_OBJECT_0) {
            TerminateProcess(process_, 255);
            WaitForSingleObject(process_, 10000);
        }
    }
    CloseHandle(process_);
    process_ = nullptr;
}

void StandIn::kill() {
    if (!process_) return;
    TerminateProcess(process_, 255);
    WaitForSingleObject(process_, 10000);
}

}  // namespace quernel::wintest

#endif  // _WIN32
