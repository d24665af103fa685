#include "textconv/yield.h"

#include <utility>

namespace quernel {

Yield::Yield(std::function<void()> pump, Clock::duration interval)
    : FPump(std::move(pump)), FInterval(interval), FLast(Clock::now()) {}

void Yield::poll() const {
    FWork = 0;
    // The pump runs the event loop, which may start work that reports to this same Yield.
    if (FPumping) return;
    const Clock::time_point now = Clock::now();
    if (now - FLast < FInterval) return;
    FPumping = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{FPumping};
    ++FCount;
    FPump();
    // Counted from the pump's return, so that a slow repaint does not leave the loop no time.
    FLast = Clock::now();
}

}  // namespace quernel
