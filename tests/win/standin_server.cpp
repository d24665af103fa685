// quernel-standin-cad: a stand-in for AutoCAD 2023's automation server, for the Windows tests.
// An out-of-process COM server that answers for ProgID "AutoCAD.Application.24": it puts its
// application object into the running object table and serves the simulated CAD's drawing
// (read from a DXF file) through IDispatch, with the member names, argument and result types of
// AutoCAD's ActiveX reference. Its main window is titled and classed as AutoCAD's and records
// every WM_COPYDATA it receives.
//
//   quernel-standin-cad /RegServer | /UnregServer
//   quernel-standin-cad DRAWING.dxf [--window X1,Y1,X2,Y2] [--fail MEMBER:K]...
//                       [--junk MEMBER:KIND]... [--stall MEMBER:K:EVENT] [--latency-ms MS]
//                       [--busy-ms MS [--busy-from MEMBER:K]]
//
// --window   what the user picks (everything when absent)
// --fail     the K-th call of MEMBER fails, as the simulated CAD's failOn
// --junk     MEMBER returns a value of the wrong type: string, empty-array, point2 or empty
// --stall    the K-th call of MEMBER signals the named event and never returns (the tests kill
//            the server there)
// --latency-ms  every name look-up and call of AutoCAD's members takes MS milliseconds longer,
//            as calls into a real AutoCAD, another process busy with its own work, do
// --busy-ms  for MS milliseconds from the first call of one of AutoCAD's members (from the K-th
//            call of MEMBER with --busy-from) every incoming call is rejected as AutoCAD rejects
//            them while busy: its message filter answers SERVERCALL_RETRYLATER (under Wine,
//            which ignores that answer, SERVERCALL_REJECTED)
//
// Beyond AutoCAD's own members (Quit, Document.SaveAs) the application has members of the
// stand-in's own: ReceivedCopyData, one line per WM_COPYDATA received ("dwData=1 cbData=4
// bytes=03 00 00 00"); LiveObjects, the number of automation objects alive in the server;
// Calls(NAME), how often members of that name were called so far; and CallCount and
// NameLookups, all the calls and all the name look-ups (GetIDsOfNames) of AutoCAD's members so
// far; and RejectedCalls, the incoming calls turned away as busy. The stand-in's own members are
// not counted, nor slowed (but turned away while busy, as every call is).
#include <windows.h>

#include <oleauto.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cadlink/win/com_support.h"
#include "cadsim/drawing.h"
#include "cadsim/sim_cad.h"

namespace {

using namespace quernel;
using namespace quernel::win;

constexpr wchar_t kProgId[] = L"AutoCAD.Application.24";
constexpr wchar_t kDescription[] = L"AutoCAD Application (Quernel stand-in)";
constexpr wchar_t kWindowClass[] = L"AfxMDIFrame140u";
constexpr wchar_t kWindowTitle[] = L"AutoCAD 2023 - [table.dwg]";
// The stand-in's own class identifier; AutoCAD's is not used.
constexpr CLSID kClassId = {
    0x6f1e2a58, 0x3c4d, 0x4b7a, {0x9e, 0x21, 0x5d, 0x0c, 0xad, 0x20, 0x23, 0x24}};

std::atomic<long> gLiveObjects{0};
std::wstring gCopyDataRecord;
HWND gWindow = nullptr;

struct Options {
    std::string drawing;
    std::vector<std::pair<std::string, int>> faults;
    std::map<std::string, std::string> junk;
    std::string stallMember;
    int stallCall = 0;
    std::wstring stallEvent;
    DWORD latencyMs = 0;
    DWORD busyMs = 0;
    std::string busyMember;  // empty: any of AutoCAD's members
    int busyCall = 1;
    bool window = false;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
Options gOptions;
std::map<std::string, int> gCalls;
long gCallCount = 0;
long gNameLookups = 0;
// While GetTickCount() is before this, the server is busy; 0: not busy (yet).
DWORD gBusyUntil = 0;
bool gBusyStarted = false;
long gRejectedCalls = 0;

[[noreturn]] void fail(HRESULT hr, const std::string& description) {
    throw CadError(static_cast<std::int32_t>(hr), fromUtf8(description));
}

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A value of the wrong type, for --junk.
Variant junkValue(const std::string& kind) {
    if (kind == "string") return Variant::text(u"12");
    if (kind == "empty-array") return Variant::array(VT_R8, SafeArray(VT_R8, 0).release());
    if (kind == "point2") {
        SafeArray a(VT_R8, 2);
        double d = 1;
        a.put(0, &d);
        a.put(1, &d);
        return Variant::array(VT_R8, a.release());
    }
    return Variant();
}

// The calls of a member are counted; --stall takes effect here.
void enter(const std::string& member) {
    const int n = ++gCalls[member];
    ++gCallCount;
    if (gOptions.busyMs > 0 && !gBusyStarted &&
        (gOptions.busyMember.empty() ? gCallCount == gOptions.busyCall
                                     : member == gOptions.busyMember && n == gOptions.busyCall)) {
        gBusyStarted = true;
        gBusyUntil = GetTickCount() + gOptions.busyMs;
        if (gBusyUntil == 0) gBusyUntil = 1;
    }
    if (gOptions.latencyMs > 0) Sleep(gOptions.latencyMs);
    if (member == gOptions.stallMember && n == gOptions.stallCall) {
        if (HANDLE e = OpenEventW(EVENT_MODIFY_STATE, FALSE, gOptions.stallEvent.c_str())) {
            SetEvent(e);
            CloseHandle(e);
        }
        for (;;)
            Sleep(1000);
    }
}

// The arguments of one call, first first, as the member expects them: anything but the exact
// type AutoCAD takes is refused, so the tests prove what the client sends.
class Args {
  public:
    Args(const DISPPARAMS* p, const std::string& member) : p_(p), member_(member) {}
    std::size_t count() const { return p_ ? p_->cArgs : 0; }
    const VARIANT& at(std::size_t i, VARTYPE type) const {
        if (i >= count())
            fail(DISP_E_BADPARAMCOUNT,
                 member_ + ": argument " + std::to_string(i + 1) + " missing");
        const VARIANT& v = p_->rgvarg[p_->cArgs - 1 - i];
        if (v.vt != type) {
            fail(DISP_E_TYPEMISMATCH, member_ + ": argument " + std::to_string(i + 1) +
                                          " has type " + std::to_string(v.vt) + ", not " +
                                          std::to_string(type));
        }
        return v;
    }
    // An argument that carries a value back (VT_BYREF | VT_VARIANT): the variant to fill.
    VARIANT& out(std::size_t i) const {
        const VARIANT& v = at(i, VT_BYREF | VT_VARIANT);
        if (v.pvarVal == nullptr)
            fail(E_POINTER, member_ + ": argument " + std::to_string(i + 1) + " points nowhere");
        return *v.pvarVal;
    }

  private:
    const DISPPARAMS* p_;
    std::string member_;
};

// IDispatch over a table of members; DISPIDs are the members' positions from 1. Names are
// matched without regard to case, as COM does.
class DispatchObject : public IDispatch {
  public:
    using Handler = std::function<Variant(const Args&, bool put)>;

    DispatchObject() { ++gLiveObjects; }
    virtual ~DispatchObject() { --gLiveObjects; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *object = static_cast<IDispatch*>(this);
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
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override {
        return DISP_E_BADINDEX;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        if (names == nullptr || names[0] == nullptr || ids == nullptr || count == 0) {
            return E_INVALIDARG;
        }
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i)
            ids[i] = DISPID_UNKNOWN;
        const std::string name = lower(toUtf8(fromWide(names[0], wcslen(names[0]))));
        bool own = false;
        for (std::size_t m = 0; m < members_.size(); ++m) {
            if (lower(members_[m].name) == name) {
                ids[0] = static_cast<DISPID>(m + 1);
                own = members_[m].own;
            }
        }
        if (!own) {
            ++gNameLookups;
            if (gOptions.latencyMs > 0) Sleep(gOptions.latencyMs);
        }
        if (ids[0] == DISPID_UNKNOWN || count > 1) hr = DISP_E_UNKNOWNNAME;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* info, UINT*) override {
        if (id < 1 || static_cast<std::size_t>(id) > members_.size()) return DISP_E_MEMBERNOTFOUND;
        const auto& [name, handler, own] = members_[static_cast<std::size_t>(id) - 1];
        const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
        try {
            if (!own) enter(name);
            Variant value = handler(Args(params, name), put);
            if (auto j = gOptions.junk.find(name); j != gOptions.junk.end() && !put) {
                value = junkValue(j->second);
            }
            if (result) {
                VariantInit(result);
                std::swap(*result, *value.get());  // the caller owns the result now
            }
            return S_OK;
        } catch (const CadError& e) {
            return exception(info, e.code(), e.description());
        } catch (const std::exception& e) {
            return exception(info, E_FAIL, fromUtf8(e.what()));
        }
    }

  protected:
    void member(std::string name, Handler handler) {
        members_.push_back({std::move(name), std::move(handler), false});
    }
    // A member of the stand-in's own, for the tests: neither counted nor slowed.
    void ownMember(std::string name, Handler handler) {
        members_.push_back({std::move(name), std::move(handler), true});
    }

  private:
    static HRESULT exception(EXCEPINFO* info, std::int32_t code, const Text& description) {
        if (info) {
            *info = EXCEPINFO{};
            info->scode = code;
            info->bstrSource = SysAllocString(L"AutoCAD.Application");
            info->bstrDescription = Bstr(description).release();
        }
        return DISP_E_EXCEPTION;
    }

    struct Member {
        std::string name;
        Handler handler;
        bool own;
    };
    std::atomic<long> refs_{1};
    std::vector<Member> members_;
};

// A new object handed to the client as a VT_DISPATCH result (the variant takes our reference).
template <typename T, typename... A>
Variant object(A&&... a) {
    Variant v;
    v.out()->vt = VT_DISPATCH;
    v.get()->pdispVal = new T(std::forward<A>(a)...);
    return v;
}

Variant none() {
    return Variant();
}

Variant doubles(const std::vector<double>& values) {
    SafeArray a(VT_R8, values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        double d = values[i];
        a.put(static_cast<LONG>(i), &d);
    }
    return Variant::array(VT_R8, a.release());
}

Variant point(const Point3& p) {
    return doubles({p[0], p[1], p[2]});
}

Text textArg(const Args& a, std::size_t i) {
    return textOf(a.at(i, VT_BSTR), "argument");
}

class Entity : public DispatchObject {
  public:
    explicit Entity(std::unique_ptr<CadEntity> e) : e_(std::move(e)) {
        member("EntityName", [this](const Args&, bool) { return Variant::text(e_->EntityName()); });
        member("Copy", [this](const Args&, bool) { return object<Entity>(e_->Copy()); });
        member("Update", [this](const Args&, bool) { return e_->Update(), none(); });
        member("Delete", [this](const Args&, bool) { return e_->Delete(), none(); });
        member("Coordinates", [this](const Args&, bool) { return doubles(e_->Coordinates()); });
        member("Closed", [this](const Args&, bool) { return Variant::boolean(e_->Closed()); });
        member("StartPoint", [this](const Args&, bool) { return point(e_->StartPoint()); });
        member("EndPoint", [this](const Args&, bool) { return point(e_->EndPoint()); });
        member("Alignment", [this](const Args&, bool) { return Variant::int32(e_->Alignment()); });
        member("ObjectID", [this](const Args&, bool) { return Variant::int64(e_->ObjectID()); });
        member("TextString", [this](const Args& a, bool put) {
            if (put) return e_->SetTextString(textArg(a, 0)), none();
            return Variant::text(e_->TextString());
        });
        member("InsertionPoint", [this](const Args& a, bool put) {
            if (put) {
                return e_->SetInsertionPoint(pointOf(a.at(0, VT_ARRAY | VT_R8), "argument")),
                       none();
            }
            return point(e_->InsertionPoint());
        });
        member("TextAlignmentPoint", [this](const Args& a, bool put) {
            if (put) {
                return e_->SetTextAlignmentPoint(pointOf(a.at(0, VT_ARRAY | VT_R8), "argument")),
                       none();
            }
            return point(e_->TextAlignmentPoint());
        });
        member("Height", [this](const Args&, bool) { return Variant::real(e_->Height()); });
        member("AttachmentPoint",
               [this](const Args&, bool) { return Variant::int32(e_->AttachmentPoint()); });
        member("Width", [this](const Args&, bool) { return Variant::real(e_->Width()); });
        member("ScaleFactor",
               [this](const Args&, bool) { return Variant::real(e_->ScaleFactor()); });
        member("GetBoundingBox", [this](const Args& a, bool) {
            VARIANT& lo = a.out(0);
            VARIANT& hi = a.out(1);
            Point3 p0{}, p1{};
            e_->GetBoundingBox(p0, p1);
            for (auto [to, p] : {std::pair<VARIANT*, Point3>{&lo, p0}, {&hi, p1}}) {
                Variant v = point(p);
                VariantClear(to);
                std::swap(*to, *v.get());  // the caller owns it now
            }
            return none();
        });
        member("Normal", [this](const Args&, bool) { return point(e_->Normal()); });
        member("Elevation", [this](const Args&, bool) { return Variant::real(e_->Elevation()); });
        member("Layer", [this](const Args&, bool) { return Variant::text(e_->Layer()); });
    }

  private:
    std::unique_ptr<CadEntity> e_;
};

class SelectionSet : public DispatchObject {
  public:
    explicit SelectionSet(std::unique_ptr<CadSelectionSet> s) : s_(std::move(s)) {
        member("Name", [this](const Args&, bool) { return Variant::text(s_->Name()); });
        member("Clear", [this](const Args&, bool) { return s_->Clear(), none(); });
        member("Delete", [this](const Args&, bool) { return s_->Delete(), none(); });
        member("SelectOnScreen", [this](const Args& a, bool) {
            s_->SelectOnScreen(int16sOf(a.at(0, VT_ARRAY | VT_I2), "FilterType"),
                               textsOf(a.at(1, VT_ARRAY | VT_VARIANT), "FilterData"));
            return none();
        });
        member("Count", [this](const Args&, bool) { return Variant::int32(s_->Count()); });
        member("Item", [this](const Args& a, bool) {
            return object<Entity>(s_->Item(a.at(0, VT_I4).lVal));
        });
        member("Select", [this](const Args& a, bool) {
            s_->Select(a.at(0, VT_I4).lVal, pointOf(a.at(1, VT_ARRAY | VT_R8), "Point1"),
                       pointOf(a.at(2, VT_ARRAY | VT_R8), "Point2"),
                       int16sOf(a.at(3, VT_ARRAY | VT_I2), "FilterType"),
                       textsOf(a.at(4, VT_ARRAY | VT_VARIANT), "FilterData"));
            return none();
        });
    }

  private:
    std::unique_ptr<CadSelectionSet> s_;
};

class SelectionSets : public DispatchObject {
  public:
    explicit SelectionSets(std::unique_ptr<CadSelectionSets> s) : s_(std::move(s)) {
        member("Count", [this](const Args&, bool) { return Variant::int32(s_->Count()); });
        member("Item", [this](const Args& a, bool) {
            return object<SelectionSet>(s_->Item(a.at(0, VT_I4).lVal));
        });
        member("Add", [this](const Args& a, bool) {
            return object<SelectionSet>(s_->Add(textArg(a, 0)));
        });
    }

  private:
    std::unique_ptr<CadSelectionSets> s_;
};

class Layer : public DispatchObject {
  public:
    explicit Layer(std::unique_ptr<CadLayer> l) : l_(std::move(l)) {
        member("Name", [this](const Args&, bool) { return Variant::text(l_->Name()); });
        member("Freeze", [this](const Args&, bool) { return Variant::boolean(l_->Freeze()); });
        member("LayerOn", [this](const Args&, bool) { return Variant::boolean(l_->LayerOn()); });
    }

  private:
    std::unique_ptr<CadLayer> l_;
};

class Layers : public DispatchObject {
  public:
    explicit Layers(std::unique_ptr<CadLayers> l) : l_(std::move(l)) {
        member("Count", [this](const Args&, bool) { return Variant::int32(l_->Count()); });
        member("Item", [this](const Args& a, bool) {
            return object<Layer>(l_->Item(a.at(0, VT_I4).lVal));
        });
    }

  private:
    std::unique_ptr<CadLayers> l_;
};

class Document : public DispatchObject {
  public:
    Document(std::unique_ptr<CadDocument> d, cadsim::SimCad& cad) : d_(std::move(d)) {
        member("FullName", [this](const Args&, bool) { return Variant::text(d_->FullName()); });
        member("SelectionSets",
               [this](const Args&, bool) { return object<SelectionSets>(d_->SelectionSets()); });
        member("Layers", [this](const Args&, bool) { return object<Layers>(d_->Layers()); });
        member("ObjectIdToObject", [this](const Args& a, bool) {
            return object<Entity>(d_->ObjectIdToObject(a.at(0, VT_I8).llVal));
        });
        member("Regen",
               [this](const Args& a, bool) { return d_->Regen(a.at(0, VT_I4).lVal), none(); });
        member("StartUndoMark", [this](const Args&, bool) { return d_->StartUndoMark(), none(); });
        member("EndUndoMark", [this](const Args&, bool) { return d_->EndUndoMark(), none(); });
        ownMember("SaveAs", [&cad](const Args& a, bool) {
            cadsim::writeDxf(cad.drawing(), toUtf8(textArg(a, 0)));
            return none();
        });
    }

  private:
    std::unique_ptr<CadDocument> d_;
};

class Application : public DispatchObject {
  public:
    explicit Application(cadsim::SimCad& cad)
        : app_(cad.automation().activeObject(cad.automation().classFromProgId(kCadProgId))) {
        member("HWND", [this](const Args&, bool) {
            app_->HWND();  // counted and checked as AutoCAD's; the answer is the real window
            return Variant::int64(
                static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(gWindow)));
        });
        member("ActiveDocument", [this, &cad](const Args&, bool) {
            return object<Document>(app_->ActiveDocument(), cad);
        });
        ownMember("Quit", [](const Args&, bool) { return PostQuitMessage(0), none(); });
        ownMember("ReceivedCopyData", [](const Args&, bool) {
            return Variant::text(fromWide(gCopyDataRecord.c_str(), gCopyDataRecord.size()));
        });
        ownMember("LiveObjects", [](const Args&, bool) {
            return Variant::int32(static_cast<std::int32_t>(gLiveObjects.load()));
        });
        ownMember("Calls", [](const Args& a, bool) {
            const auto it = gCalls.find(toUtf8(textArg(a, 0)));
            return Variant::int32(it == gCalls.end() ? 0 : it->second);
        });
        ownMember("CallCount",
                  [](const Args&, bool) { return Variant::int32(std::int32_t(gCallCount)); });
        ownMember("NameLookups",
                  [](const Args&, bool) { return Variant::int32(std::int32_t(gNameLookups)); });
        ownMember("RejectedCalls",
                  [](const Args&, bool) { return Variant::int32(std::int32_t(gRejectedCalls)); });
    }

  private:
    std::unique_ptr<CadApplication> app_;
};

// The server's message filter: while busy, every incoming call is turned away for later, as
// AutoCAD's is while it regenerates or shows a dialog.
class BusyServerFilter : public IMessageFilter {
  public:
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
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // static
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override {
        const bool busy = gBusyUntil != 0 && static_cast<LONG>(gBusyUntil - GetTickCount()) > 0;
        if (!busy) return SERVERCALL_ISHANDLED;
        ++gRejectedCalls;
        return busyAnswer_;
    }
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD, DWORD) override {
        return static_cast<DWORD>(-1);
    }
    DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override {
        return PENDINGMSG_WAITDEFPROCESS;
    }

  private:
    // Wine's COM (8) handles a call the filter answers SERVERCALL_RETRYLATER all the same (it
    // does not retry on the client's side, so it does not turn the call away); it does turn a
    // SERVERCALL_REJECTED call away, with RPC_E_CALL_REJECTED, which is what the client sees
    // from AutoCAD once it gives up waiting. Under Wine the stand-in answers that.
    static DWORD busyAnswer() {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        const bool wine = ntdll && GetProcAddress(ntdll, "wine_get_version");
        return wine ? SERVERCALL_REJECTED : SERVERCALL_RETRYLATER;
    }
    DWORD busyAnswer_ = busyAnswer();
};
BusyServerFilter gServerFilter;

LRESULT CALLBACK windowProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        wchar_t line[64];
        swprintf(line, 64, L"dwData=%llu cbData=%lu bytes=",
                 static_cast<unsigned long long>(copy->dwData),
                 static_cast<unsigned long>(copy->cbData));
        gCopyDataRecord += line;
        const auto* bytes = static_cast<const unsigned char*>(copy->lpData);
        for (DWORD i = 0; i < copy->cbData && bytes; ++i) {
            swprintf(line, 64, i == 0 ? L"%02X" : L" %02X", bytes[i]);
            gCopyDataRecord += line;
        }
        gCopyDataRecord += L"\n";
        return TRUE;
    }
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(w, message, wParam, lParam);
}

std::wstring guidString(const GUID& g) {
    wchar_t buffer[40] = {};
    StringFromGUID2(g, buffer, 40);
    return buffer;
}

LSTATUS setValue(HKEY root, const std::wstring& path, const std::wstring& value) {
    HKEY key = nullptr;
    LSTATUS s =
        RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (s != ERROR_SUCCESS) return s;
    s = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return s;
}

// The keys AutoCAD's installer writes for its ProgID, under HKEY_CLASSES_ROOT: Wine's
// CLSIDFromProgID does not look in the user's own classes.
int registerServer() {
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    const std::wstring clsid = guidString(kClassId);
    const std::wstring classKey = L"CLSID\\" + clsid;
    for (const auto& [path, value] : std::vector<std::pair<std::wstring, std::wstring>>{
             {kProgId, kDescription},
             {std::wstring(kProgId) + L"\\CLSID", clsid},
             {classKey, kDescription},
             {classKey + L"\\ProgID", kProgId},
             {classKey + L"\\LocalServer32", L"\"" + std::wstring(exe) + L"\""}}) {
        if (LSTATUS s = setValue(HKEY_CLASSES_ROOT, path, value); s != ERROR_SUCCESS) {
            std::fprintf(stderr, "quernel-standin-cad: cannot register (error %ld)\n", long(s));
            return 1;
        }
    }
    return 0;
}

int unregisterServer() {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kProgId);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + guidString(kClassId)).c_str());
    RegDeleteKeyW(HKEY_CLASSES_ROOT, kProgId);
    RegDeleteKeyW(HKEY_CLASSES_ROOT, (L"CLSID\\" + guidString(kClassId)).c_str());
    return 0;
}

bool parseOptions(int argc, wchar_t** argv) {
    std::vector<std::string> a;
    for (int i = 1; i < argc; ++i)
        a.push_back(toUtf8(fromWide(argv[i], wcslen(argv[i]))));
    auto split = [](const std::string& s) {
        std::vector<std::string> parts;
        std::stringstream in(s);
        for (std::string p; std::getline(in, p, ':');)
            parts.push_back(p);
        return parts;
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        const bool hasValue = i + 1 < a.size();
        if (a[i] == "--window" && hasValue) {
            gOptions.window = std::sscanf(a[++i].c_str(), "%lf,%lf,%lf,%lf", &gOptions.x1,
                                          &gOptions.y1, &gOptions.x2, &gOptions.y2) == 4;
            if (!gOptions.window) return false;
        } else if (a[i] == "--fail" && hasValue) {
            auto p = split(a[++i]);
            if (p.size() != 2) return false;
            gOptions.faults.emplace_back(p[0], std::atoi(p[1].c_str()));
        } else if (a[i] == "--junk" && hasValue) {
            auto p = split(a[++i]);
            if (p.size() != 2) return false;
            gOptions.junk[p[0]] = p[1];
        } else if (a[i] == "--stall" && hasValue) {
            auto p = split(a[++i]);
            if (p.size() != 3) return false;
            gOptions.stallMember = p[0];
            gOptions.stallCall = std::atoi(p[1].c_str());
            const Text event = fromUtf8(p[2]);
            gOptions.stallEvent.assign(event.begin(), event.end());
        } else if (a[i] == "--busy-ms" && hasValue) {
            gOptions.busyMs = static_cast<DWORD>(std::atoi(a[++i].c_str()));
        } else if (a[i] == "--busy-from" && hasValue) {
            auto p = split(a[++i]);
            if (p.size() != 2) return false;
            gOptions.busyMember = p[0];
            gOptions.busyCall = std::atoi(p[1].c_str());
        } else if (a[i] == "--latency-ms" && hasValue) {
            gOptions.latencyMs = static_cast<DWORD>(std::atoi(a[++i].c_str()));
        } else if (gOptions.drawing.empty() && a[i].rfind("--", 0) != 0) {
            gOptions.drawing = a[i];
        } else {
            return false;
        }
    }
    return !gOptions.drawing.empty();
}

HWND createMainWindow() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    if (!RegisterClassExW(&wc)) return nullptr;
    HWND w = CreateWindowExW(0, kWindowClass, kWindowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                             CW_USEDEFAULT, 640, 480, nullptr, nullptr, wc.hInstance, nullptr);
    if (w) ShowWindow(w, SW_SHOWNOACTIVATE);
    return w;
}

// Wine's services come up a few seconds after the prefix starts: the running object table
// answers once rpcss does.
HRESULT registerActive(IUnknown* application, DWORD& cookie) {
    const DWORD deadline = GetTickCount() + 60000;
    HRESULT hr = E_FAIL;
    do {
        hr = RegisterActiveObject(application, kClassId, ACTIVEOBJECT_STRONG, &cookie);
        if (SUCCEEDED(hr)) return hr;
        Sleep(100);
    } while (static_cast<LONG>(deadline - GetTickCount()) > 0);
    return hr;
}

int serve() {
    cadsim::SimCad cad;
    try {
        cad.open(cadsim::readDxf(gOptions.drawing));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quernel-standin-cad: cannot read %s: %s\n", gOptions.drawing.c_str(),
                     e.what());
        return 1;
    }
    if (gOptions.window) {
        cad.setPicker(cadsim::pickWindow(gOptions.x1, gOptions.y1, gOptions.x2, gOptions.y2));
    }
    for (const auto& [member, k] : gOptions.faults)
        cad.failOn(member, k);

    if (gOptions.busyMs > 0) {
        IMessageFilter* previous = nullptr;
        if (FAILED(CoRegisterMessageFilter(&gServerFilter, &previous))) {
            std::fprintf(stderr, "quernel-standin-cad: CoRegisterMessageFilter failed\n");
            return 1;
        }
    }
    gWindow = createMainWindow();
    if (!gWindow) {
        std::fprintf(stderr, "quernel-standin-cad: cannot create the main window\n");
        return 1;
    }
    auto* application = new Application(cad);
    DWORD cookie = 0;
    const HRESULT hr = registerActive(application, cookie);
    if (FAILED(hr)) {
        std::fprintf(stderr, "quernel-standin-cad: RegisterActiveObject failed: 0x%08lX\n",
                     static_cast<unsigned long>(hr));
        application->Release();
        return 1;
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    RevokeActiveObject(cookie, nullptr);
    CoDisconnectObject(application, 0);
    application->Release();
    // The window goes with the process: destroying a shown window first costs Wine seconds
    // without a window manager, and holds up the answer to Quit.
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && _wcsicmp(argv[1], L"/RegServer") == 0) return registerServer();
    if (argc == 2 && _wcsicmp(argv[1], L"/UnregServer") == 0) return unregisterServer();
    if (!parseOptions(argc, argv)) {
        std::fprintf(stderr,
                     "usage: quernel-standin-cad /RegServer | /UnregServer | DRAWING.dxf"
                     " [--window X1,Y1,X2,Y2] [--fail MEMBER:K] [--junk MEMBER:KIND]"
                     " [--stall MEMBER:K:EVENT] [--latency-ms MS]"
                     " [--busy-ms MS [--busy-from MEMBER:K]]\n");
        return 2;
    }
    ComApartment apartment;
    return serve();
}
