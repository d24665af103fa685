// What acquisition and write-back need of the user interface they run under: a log, a progress
// display, a chance for pending window messages to run, and the program's window out of the way
// while the user picks in the CAD. The main window implements it; quernel-cli and the tests
// implement it without a window.
#pragma once

#include <cstdint>

#include "common/text.h"

namespace quernel {

class CadUiPort {
  public:
    virtual ~CadUiPort() = default;

    // The log: one line appended; everything gone.
    virtual void log(const Text& line) = 0;
    virtual void clearLog() = 0;

    // The progress display: `done` of `total` steps; 0 of any total leaves it empty.
    virtual void showProgress(std::int32_t done, std::int32_t total) = 0;
    // Which entity of a pick is being read (" k / count" where the window shows it), once for
    // every entity. A program without a status bar leaves it: a million texts need not be
    // formatted for nobody.
    virtual void showReadCount(std::int32_t /*done*/, std::int32_t /*count*/) {}

    // A line that the user must not miss (the CAD cannot be reached, is busy, went away): in the
    // log, and where the window has one, in its status bar too.
    virtual void showNotice(const Text& line) { log(line); }

    // Let pending window messages run, so the window repaints during a long loop (the
    // implementation may throttle it).
    virtual void letMessagesRun() = 0;

    // The program's window out of the way while the user picks in the CAD, and back in front (in
    // its normal state) once the pick has ended.
    virtual void stepAside() = 0;
    virtual void comeBack() = 0;
};

// No window at all: nothing is shown. Programs without a window (quernel-cli, benchmarks)
// override what they need.
class WindowlessUi : public CadUiPort {
  public:
    void log(const Text&) override {}
    void clearLog() override {}
    void showProgress(std::int32_t, std::int32_t) override {}
    void letMessagesRun() override {}
    void stepAside() override {}
    void comeBack() override {}
};

}  // namespace quernel
