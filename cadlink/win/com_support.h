// The COM plumbing of the Windows back end: owners for BSTR, VARIANT and SAFEARRAY that free
// them however a call ends, a late-bound call by member name (GetIDsOfNames, then Invoke), and
// strict conversions between VARIANTs and the values of the automation interface. AutoCAD's
// type library is not used: every member is reached by its name, with the argument and result
// types that AutoCAD's ActiveX reference gives.
//
// A result of the wrong type (a string where a number belongs, a point of two coordinates, an
// empty array) is refused with a CadError naming the member, rather than read as something it
// is not.
#pragma once

#ifdef _WIN32

#include <oaidl.h>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>
#include <wrl/client.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cadlink/automation.h"
#include "common/text.h"

namespace quernel::win {

using Microsoft::WRL::ComPtr;

// CoInitializeEx apartment-threaded for the life of the object, on the thread that made it.
class ComApartment {
  public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

  private:
    bool initialized_ = false;
};

// The system's text for an HRESULT, or "Automation error 0x80004005" when it has none.
Text hresultMessage(HRESULT hr);
// Raises CadError with the HRESULT and its message when hr is a failure.
void check(HRESULT hr);
void check(HRESULT hr, const Text& context);

inline const wchar_t* wide(const char16_t* s) {
    return reinterpret_cast<const wchar_t*>(s);
}
inline Text fromWide(const wchar_t* s, std::size_t n) {
    return Text(reinterpret_cast<const char16_t*>(s), n);
}
// A GUID as "{XXXXXXXX-...}" and back; parsing raises CadError for a malformed one.
std::string guidText(const GUID& guid);
GUID guidFromText(const std::string& text);

class Bstr {
  public:
    Bstr() = default;
    explicit Bstr(TextView text);  // raises CadError (E_OUTOFMEMORY) when it cannot be made
    ~Bstr() { SysFreeString(b_); }
    Bstr(Bstr&& other) noexcept : b_(std::exchange(other.b_, nullptr)) {}
    Bstr& operator=(Bstr&& other) noexcept {
        std::swap(b_, other.b_);
        return *this;
    }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;

    BSTR get() const { return b_; }
    BSTR* out();  // frees the current string; for functions that return a BSTR
    BSTR release() { return std::exchange(b_, nullptr); }
    Text text() const { return b_ ? fromWide(b_, SysStringLen(b_)) : Text(); }

  private:
    BSTR b_ = nullptr;
};

class Variant {
  public:
    Variant() { VariantInit(&v_); }
    ~Variant() { VariantClear(&v_); }
    Variant(Variant&& other) noexcept : Variant() { std::swap(v_, other.v_); }
    Variant& operator=(Variant&& other) noexcept {
        std::swap(v_, other.v_);
        return *this;
    }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;

    static Variant int16(std::int16_t value);
    static Variant int32(std::int32_t value);
    static Variant int64(std::int64_t value);
    static Variant real(double value);
    static Variant boolean(bool value);
    static Variant text(TextView value);
    static Variant dispatch(IDispatch* object);  // adds a reference
    // Takes the array; it is destroyed with the variant.
    static Variant array(VARTYPE elementType, SAFEARRAY* array);
    // VT_BYREF | VT_VARIANT pointing at target, for a member that returns a value through its
    // argument; target must outlive the call and receives the value.
    static Variant byRef(Variant& target);

    VARIANT* get() { return &v_; }
    const VARIANT* get() const { return &v_; }
    VARIANT* out();  // clears the current value; for functions that fill a VARIANT
    VARTYPE type() const { return v_.vt; }

  private:
    VARIANT v_;
};

// An owned one-dimensional SAFEARRAY, indices from 0.
class SafeArray {
  public:
    SafeArray(VARTYPE elementType, std::size_t count);  // raises CadError when out of memory
    ~SafeArray() {
        if (a_) SafeArrayDestroy(a_);
    }
    SafeArray(const SafeArray&) = delete;
    SafeArray& operator=(const SafeArray&) = delete;

    SAFEARRAY* get() const { return a_; }
    SAFEARRAY* release() { return std::exchange(a_, nullptr); }
    // SafeArrayPutElement: the value is copied (a BSTR or VARIANT deeply).
    void put(LONG index, void* value);

  private:
    SAFEARRAY* a_ = nullptr;
};

// Argument values as AutoCAD takes them.
Variant pointVariant(const Point3& p);  // VT_ARRAY | VT_R8, three elements
Variant int16ArrayVariant(const std::vector<std::int16_t>& values);  // VT_ARRAY | VT_I2
Variant textArrayVariant(const std::vector<Text>& values);  // VT_ARRAY | VT_VARIANT of BSTRs

// Results as the interface wants them; `member` names the member in the error.
Text textOf(const VARIANT& v, const char* member);
std::int32_t int32Of(const VARIANT& v, const char* member);
std::int64_t int64Of(const VARIANT& v, const char* member);  // VT_I8 and the smaller integers
bool boolOf(const VARIANT& v, const char* member);
double doubleOf(const VARIANT& v, const char* member);  // VT_R8, VT_R4 and the integers
Point3 pointOf(const VARIANT& v, const char* member);
std::vector<double> doublesOf(const VARIANT& v, const char* member);  // may be empty
std::vector<std::int16_t> int16sOf(const VARIANT& v, const char* member);
std::vector<Text> textsOf(const VARIANT& v, const char* member);
ComPtr<IDispatch> dispatchOf(const VARIANT& v, const char* member);  // never null

// A late-bound automation object: every call looks the member up by name (the ids are kept per
// object) and raises CadError with the server's HRESULT and EXCEPINFO description on failure.
class LateBound {
  public:
    LateBound() = default;
    explicit LateBound(ComPtr<IDispatch> object) : object_(std::move(object)) {}

    IDispatch* object() const { return object_.Get(); }

    // A property get or a method call with its arguments, first argument first.
    Variant call(const char* member, std::vector<Variant> args = {});
    void put(const char* member, Variant value);

  private:
    DISPID id(const char* member);
    Variant invoke(const char* member, WORD flags, std::vector<Variant>& args, bool put);

    ComPtr<IDispatch> object_;
    std::vector<std::pair<std::string, DISPID>> ids_;
};

}  // namespace quernel::win

#endif  // _WIN32
