// The simulated desktop: the top-level windows the command channel searches, the messages it
// sends them, focus and minimised state, and a clock that only moves when the program sleeps
// or a test advances it, so that waits and elapsed times are exact and cost no real time.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "cadlink/window_system.h"
#include "common/text.h"

namespace quernel::cadsim {

struct SimWindow {
    WindowHandle handle = 0;
    Text title;
    Text className;
    bool iconic = false;
    std::intptr_t copyDataReply = 0;  // what its window procedure answers to WM_COPYDATA
};

// One WM_COPYDATA as the target window received it.
struct CopyDataMessage {
    WindowHandle target = 0;
    std::uintptr_t dwData = 0;
    std::uint32_t cbData = 0;
    std::vector<std::uint8_t> bytes;  // cbData bytes copied from lpData

    // The bytes as little-endian UTF-16 units, terminating 0 included; an odd last byte is
    // dropped.
    Text units() const;
};

class SimDesktop : public WindowSystemPort {
  public:
    SimDesktop() = default;
    SimDesktop(const SimDesktop&) = delete;
    SimDesktop& operator=(const SimDesktop&) = delete;

    // A new top-level window at the bottom of the z-order, so that windows are enumerated in
    // the order they were added until one is brought to the front. Handles are never reused.
    WindowHandle addWindow(Text title, Text className);
    bool removeWindow(WindowHandle w);
    bool setWindowTitle(WindowHandle w, Text title);
    bool setIconic(WindowHandle w, bool iconic);  // the user minimising or restoring it
    bool setCopyDataReply(WindowHandle w, std::intptr_t reply);

    // Top of the z-order first, as EnumWindows visits them.
    const std::vector<SimWindow>& windows() const { return windows_; }
    const SimWindow* window(WindowHandle w) const;
    WindowHandle foregroundWindow() const { return foreground_; }

    // What the program did, in order.
    const std::vector<CopyDataMessage>& copyDataMessages() const { return copyData_; }
    const std::vector<WindowHandle>& postedNulls() const { return postedNulls_; }
    const std::vector<WindowHandle>& foregroundRequests() const { return foregroundRequests_; }
    const std::vector<std::uint32_t>& sleeps() const { return sleeps_; }
    void clearRecords();

    // Called for every WM_COPYDATA delivered to an existing window (after it is recorded).
    void onCopyData(std::function<void(const CopyDataMessage&)> observer);

    // The virtual clock in milliseconds; wraps at 2^32 as GetTickCount does.
    void setTickCount(std::uint32_t ms) { tick_ = ms; }
    void advanceClock(std::uint32_t ms) { tick_ += ms; }
    // Where a person waits (the windows, quernel-cli), times are real: the tick count follows
    // the system's steady clock and a sleep really waits.
    void useRealClock(bool real) { realClock_ = real; }

    // WindowSystemPort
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

  private:
    SimWindow* find(WindowHandle w);
    void bringToTop(WindowHandle w);

    std::vector<SimWindow> windows_;
    WindowHandle nextHandle_ = 0x00020010;
    WindowHandle foreground_ = 0;
    std::vector<CopyDataMessage> copyData_;
    std::vector<WindowHandle> postedNulls_;
    std::vector<WindowHandle> foregroundRequests_;
    std::vector<std::uint32_t> sleeps_;
    std::function<void(const CopyDataMessage&)> copyDataObserver_;
    std::uint32_t tick_ = 0;
    bool realClock_ = false;
};

}  // namespace quernel::cadsim
