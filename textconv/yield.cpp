#include "textconv/yield.h"

#include <utility>

namespace quernel {

Yield::Yield(std::function<void()> pump, Clock::duration interval)
    : pump_(std::move(pump)), interval_(interval), last_(Clock::now()) {}

void Yield::poll() const {
    work_ = 0;
    // The pump runs the event loop, which may start work that reports to this same Yield.
    if (pumping_) return;
    const Clock::time_point now = Clock::now();
    if (now - last_ < interval_) return;
    pumping_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{pumping_};
    ++pumps_;
    pump_();
    // Counted from the pump's return, so that a slow repaint does not leave the loop no time.
    last_ = Clock::now();
}

}  // namespace quernel
