#include "cadlink/win/com_support.h"

#include "cadlink/win/busy_filter.h"

#ifdef _WIN32

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace quernel::win {

namespace {

constexpr HRESULT kTypeMismatch = DISP_E_TYPEMISMATCH;

Text ascii(const char* s) {
    return fromUtf8(s);
}

[[noreturn]] void raise(HRESULT hr, const Text& description) {
    throw CadError(static_cast<std::int32_t>(hr), description);
}

// What a VARIANT holds, for messages: "VT_BSTR", "VT_ARRAY|VT_R8 of 2 elements".
Text describe(const VARIANT& v) {
    static const std::pair<VARTYPE, const char*> names[] = {
        {VT_EMPTY, "VT_EMPTY"},     {VT_NULL, "VT_NULL"},
        {VT_I2, "VT_I2"},           {VT_I4, "VT_I4"},
        {VT_R4, "VT_R4"},           {VT_R8, "VT_R8"},
        {VT_CY, "VT_CY"},           {VT_DATE, "VT_DATE"},
        {VT_BSTR, "VT_BSTR"},       {VT_DISPATCH, "VT_DISPATCH"},
        {VT_ERROR, "VT_ERROR"},     {VT_BOOL, "VT_BOOL"},
        {VT_VARIANT, "VT_VARIANT"}, {VT_UNKNOWN, "VT_UNKNOWN"},
        {VT_DECIMAL, "VT_DECIMAL"}, {VT_I1, "VT_I1"},
        {VT_UI1, "VT_UI1"},         {VT_UI2, "VT_UI2"},
        {VT_UI4, "VT_UI4"},         {VT_I8, "VT_I8"},
        {VT_UI8, "VT_UI8"},         {VT_INT, "VT_INT"},
        {VT_UINT, "VT_UINT"},
    };
    const VARTYPE base = v.vt & VT_TYPEMASK;
    std::string name;
    for (const auto& [type, text] : names) {
        if (type == base) name = text;
    }
    if (name.empty()) name = "type " + std::to_string(base);
    if (v.vt & VT_BYREF) name = "VT_BYREF|" + name;
    if (v.vt & VT_ARRAY) {
        name = "VT_ARRAY|" + name;
        SAFEARRAY* a = (v.vt & VT_BYREF) ? (v.pparray ? *v.pparray : nullptr) : v.parray;
        if (a == nullptr) {
            name += " without an array";
        } else if (SafeArrayGetDim(a) != 1) {
            name += " of " + std::to_string(SafeArrayGetDim(a)) + " dimensions";
        } else {
            LONG lo = 0, hi = -1;
            SafeArrayGetLBound(a, 1, &lo);
            SafeArrayGetUBound(a, 1, &hi);
            const long long n = static_cast<long long>(hi) - lo + 1;
            name += " of " + std::to_string(n) + (n == 1 ? " element" : " elements");
        }
    }
    return ascii(name.c_str());
}

[[noreturn]] void wrongType(const VARIANT& v, const char* member, const char* expected) {
    raise(kTypeMismatch, ascii(member) + u" returned " + describe(v) + u" where " +
                             ascii(expected) + u" was expected");
}

// The value a by-reference VARIANT points to, copied into `scratch`; the VARIANT itself
// otherwise.
const VARIANT& plain(const VARIANT& v, Variant& scratch) {
    if (!(v.vt & VT_BYREF)) return v;
    check(VariantCopyInd(scratch.out(), const_cast<VARIANT*>(&v)));
    return *scratch.get();
}

// SafeArrayAccessData for the life of the object.
class ArrayData {
  public:
    explicit ArrayData(SAFEARRAY* a) : a_(a) { check(SafeArrayAccessData(a_, &data_)); }
    ~ArrayData() { SafeArrayUnaccessData(a_); }
    ArrayData(const ArrayData&) = delete;
    ArrayData& operator=(const ArrayData&) = delete;
    template <typename T>
    T* as() const {
        return static_cast<T*>(data_);
    }

  private:
    SAFEARRAY* a_;
    void* data_ = nullptr;
};

// The array of a VT_ARRAY|elementType VARIANT and its element count; one dimension only.
SAFEARRAY* vectorOf(const VARIANT& v, VARTYPE elementType, const char* member, const char* expected,
                    std::size_t& count) {
    if (v.vt != (VT_ARRAY | elementType) || v.parray == nullptr || SafeArrayGetDim(v.parray) != 1) {
        wrongType(v, member, expected);
    }
    LONG lo = 0, hi = -1;
    check(SafeArrayGetLBound(v.parray, 1, &lo));
    check(SafeArrayGetUBound(v.parray, 1, &hi));
    const long long n = static_cast<long long>(hi) - lo + 1;
    count = n > 0 ? static_cast<std::size_t>(n) : 0;
    return v.parray;
}

void requireFinite(const std::vector<double>& values, const VARIANT& v, const char* member) {
    for (double d : values) {
        if (!std::isfinite(d)) {
            raise(kTypeMismatch, ascii(member) + u" returned " + describe(v) +
                                     u" holding a value that is not a finite number");
        }
    }
}

}  // namespace

ComApartment::ComApartment() {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE: already initialised on this thread, which still wants its own uninitialise.
    initialized_ = SUCCEEDED(hr);
}

ComApartment::~ComApartment() {
    if (initialized_) CoUninitialize();
}

Text hresultMessage(HRESULT hr) {
    auto format = [](DWORD code) {
        wchar_t* buffer = nullptr;
        const DWORD n =
            FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
        Text text = n > 0 && buffer ? fromWide(buffer, n) : Text();
        LocalFree(buffer);
        while (!text.empty() && isTrimmable(text.back()))
            text.pop_back();
        return text;
    };
    Text text = format(static_cast<DWORD>(hr));
    if (text.empty() && HRESULT_FACILITY(hr) == FACILITY_WIN32) {
        text = format(static_cast<DWORD>(HRESULT_CODE(hr)));
    }
    if (text.empty()) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "Automation error 0x%08lX",
                      static_cast<unsigned long>(hr));
        text = ascii(buffer);
    }
    return text;
}

void check(HRESULT hr) {
    if (FAILED(hr)) raise(hr, hresultMessage(hr));
}

void check(HRESULT hr, const Text& context) {
    if (FAILED(hr)) raise(hr, hresultMessage(hr) + u" (" + context + u")");
}

std::string guidText(const GUID& guid) {
    wchar_t buffer[40] = {};
    const int n = StringFromGUID2(guid, buffer, 40);
    return n > 1 ? toUtf8(fromWide(buffer, static_cast<std::size_t>(n - 1))) : std::string();
}

GUID guidFromText(const std::string& text) {
    const Text wideText = fromUtf8(text);
    GUID guid{};
    // IIDFromString takes only the braced form; CLSIDFromString would also look up a ProgID.
    check(IIDFromString(wide(wideText.c_str()), &guid), fromUtf8(text));
    return guid;
}

Bstr::Bstr(TextView text) {
    if (text.size() > UINT_MAX / 2) raise(E_OUTOFMEMORY, hresultMessage(E_OUTOFMEMORY));
    b_ = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                           static_cast<UINT>(text.size()));
    if (b_ == nullptr) raise(E_OUTOFMEMORY, hresultMessage(E_OUTOFMEMORY));
}

BSTR* Bstr::out() {
    SysFreeString(b_);
    b_ = nullptr;
    return &b_;
}

VARIANT* Variant::out() {
    VariantClear(&v_);
    return &v_;
}

Variant Variant::int16(std::int16_t value) {
    Variant v;
    v.v_.vt = VT_I2;
    v.v_.iVal = value;
    return v;
}

Variant Variant::int32(std::int32_t value) {
    Variant v;
    v.v_.vt = VT_I4;
    v.v_.lVal = value;
    return v;
}

Variant Variant::real(double value) {
    Variant v;
    v.v_.vt = VT_R8;
    v.v_.dblVal = value;
    return v;
}

Variant Variant::int64(std::int64_t value) {
    Variant v;
    v.v_.vt = VT_I8;
    v.v_.llVal = value;
    return v;
}

Variant Variant::boolean(bool value) {
    Variant v;
    v.v_.vt = VT_BOOL;
    v.v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

Variant Variant::text(TextView value) {
    Bstr b(value);
    Variant v;
    v.v_.vt = VT_BSTR;
    v.v_.bstrVal = b.release();
    return v;
}

Variant Variant::dispatch(IDispatch* object) {
    Variant v;
    v.v_.vt = VT_DISPATCH;
    v.v_.pdispVal = object;
    if (object) object->AddRef();
    return v;
}

Variant Variant::array(VARTYPE elementType, SAFEARRAY* array) {
    Variant v;
    v.v_.vt = VT_ARRAY | elementType;
    v.v_.parray = array;
    return v;
}

Variant Variant::byRef(Variant& target) {
    Variant v;
    v.v_.vt = VT_BYREF | VT_VARIANT;
    v.v_.pvarVal = target.get();
    return v;
}

SafeArray::SafeArray(VARTYPE elementType, std::size_t count) {
    if (count > static_cast<std::size_t>(LONG_MAX))
        raise(E_OUTOFMEMORY, hresultMessage(E_OUTOFMEMORY));
    a_ = SafeArrayCreateVector(elementType, 0, static_cast<ULONG>(count));
    if (a_ == nullptr) raise(E_OUTOFMEMORY, hresultMessage(E_OUTOFMEMORY));
}

void SafeArray::put(LONG index, void* value) {
    check(SafeArrayPutElement(a_, &index, value));
}

Variant pointVariant(const Point3& p) {
    SafeArray a(VT_R8, 3);
    for (LONG i = 0; i < 3; ++i) {
        double d = p[static_cast<std::size_t>(i)];
        a.put(i, &d);
    }
    return Variant::array(VT_R8, a.release());
}

Variant int16ArrayVariant(const std::vector<std::int16_t>& values) {
    SafeArray a(VT_I2, values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        SHORT s = values[i];
        a.put(static_cast<LONG>(i), &s);
    }
    return Variant::array(VT_I2, a.release());
}

Variant textArrayVariant(const std::vector<Text>& values) {
    SafeArray a(VT_VARIANT, values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        Variant element = Variant::text(values[i]);
        a.put(static_cast<LONG>(i), element.get());
    }
    return Variant::array(VT_VARIANT, a.release());
}

Text textOf(const VARIANT& value, const char* member) {
    Variant scratch;
    const VARIANT& v = plain(value, scratch);
    if (v.vt != VT_BSTR) wrongType(v, member, "a string");
    return v.bstrVal ? fromWide(v.bstrVal, SysStringLen(v.bstrVal)) : Text();
}

std::int64_t int64Of(const VARIANT& value, const char* member) {
    Variant scratch;
    const VARIANT& v = plain(value, scratch);
    switch (v.vt) {
        case VT_I1:
            return v.cVal;
        case VT_UI1:
            return v.bVal;
        case VT_I2:
            return v.iVal;
        case VT_UI2:
            return v.uiVal;
        case VT_I4:
            return v.lVal;
        case VT_UI4:
            return v.ulVal;
        case VT_INT:
            return v.intVal;
        case VT_UINT:
            return v.uintVal;
        case VT_I8:
            return v.llVal;
        case VT_UI8:
            if (v.ullVal <= static_cast<ULONGLONG>(INT64_MAX))
                return static_cast<std::int64_t>(v.ullVal);
            break;
        default:
            break;
    }
    wrongType(v, member, "an integer");
}

std::int32_t int32Of(const VARIANT& value, const char* member) {
    Variant scratch;
    const VARIANT& v = plain(value, scratch);
    const std::int64_t n = int64Of(v, member);
    if (n < INT32_MIN || n > INT32_MAX) wrongType(v, member, "a 32-bit integer");
    return static_cast<std::int32_t>(n);
}

bool boolOf(const VARIANT& value, const char* member) {
    Variant scratch;
    const VARIANT& v = plain(value, scratch);
    if (v.vt != VT_BOOL) wrongType(v, member, "a boolean");
    return v.boolVal != VARIANT_FALSE;
}

double doubleOf(const VARIANT& value, const char* member) {
    Variant scratch;
    const VARIANT& v = plain(value, scratch);
    double d = 0;
    switch (v.vt) {
        case VT_R8:
            d = v.dblVal;
            break;
        case VT_R4:
            d = v.fltVal;
            break;
        case VT_I1:
        case VT_UI1:
        case VT_I2:
        case VT_UI2:
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_I8:
        case VT_UI8:
            d = static_cast<double>(int64Of(v, member));
            break;
        default:
            wrongType(v, member, "a number");
    }
    if (!std::isfinite(d)) {
        raise(kTypeMismatch, ascii(member) + u" returned " + describe(v) +
                                 u" holding a value that is not a finite number");
    }
    return d;
}

std::vector<double> doublesOf(const VARIANT& value, const char* member) {
    Variant scratch;
    const VARIANT& v = plain(value, scratch);
    std::size_t n = 0;
    SAFEARRAY* a = vectorOf(v, VT_R8, member, "an array of doubles", n);
    std::vector<double> values;
    if (n > 0) {
        ArrayData data(a);
        values.assign(data.as<double>(), data.as<double>() + n);
    }
    requireFinite(values, v, member);
    return values;
}

Point3 pointOf(const VARIANT& value, const char* member) {
    Variant scratch;
    const VARIANT& v = plain(value, scratch);
    std::size_t n = 0;
    vectorOf(v, VT_R8, member, "a point of three doubles", n);
    if (n != 3) wrongType(v, member, "a point of three doubles");
    const std::vector<double> c = doublesOf(v, member);
    return Point3{c[0], c[1], c[2]};
}

std::vector<std::int16_t> int16sOf(const VARIANT& value, const char* member) {
    Variant scratch;
    const VARIANT& v = plain(value, scratch);
    std::size_t n = 0;
    SAFEARRAY* a = vectorOf(v, VT_I2, member, "an array of 16-bit integers", n);
    std::vector<std::int16_t> values;
    if (n > 0) {
        ArrayData data(a);
        values.assign(data.as<SHORT>(), data.as<SHORT>() + n);
    }
    return values;
}

std::vector<Text> textsOf(const VARIANT& value, const char* member) {
    Variant scratch;
    const VARIANT& v = plain(value, scratch);
    std::size_t n = 0;
    SAFEARRAY* a = vectorOf(v, VT_VARIANT, member, "an array of variants", n);
    std::vector<Text> values;
    if (n > 0) {
        ArrayData data(a);
        for (std::size_t i = 0; i < n; ++i)
            values.push_back(textOf(data.as<VARIANT>()[i], member));
    }
    return values;
}

ComPtr<IDispatch> dispatchOf(const VARIANT& value, const char* member) {
    Variant scratch;
    const VARIANT& v = plain(value, scratch);
    ComPtr<IDispatch> object;
    if (v.vt == VT_DISPATCH && v.pdispVal != nullptr) {
        object = v.pdispVal;
    } else if (v.vt == VT_UNKNOWN && v.punkVal != nullptr) {
        check(v.punkVal->QueryInterface(IID_PPV_ARGS(&object)), ascii(member));
    }
    if (!object) wrongType(v, member, "an object");
    return object;
}

DISPID LateBound::id(const char* member) {
    for (const auto& [name, dispid] : ids_) {
        if (name == member) return dispid;
    }
    if (!object_) raise(E_POINTER, ascii(member) + u" called on no object");
    const Text name = ascii(member);
    LPOLESTR names[] = {const_cast<LPOLESTR>(wide(name.c_str()))};
    DISPID dispid = DISPID_UNKNOWN;
    check(retriedWhileBusy([&] {
              return object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid);
          }),
          name);
    ids_.emplace_back(member, dispid);
    return dispid;
}

namespace {

// The strings an EXCEPINFO carries, freed however the call ends.
struct ExcepInfo {
    EXCEPINFO e{};
    ExcepInfo() = default;
    ExcepInfo(const ExcepInfo&) = delete;
    ExcepInfo& operator=(const ExcepInfo&) = delete;
    ~ExcepInfo() {
        SysFreeString(e.bstrSource);
        SysFreeString(e.bstrDescription);
        SysFreeString(e.bstrHelpFile);
    }
};

}  // namespace

Variant LateBound::invoke(const char* member, WORD flags, std::vector<Variant>& args, bool put) {
    const DISPID dispid = id(member);
    // Invoke takes the arguments last first.
    std::vector<VARIANTARG> reversed(args.size());
    std::transform(args.rbegin(), args.rend(), reversed.begin(),
                   [](Variant& a) { return *a.get(); });
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    params.cArgs = static_cast<UINT>(reversed.size());
    if (put) {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    Variant result;
    ExcepInfo info;
    UINT badArgument = 0;
    const HRESULT hr = retriedWhileBusy([&] {
        return object_->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                               put ? nullptr : result.out(), &info.e, &badArgument);
    });
    if (SUCCEEDED(hr)) return result;
    if (hr == DISP_E_EXCEPTION) {
        if (info.e.pfnDeferredFillIn) info.e.pfnDeferredFillIn(&info.e);
        // A server that gives only its own wCode is reported with DISP_E_EXCEPTION.
        const HRESULT code = info.e.scode != 0 ? info.e.scode : hr;
        Text description = info.e.bstrDescription ? fromWide(info.e.bstrDescription,
                                                             SysStringLen(info.e.bstrDescription))
                                                  : Text();
        if (description.empty()) description = hresultMessage(code);
        raise(code, description);
    }
    raise(hr, hresultMessage(hr));
}

Variant LateBound::call(const char* member, std::vector<Variant> args) {
    return invoke(member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, false);
}

void LateBound::put(const char* member, Variant value) {
    std::vector<Variant> args;
    args.push_back(std::move(value));
    invoke(member, DISPATCH_PROPERTYPUT, args, true);
}

}  // namespace quernel::win

#endif  // _WIN32
