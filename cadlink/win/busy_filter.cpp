#include "cadlink/win/busy_filter.h"

#ifdef _WIN32

#include <atomic>

namespace quernel::win {

namespace {

thread_local BusyCallFilter* tCurrent = nullptr;

std::uint32_t secondsToMs(std::int32_t seconds) {
    return seconds > 0 ? static_cast<std::uint32_t>(seconds) * 1000u : 0u;
}

}  // namespace

class BusyCallFilter::Filter : public IMessageFilter {
  public:
    explicit Filter(BusyCallFilter& owner) : owner_(&owner) {}
    virtual ~Filter() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IMessageFilter) {
            *object = static_cast<IMessageFilter*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const long n = --refs_;
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }

    // Calls into this program (it serves none) are taken as they come.
    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override {
        return SERVERCALL_ISHANDLED;
    }
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD elapsedMs, DWORD rejectType) override {
        if (owner_ == nullptr) return static_cast<DWORD>(-1);
        ++owner_->consulted_;
        if (rejectType != SERVERCALL_RETRYLATER && rejectType != SERVERCALL_REJECTED) {
            return static_cast<DWORD>(-1);
        }
        const auto wait = owner_->retry_.rejected(elapsedMs);
        // 0 to 99: at once; 100 and more: after that many milliseconds; -1: give up, and the
        // call fails with RPC_E_CALL_REJECTED.
        return wait ? static_cast<DWORD>(*wait) : static_cast<DWORD>(-1);
    }
    // Input meant for the program's windows waits until the call is done, as by default.
    DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override {
        return PENDINGMSG_WAITDEFPROCESS;
    }

    // COM may hold the filter a little longer than its owner lives.
    void orphan() { owner_ = nullptr; }

  private:
    BusyCallFilter* owner_;
    std::atomic<long> refs_{1};
};

BusyCallFilter::BusyCallFilter(std::int32_t limitSeconds)
    : retry_(secondsToMs(limitSeconds)), filter_(new Filter(*this)), outer_(tCurrent) {
    // Outside an apartment of one thread COM takes no filter; the late-bound calls still wait
    // by its rule.
    registered_ = SUCCEEDED(CoRegisterMessageFilter(filter_, &previous_));
    tCurrent = this;
}

BusyCallFilter::~BusyCallFilter() {
    if (registered_) {
        IMessageFilter* mine = nullptr;
        CoRegisterMessageFilter(previous_, &mine);
        if (mine) mine->Release();
        if (previous_) previous_->Release();
    }
    filter_->orphan();
    filter_->Release();
    tCurrent = outer_;
}

void BusyCallFilter::setLimitSeconds(std::int32_t seconds) {
    retry_.setLimitMs(secondsToMs(seconds));
}

BusyCallFilter* BusyCallFilter::current() {
    return tCurrent;
}

HRESULT retriedWhileBusy(const std::function<HRESULT()>& call) {
    BusyCallFilter* filter = BusyCallFilter::current();
    const std::uint64_t consulted = filter ? filter->consulted() : 0;
    const DWORD start = GetTickCount();
    for (;;) {
        const HRESULT hr = call();
        const bool rejected = hr == RPC_E_CALL_REJECTED || hr == RPC_E_SERVERCALL_RETRYLATER;
        if (!rejected || filter == nullptr || filter->consulted() != consulted) return hr;
        const auto wait = filter->retry().rejected(GetTickCount() - start);
        if (!wait) return RPC_E_CALL_REJECTED;
        Sleep(*wait);
    }
}

}  // namespace quernel::win

#endif  // _WIN32
