// What a failing call to the CAD means for the action that made it: most failures belong to one
// cell or one entity, but a CAD that cannot be reached, that stays busy or that went away fails
// every call after it too. Those end the action at once with one line that says what happened and
// what to do, instead of a line per cell or a bare error code. And the rule by which a call that
// a busy CAD rejected is tried again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "cadlink/automation.h"
#include "common/text.h"

namespace quernel {

enum class CadFailure {
    Other,         // this call only (an erased entity, a wrong argument, ...)
    Busy,          // rejected as busy, still after the waiting time
    Gone,          // the CAD closed, or crashed, under the program
    NotInstalled,  // nothing is registered for the ProgID
    NotRunning,    // registered, but no running instance is in the running-object table
    Refused,       // there, but the system refused the connection (run as another user, elevated)
};

CadFailure classifyCadFailure(std::int32_t code);
inline CadFailure classifyCadFailure(const CadError& e) {
    return classifyCadFailure(e.code());
}

// The line the log and the status bar show for a failure that ends the action; none for Other.
// progId is the one the program asked for.
std::optional<Text> cadFailureLine(CadFailure failure, const Text& progId);

// Appended to that line when a write-back stopped before its last cell.
inline constexpr char16_t kCellsLeftPending[] =
    u" 書き戻していないセルは未更新のまま残っています。";

// How long a call that the CAD rejects as busy is tried again, when no setting says otherwise.
inline constexpr std::int32_t kDefaultBusyWaitSeconds = 30;

// The line shown once for each call that has to wait.
Text busyWaitingLine(std::int32_t limitSeconds);

// The retry of a rejected call: the first waits are short, so that a CAD busy for a moment costs
// little, and they grow to a second, so that one busy for long is not asked hundreds of times.
class BusyRetry {
  public:
    explicit BusyRetry(std::uint32_t limitMs) : limitMs_(limitMs) {}

    // A call was rejected elapsedMs after it was first made: how long to wait before it is made
    // again, or none once the limit is reached (the call then fails as rejected).
    std::optional<std::uint32_t> rejected(std::uint32_t elapsedMs);

    std::uint32_t limitMs() const { return limitMs_; }
    void setLimitMs(std::uint32_t limitMs) { limitMs_ = limitMs; }

    // Told at the first rejection of a call (not at its retries).
    std::function<void()> onWaiting;

  private:
    std::uint32_t limitMs_;
    std::optional<std::uint32_t> last_;  // the elapsed time of the latest rejection
};

}  // namespace quernel
