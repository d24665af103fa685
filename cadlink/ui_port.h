// What acquisition and write-back need of the window they run in. The main window implements
// it; quernel-cli and the tests implement it without a window.
#pragma once

#include <cstdint>

#include "common/text.h"

namespace quernel {

class CadUiPort {
  public:
    virtual ~CadUiPort() = default;

    // Log pane.
    virtual void logLine(const Text& line) = 0;
    virtual void clearLog() = 0;

    // Progress bar and status-bar panels 0 and 1.
    virtual void setProgressMax(std::int32_t max) = 0;
    virtual void setProgress(std::int32_t position) = 0;
    virtual void stepProgress() = 0;  // position + 1
    virtual void setStatusPanel(int panel, const Text& text) = 0;
    // The pick being read: " k / count" in panel 0, once for every entity. A program without a
    // status bar overrides it with nothing: a million texts need not be formatted for nobody.
    virtual void showReadProgress(std::int32_t done, std::int32_t count) {
        setStatusPanel(0, u" " + decText(done) + u" / " + decText(count));
    }

    // Let pending window messages run (may be throttled by the caller's implementation).
    virtual void processMessages() = 0;

    // The main window.
    virtual void setCaption(const Text& caption) = 0;
    virtual void minimizeMainWindow() = 0;
    // Normal window state, then SetForegroundWindow on its own handle.
    virtual void restoreMainWindow() = 0;

    // Controls the acquisition sets.
    virtual void setSpinnerPositionsToZero() = 0;  // UpDown1 and UpDown2
    virtual void setSpinnersEnabled(bool rows, bool cols) = 0;
    virtual void setUpdateEnabled(bool enabled) = 0;     // Button2 and the popup entry N6
    virtual void setUndoEntryEnabled(bool enabled) = 0;  // the popup entry UNDO1
    virtual Text toleranceText() = 0;                    // the tolerance edit, Edit1
};

// No window at all: every control call does nothing, the tolerance is the default. Programs
// without a window (quernel-cli, benchmarks) override what they need.
class WindowlessUi : public CadUiPort {
  public:
    void logLine(const Text&) override {}
    void clearLog() override {}
    void setProgressMax(std::int32_t) override {}
    void setProgress(std::int32_t) override {}
    void stepProgress() override {}
    void setStatusPanel(int, const Text&) override {}
    void processMessages() override {}
    void setCaption(const Text&) override {}
    void minimizeMainWindow() override {}
    void restoreMainWindow() override {}
    void setSpinnerPositionsToZero() override {}
    void setSpinnersEnabled(bool, bool) override {}
    void setUpdateEnabled(bool) override {}
    void setUndoEntryEnabled(bool) override {}
    Text toleranceText() override { return u"0.1"; }
};

}  // namespace quernel
