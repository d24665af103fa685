// Counts the COM task memory (CoTaskMemAlloc: BSTRs, SAFEARRAYs, marshalling buffers) that is
// allocated while it is installed and not freed again, so that a test can show that a run of
// automation calls leaves nothing behind.
#pragma once

#ifdef _WIN32

#include <objbase.h>
#include <windows.h>

#include <mutex>
#include <unordered_set>

namespace quernel::wintest {

// Installed once for the life of the process: COM keeps calling a spy for as long as blocks it
// saw are alive, so it is never taken away.
class MallocSpy : public IMallocSpy {
  public:
    // The spy, installed on the first call in the calling thread's apartment.
    static MallocSpy& instance() {
        static MallocSpy* spy = new MallocSpy;
        return *spy;
    }

    bool installed() const { return installed_; }
    // Forgets every block seen so far.
    void mark() {
        std::lock_guard<std::mutex> lock(mutex_);
        live_.clear();
    }
    // Blocks allocated since the last mark and still alive.
    std::size_t outstanding() {
        std::lock_guard<std::mutex> lock(mutex_);
        return live_.size();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid != IID_IUnknown && riid != IID_IMallocSpy) return E_NOINTERFACE;
        *out = static_cast<IMallocSpy*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
    void* STDMETHODCALLTYPE PostAlloc(void* p) override {
        remember(p);
        return p;
    }
    void* STDMETHODCALLTYPE PreFree(void* p, BOOL) override {
        forget(p);
        return p;
    }
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* p, SIZE_T size, void** newRequest, BOOL) override {
        forget(p);
        *newRequest = p;
        return size;
    }
    void* STDMETHODCALLTYPE PostRealloc(void* p, BOOL) override {
        remember(p);
        return p;
    }
    void* STDMETHODCALLTYPE PreGetSize(void* p, BOOL) override { return p; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
    void* STDMETHODCALLTYPE PreDidAlloc(void* p, BOOL) override { return p; }
    int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}

  private:
    void remember(void* p) {
        if (!p) return;
        std::lock_guard<std::mutex> lock(mutex_);
        live_.insert(p);
    }
    void forget(void* p) {
        std::lock_guard<std::mutex> lock(mutex_);
        live_.erase(p);
    }

    MallocSpy() {
        // A freed BSTR would otherwise wait in oleaut32's cache, out of the spy's sight.
        using SetOaNoCache = void(WINAPI*)();
        if (HMODULE oleaut = GetModuleHandleW(L"oleaut32.dll")) {
            if (auto noCache = reinterpret_cast<SetOaNoCache>(
                    reinterpret_cast<void*>(GetProcAddress(oleaut, "SetOaNoCache")))) {
                noCache();
            }
        }
        installed_ = SUCCEEDED(CoRegisterMallocSpy(this));
    }

    std::mutex mutex_;
    std::unordered_set<void*> live_;
    bool installed_ = false;
};

}  // namespace quernel::wintest

#endif  // _WIN32
