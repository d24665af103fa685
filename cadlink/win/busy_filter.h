// The thread's COM message filter: a call that AutoCAD rejects because it is busy (just started,
// regenerating, a dialog open) is made again after a short wait, for a bounded time, instead of
// failing at once. COM asks the filter (RetryRejectedCall) when the server answers
// SERVERCALL_RETRYLATER or SERVERCALL_REJECTED; where COM hands the rejection back without
// asking (Wine), the late-bound calls (LateBound) wait by the same rule themselves.
#pragma once

#ifdef _WIN32

#include <objbase.h>

#include <cstdint>
#include <functional>

#include "cadlink/cad_failure.h"

namespace quernel::win {

class BusyCallFilter {
  public:
    // Registered on this thread, whose apartment must already be entered (ComApartment); the
    // filter it replaces comes back when this one goes.
    explicit BusyCallFilter(std::int32_t limitSeconds = kDefaultBusyWaitSeconds);
    ~BusyCallFilter();
    BusyCallFilter(const BusyCallFilter&) = delete;
    BusyCallFilter& operator=(const BusyCallFilter&) = delete;

    // The rule, its limit and what is told when a call has to wait.
    BusyRetry& retry() { return retry_; }
    std::int32_t limitSeconds() const { return static_cast<std::int32_t>(retry_.limitMs() / 1000); }
    void setLimitSeconds(std::int32_t seconds);

    // How often COM asked this filter about a rejected call: a rejection that reaches the caller
    // without COM having asked is one it must retry itself.
    std::uint64_t consulted() const { return consulted_; }

    // The filter of the calling thread, or none.
    static BusyCallFilter* current();

  private:
    class Filter;
    friend class Filter;

    BusyRetry retry_;
    std::uint64_t consulted_ = 0;
    Filter* filter_ = nullptr;
    IMessageFilter* previous_ = nullptr;
    bool registered_ = false;
    BusyCallFilter* outer_ = nullptr;  // the thread's filter before this one
};

// Makes the call (a COM call giving an HRESULT) again while it is rejected as busy and COM did
// not retry it through the thread's filter, waiting as that filter's rule says.
HRESULT retriedWhileBusy(const std::function<HRESULT()>& call);

}  // namespace quernel::win

#endif  // _WIN32
