// The Windows tests' side of the stand-in automation server: registering it, starting it on a
// drawing, reaching its application object, stopping or killing it; and running programs with
// their output captured and a time limit.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cadlink/win/com_support.h"
#include "tests/common/file_bytes.h"

namespace quernel::wintest {

namespace fs = std::filesystem;

// A path the Windows programs take: Wine gives Unix paths a drive of their own (Z:).
std::wstring windowsPath(const std::string& path);
std::wstring quoted(const std::wstring& s);

struct Result {
    DWORD status = 0;
    bool timedOut = false;
    std::string out, err;
};

// Runs the command line with standard output and error in files of dir; a program still
// running after timeoutMs is killed and reported as timed out.
Result runProgram(const std::wstring& commandLine, const fs::path& dir, DWORD timeoutMs = 60000);

// A fresh folder for one test, removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

using testing::slurp;
using testing::spit;

// /RegServer and /UnregServer of the stand-in; false when the program failed.
bool registerStandIn();
bool unregisterStandIn();

class StandIn {
  public:
    // Starts the server on the drawing with the options and waits until its application
    // object answers in the running object table. ok() tells whether it did.
    explicit StandIn(const std::string& drawing, const std::vector<std::wstring>& options = {});
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    HANDLE process() const { return process_; }

    // The running application object, late-bound.
    win::LateBound application();
    // Quit through automation and wait for the process to end; killed if it does not.
    void stop();
    void kill();

  private:
    HANDLE process_ = nullptr;
    bool ok_ = false;
    std::string error_;
};

}  // namespace quernel::wintest

#endif  // _WIN32
