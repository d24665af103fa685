// "Let pending window messages run" from inside a long loop without spending the loop's time in
// the event loop: the loop reports its progress after every step, and the pump runs only when a
// few milliseconds have passed since it last ran. Reading the clock after every step of a
// conversion of 100,000 cells would itself cost more than the conversion, so the clock is read
// only once enough work (counted in code units scanned) has been reported.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace quernel {

class Yield {
  public:
    using Clock = std::chrono::steady_clock;

    static constexpr Clock::duration kDefaultInterval = std::chrono::milliseconds(5);
    // Work between two looks at the clock: scanning this many code units takes microseconds,
    // far less than the interval.
    static constexpr std::size_t kWorkPerClockRead = 4096;

    // Runs nothing: for callers without a window (command-line tool, tests).
    Yield() = default;

    // One Yield for the whole long operation (all the cells of a selection), not one per cell:
    // the time since the pump last ran is kept here, and a Yield made afresh for every short
    // cell would never see the interval pass.
    explicit Yield(std::function<void()> pump, Clock::duration interval = kDefaultInterval);

    // One step of progress worth `work` code units. Const so that it can be handed down as
    // `const Yield&`; what changes is bookkeeping, not the pump.
    void operator()(std::size_t work = 1) const {
        if (!pump_) return;
        work_ += work;
        if (work_ >= kWorkPerClockRead) poll();
    }

    // How many times the pump has run.
    std::size_t pumpCount() const { return pumps_; }

  private:
    void poll() const;

    std::function<void()> pump_;
    Clock::duration interval_{};
    mutable Clock::time_point last_{};
    mutable std::size_t work_ = 0;
    mutable std::size_t pumps_ = 0;
    mutable bool pumping_ = false;
};

}  // namespace quernel
