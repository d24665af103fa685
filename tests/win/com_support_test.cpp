// The COM plumbing in one process: VARIANT conversions both ways, late-bound calls against an
// IDispatch of the test's own (arguments, property puts, errors), and the running-object look-up
// when nothing is registered or running.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "cadlink/win/busy_filter.h"
#include "cadlink/win/com_automation.h"
#include "cadlink/win/com_support.h"
#include "tests/win/malloc_spy.h"

namespace quernel::win {
namespace {

// DISP_E_TYPEMISMATCH, kept unsigned because an HRESULT with its top bit set is negative as a
// signed number.
constexpr std::uint32_t kTypeMismatch = 0x80020005u;

// Builds the array of doubles an automation server would return. release() hands the array over to
// the Variant, which owns it from then on; an empty vector gives an array of no elements, not an
// empty VARIANT.
Variant doublesVariant(const std::vector<double>& values) {
    SafeArray a(VT_R8, values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        double d = values[i];
        a.put(static_cast<LONG>(i), &d);
    }
    return Variant::array(VT_R8, a.release());
}

// Turns the outcome of a conversion into one string, so a single comparison checks both code and
// message: the bare description when the code is the type mismatch, the description behind "wrong
// code: " for another code, "accepted" when nothing was thrown.
std::string refusal(const std::function<void()>& convert) {
    try {
        convert();
    } catch (const CadError& e) {
        return (static_cast<std::uint32_t>(e.code()) == kTypeMismatch ? "" : "wrong code: ") +
               toUtf8(e.description());
    }
    return "accepted";
}

// The apartment is a member of the fixture, so COM is ready before a test's body begins and stays
// so until the body's local variants and objects are gone.
class ComTest : public ::testing::Test {
    ComApartment apartment_;
};

TEST_F(ComTest, ResultsOfTheRightTypeAreRead) {
    EXPECT_EQ(textOf(*Variant::text(u"部品表").get(), "TextString"), u"部品表");
    Variant nullString;
    nullString.out()->vt = VT_BSTR;  // a null BSTR is the empty string
    EXPECT_EQ(textOf(*nullString.get(), "TextString"), u"");
    // Wider than 32 bits (4294971392), so a reader that went through a 32-bit integer would lose
    // the top.
    EXPECT_EQ(int64Of(*Variant::int64(0x100001000LL).get(), "ObjectID"), 0x100001000LL);
    // A narrower integer is widened with its sign.
    EXPECT_EQ(int64Of(*Variant::int32(-7).get(), "ObjectID"), -7);
    EXPECT_EQ(int32Of(*Variant::int16(12).get(), "Alignment"), 12);
    EXPECT_TRUE(boolOf(*Variant::boolean(true).get(), "Closed"));
    EXPECT_EQ(pointOf(*doublesVariant({1.5, -2, 3}).get(), "StartPoint"), (Point3{1.5, -2, 3}));
    // Five values, not a multiple of three: a plain list of doubles may have any length, unlike a
    // point.
    EXPECT_EQ(doublesOf(*doublesVariant({0, 0, 10, 0, 10}).get(), "Coordinates"),
              (std::vector<double>{0, 0, 10, 0, 10}));
    EXPECT_TRUE(doublesOf(*doublesVariant({}).get(), "Coordinates").empty());

    // A value passed by reference is read through the reference.
    Variant point = doublesVariant({4, 5, 6});
    // Only borrows the VARIANT inside point, which keeps ownership of the array; it therefore
    // needs no clearing, and point must outlive it.
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_BYREF | VT_VARIANT;
    byRef.pvarVal = point.get();
    EXPECT_EQ(pointOf(byRef, "InsertionPoint"), (Point3{4, 5, 6}));
}

TEST_F(ComTest, ResultsOfTheWrongTypeAreRefusedByName) {
    const double nan = std::nan("");
    // Each bound is a count and a lower index: 3 by 1 makes three doubles in all, so only the
    // number of dimensions can be the reason for the refusal.
    SAFEARRAYBOUND bounds[2] = {{3, 0}, {1, 0}};
    Variant twoDimensions = Variant::array(VT_R8, SafeArrayCreate(VT_R8, 2, bounds));
    // Three elements in one dimension, as a point has, but VARIANTs instead of doubles.
    Variant variants = textArrayVariant({u"1", u"2", u"3"});
    Variant bigUnsigned;
    // The type is set by hand and the value after it. All 64 bits set is beyond the signed range,
    // and a mere cast would turn it into -1.
    bigUnsigned.out()->vt = VT_UI8;
    bigUnsigned.get()->ullVal = 0xFFFFFFFFFFFFFFFFull;
    Variant nullObject;
    // The type is right but the pointer is null, so the message names VT_DISPATCH although an
    // object was expected.
    nullObject.out()->vt = VT_DISPATCH;

    // The conversion is kept as a function, so that it throws inside refusal() and not while the
    // table is being built. The lambdas that capture do so by reference and rely on the variants
    // above still being alive.
    struct Case {
        std::function<void()> convert;
        const char* message;
    };
    const Case cases[] = {
        {[] { textOf(*Variant::int32(5).get(), "TextString"); },
         "TextString returned VT_I4 where a string was expected"},
        {[] { int32Of(*Variant::text(u"12").get(), "Count"); },
         "Count returned VT_BSTR where an integer was expected"},
        {[] { int32Of(*Variant::int64(0x100000000LL).get(), "Count"); },
         "Count returned VT_I8 where a 32-bit integer was expected"},
        {[&] { int64Of(*bigUnsigned.get(), "ObjectID"); },
         "ObjectID returned VT_UI8 where an integer was expected"},
        {[] { boolOf(*Variant::int32(1).get(), "Closed"); },
         "Closed returned VT_I4 where a boolean was expected"},
        {[] {
             // One double short: the element type fits, so the count decides and appears in the
             // message.
             pointOf(*doublesVariant({1, 2}).get(), "StartPoint");
         },
         "StartPoint returned VT_ARRAY|VT_R8 of 2 elements where a point of three doubles was "
         "expected"},
        {[] { pointOf(*doublesVariant({}).get(), "EndPoint"); },
         "EndPoint returned VT_ARRAY|VT_R8 of 0 elements where a point of three doubles was "
         "expected"},
        {[] { pointOf(*Variant().get(), "EndPoint"); },
         "EndPoint returned VT_EMPTY where a point of three doubles was expected"},
        {[&] { pointOf(*twoDimensions.get(), "InsertionPoint"); },
         "InsertionPoint returned VT_ARRAY|VT_R8 of 2 dimensions where a point of three doubles "
         "was expected"},
        {[&] { pointOf(*variants.get(), "InsertionPoint"); },
         "InsertionPoint returned VT_ARRAY|VT_VARIANT of 3 elements where a point of three "
         "doubles was expected"},
        {[&] {
             // Type and count are those of a point; one NaN among the three is enough to refuse
             // it.
             pointOf(*doublesVariant({nan, 0, 0}).get(), "TextAlignmentPoint");
         },
         "TextAlignmentPoint returned VT_ARRAY|VT_R8 of 3 elements holding a value that is not "
         "a finite number"},
        {[] { doublesOf(*Variant::text(u"0,0").get(), "Coordinates"); },
         "Coordinates returned VT_BSTR where an array of doubles was expected"},
        {[&] { dispatchOf(*nullObject.get(), "Item"); },
         "Item returned VT_DISPATCH where an object was expected"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal(c.convert), c.message);
}

// Looks at the arrays through the system's own SAFEARRAY functions as well as reading them back,
// since a mistake shared by the building and the reading helpers would cancel out in a round trip.
TEST_F(ComTest, ArgumentsHaveAutoCadsTypes) {
    Variant point = pointVariant(Point3{32, 7.5, 0});
    ASSERT_EQ(point.type(), VT_ARRAY | VT_R8);
    // Borrowed from point, which frees it.
    SAFEARRAY* a = point.get()->parray;
    // Started at -1, which neither bound should be, so a call that fails shows up in the
    // comparisons below.
    LONG lo = -1, hi = -1;
    SafeArrayGetLBound(a, 1, &lo);
    SafeArrayGetUBound(a, 1, &hi);
    EXPECT_EQ(SafeArrayGetDim(a), 1u);
    EXPECT_EQ(lo, 0);
    // The upper bound is inclusive: three coordinates have the indexes 0 to 2.
    EXPECT_EQ(hi, 2);
    EXPECT_EQ(pointOf(*point.get(), "point"), (Point3{32, 7.5, 0}));

    Variant filterType = int16ArrayVariant({0});
    ASSERT_EQ(filterType.type(), VT_ARRAY | VT_I2);
    EXPECT_EQ(int16sOf(*filterType.get(), "FilterType"), std::vector<std::int16_t>{0});

    Variant filterData = textArrayVariant({u"TEXT,*LINE"});
    // An array of VARIANTs that each hold a string, not an array of BSTRs; the element type is
    // checked next.
    ASSERT_EQ(filterData.type(), VT_ARRAY | VT_VARIANT);
    LONG index = 0;
    Variant element;
    // SafeArrayGetElement copies the element with its string, so element owns a BSTR separate from
    // the one in the array.
    ASSERT_EQ(SafeArrayGetElement(filterData.get()->parray, &index, element.out()), S_OK);
    EXPECT_EQ(element.type(), VT_BSTR);
    EXPECT_EQ(textsOf(*filterData.get(), "FilterData"), std::vector<Text>{u"TEXT,*LINE"});
}

// An automation object of the test's own: records what Invoke is given and answers as told.
class FakeObject : public IDispatch {
  public:
    // One entry for each look-up that reached the object, in order, failed ones included. A name
    // missing here on its second use shows that the caller remembered its DISPID.
    std::vector<std::wstring> lookedUp;
    // Like the two lists below, describes the latest Invoke only.
    WORD flags = 0;
    std::vector<VARTYPE> argumentTypes;  // in DISPPARAMS order (last argument first)
    std::vector<DISPID> named;
    // Decides what Invoke returns and what it leaves in the result and the EXCEPINFO; until a test
    // replaces it, calls succeed without a result.
    std::function<HRESULT(VARIANT*, EXCEPINFO*)> answer = [](VARIANT*, EXCEPINFO*) { return S_OK; };

    // Hands out a counted reference, as COM requires of a successful query.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid != IID_IUnknown && riid != IID_IDispatch) return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // Only counts and never deletes, because the tests keep the object on the stack.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override {
        return DISP_E_BADINDEX;
    }
    // Looks at the first name only. The DISPID is the name's position in lookedUp counted from 1:
    // after "SelectOnScreen" as 1, "TextString" gets 2. "Missing" is recorded too, but refused.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID,
                                            DISPID* ids) override {
        lookedUp.emplace_back(names[0]);
        if (lookedUp.back() == L"Missing") return DISP_E_UNKNOWNNAME;
        *ids = static_cast<DISPID>(lookedUp.size());
        return S_OK;
    }
    // Notes the call before answering it, so the record is there even when the answer is a
    // failure. Only the types of the arguments are kept, since the values belong to the caller and
    // may be gone after the call.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD f, DISPPARAMS* p, VARIANT* result,
                                     EXCEPINFO* info, UINT*) override {
        flags = f;
        argumentTypes.clear();
        for (UINT i = 0; i < p->cArgs; ++i)
            argumentTypes.push_back(p->rgvarg[i].vt);
        named.assign(p->rgdispidNamedArgs, p->rgdispidNamedArgs + p->cNamedArgs);
        return answer(result, info);
    }
    // The one reference stands for the test's own hold on the object, so a count back at 1 means
    // that every other holder has let go.
    ULONG refs = 1;
};

TEST_F(ComTest, LateBoundCallsPassArgumentsAndPutsByName) {
    FakeObject fake;
    {
        // The inner scope ends the holder's life before the reference count is checked.
        LateBound o{ComPtr<IDispatch>(&fake)};
        o.call("SelectOnScreen", [] {
            std::vector<Variant> args;
            args.push_back(int16ArrayVariant({0}));
            args.push_back(textArrayVariant({u"TEXT,*LINE"}));
            return args;
        }());
        // The call gave the 16-bit array first and the texts second; DISPPARAMS carries arguments
        // backwards, so they arrive the other way round.
        EXPECT_EQ(fake.argumentTypes,
                  (std::vector<VARTYPE>{VT_ARRAY | VT_VARIANT, VT_ARRAY | VT_I2}));
        EXPECT_TRUE(fake.named.empty());

        o.put("TextString", Variant::text(u"x"));
        EXPECT_EQ(fake.flags, DISPATCH_PROPERTYPUT);
        // A property put must name its value DISPID_PROPERTYPUT, or IDispatch servers may refuse
        // it; an ordinary call, as above, names nothing.
        EXPECT_EQ(fake.named, std::vector<DISPID>{DISPID_PROPERTYPUT});
        o.put("TextString", Variant::text(u"y"));
        // Three calls but two look-ups: the second put of TextString reused the DISPID. In another
        // process each look-up saved is a round trip saved.
        EXPECT_EQ(fake.lookedUp, (std::vector<std::wstring>{L"SelectOnScreen", L"TextString"}));
    }
    EXPECT_EQ(fake.refs, 1u);  // the object was released with its holder
}

TEST_F(ComTest, FailedCallsCarryTheServersCodeAndDescription) {
    FakeObject fake;
    // Declared after fake and so destroyed before it, while the object it releases still exists.
    LateBound o{ComPtr<IDispatch>(&fake)};
    // Gives the code and description of the CadError a call raises; code 0 marks a call that did
    // not fail.
    auto error = [&](const char* member) -> std::pair<std::uint32_t, std::string> {
        try {
            o.call(member);
        } catch (const CadError& e) {
            return {static_cast<std::uint32_t>(e.code()), toUtf8(e.description())};
        }
        return {0, "no error"};
    };

    // The error must carry the server's own scode, 0x80004005, and not the DISP_E_EXCEPTION that
    // merely announces it. The source string does not enter the description.
    fake.answer = [](VARIANT*, EXCEPINFO* info) {
        info->scode = E_FAIL;
        info->bstrDescription = SysAllocString(L"無効なオブジェクトです");
        info->bstrSource = SysAllocString(L"AutoCAD.Application");
        return DISP_E_EXCEPTION;
    };
    EXPECT_EQ(error("Delete"), std::make_pair(0x80004005u, std::string("無効なオブジェクトです")));

    // A server that fills EXCEPINFO only when asked to.
    fake.answer = [](VARIANT*, EXCEPINFO* info) {
        // scode and description stay unset until the caller runs this function, so a caller that
        // read the structure straight away would find no error in it. The lambda captures nothing,
        // which lets it become a plain function pointer.
        info->pfnDeferredFillIn = [](EXCEPINFO* e) -> HRESULT {
            e->scode = E_INVALIDARG;
            e->bstrDescription = SysAllocString(L"Invalid argument");
            return S_OK;
        };
        return DISP_E_EXCEPTION;
    };
    EXPECT_EQ(error("Update"), std::make_pair(0x80070057u, std::string("Invalid argument")));

    // Without an exception, the HRESULT and a message for it.
    fake.answer = [](VARIANT*, EXCEPINFO*) { return RPC_E_DISCONNECTED; };
    const auto disconnected = error("Count");
    EXPECT_EQ(disconnected.first, 0x80010108u);
    // The wording comes from the system and may depend on its language, so only its presence is
    // checked.
    EXPECT_FALSE(disconnected.second.empty());

    // The fake refuses this name at the look-up, so the answer set above plays no part and the
    // code is a different one. The message has to name the member, as the code alone would not
    // tell which one was asked for.
    const auto unknown = error("Missing");
    EXPECT_EQ(unknown.first, 0x80020006u);  // DISP_E_UNKNOWNNAME
    EXPECT_NE(unknown.second.find("(Missing)"), std::string::npos) << unknown.second;
}

// Every BSTR, SAFEARRAY and EXCEPINFO string made on the way, refusals and failed calls
// included, is freed again.
TEST_F(ComTest, NothingIsLeftAllocated) {
    auto& spy = wintest::MallocSpy::instance();
    // Without a working spy the zero counts below would prove nothing, so the test stops here.
    ASSERT_TRUE(spy.installed());
    spy.mark();
    {
        Variant text = Variant::text(u"TEXT,*LINE");
        Variant point = pointVariant(Point3{1, 2, 3});
        EXPECT_GE(spy.outstanding(), 2u);  // the spy sees them: the string and the array
    }
    EXPECT_EQ(spy.outstanding(), 0u);

    // A fresh starting point, so that the refusals are counted apart from the plain use above.
    spy.mark();
    // The Variant is a temporary: it has to free its array while the exception leaves the
    // expression.
    EXPECT_THROW(pointOf(*doublesVariant({1, 2}).get(), "StartPoint"), CadError);
    EXPECT_THROW(textOf(*Variant::int32(1).get(), "TextString"), CadError);
    {
        // The first element is a good text and the second an integer, so the reader has already
        // converted something when it gives up. The temporaries put in are gone at the end of each
        // line, which leaves the array with copies of its own.
        SafeArray mixed(VT_VARIANT, 2);
        mixed.put(0, Variant::text(u"TEXT").get());
        mixed.put(1, Variant::int32(0).get());
        Variant data = Variant::array(VT_VARIANT, mixed.release());
        EXPECT_THROW(textsOf(*data.get(), "FilterData"), CadError);  // refused at element 2
    }
    FakeObject fake;
    {
        LateBound o{ComPtr<IDispatch>(&fake)};
        // A failed call leaves four strings for the caller to free: the result and the three in
        // the EXCEPINFO. The result is the easy one to forget, as a failed call seems to have
        // none.
        fake.answer = [](VARIANT* result, EXCEPINFO* info) {
            result->vt = VT_BSTR;  // a result the server set before it failed
            result->bstrVal = SysAllocString(L"partial");
            info->scode = E_FAIL;
            info->bstrDescription = SysAllocString(L"failed");
            info->bstrSource = SysAllocString(L"AutoCAD.Application");
            info->bstrHelpFile = SysAllocString(L"acad.chm");
            return DISP_E_EXCEPTION;
        };
        EXPECT_THROW(o.call("Item",
                            [] {
                                std::vector<Variant> args;
                                args.push_back(Variant::int32(0));
                                return args;
                            }()),
                     CadError);
        // Here the call itself succeeds and the refusal comes from the conversion, so the string
        // is freed by the temporary that holds the result.
        fake.answer = [](VARIANT* result, EXCEPINFO*) {
            result->vt = VT_BSTR;
            result->bstrVal = SysAllocString(L"12");
            return S_OK;
        };
        EXPECT_THROW(int32Of(*o.call("Count").get(), "Count"), CadError);
    }
    // Checked after the holder's scope has closed, so what it kept for itself is released as well.
    EXPECT_EQ(spy.outstanding(), 0u);
}

TEST_F(ComTest, MessagesForCodesWithoutText) {
    // Falls back to the number in hexadecimal when there is no text for the code.
    EXPECT_EQ(toUtf8(hresultMessage(static_cast<HRESULT>(0xA0041234))),
              "Automation error 0xA0041234");
    EXPECT_FALSE(hresultMessage(CO_E_CLASSSTRING).empty());
}

TEST_F(ComTest, NothingRegisteredNothingRunning) {
    ComAutomationPort port;
    try {
        // ADD_FAILURE is reached only if the call returns. It records the failure without leaving
        // the test, so the look-ups below are still tried.
        port.classFromProgId(u"Quernel.NoSuchApplication.1");
        ADD_FAILURE() << "an unregistered ProgID was found";
    } catch (const CadError& e) {
        EXPECT_EQ(static_cast<std::uint32_t>(e.code()), 0x800401F3u);  // CO_E_CLASSSTRING
    }
    try {
        // A well-formed class id, so the failure comes from looking for a running object and not
        // from reading the id.
        port.activeObject("{6F1E2A58-3C4D-4B7A-9E21-000000000001}");
        ADD_FAILURE() << "an object runs for a class nobody registered";
    } catch (const CadError& e) {
        EXPECT_EQ(static_cast<std::uint32_t>(e.code()), 0x800401E3u);  // MK_E_UNAVAILABLE
    }
    EXPECT_THROW(port.activeObject("AutoCAD.Application.24"), CadError);  // not a class id
}

// The filter as COM sees it on this thread: what it answers for a rejected call, and that it
// gives the thread's previous filter back when it goes.
TEST_F(ComTest, BusyCallFilterAnswersCom) {
    IMessageFilter* before = nullptr;
    {
        // The limit is in seconds: 2 here means that waiting ends at 2000 ms in the cases below.
        BusyCallFilter filter(2);
        int told = 0;
        filter.retry().onWaiting = [&] { ++told; };
        EXPECT_EQ(BusyCallFilter::current(), &filter);
        // COM hands out the registered filter when another replaces it; put it straight back.
        IMessageFilter* com = nullptr;
        // Registering null empties the thread's slot and passes the old filter out with a
        // reference that the test must release. The calls below thus go through the very interface
        // COM holds.
        ASSERT_HRESULT_SUCCEEDED(CoRegisterMessageFilter(nullptr, &com));
        ASSERT_NE(com, nullptr);
        struct Case {
            // The answer follows COM's convention: -1 gives the call up, and a value from 100
            // upwards is the number of milliseconds to wait before trying again.
            DWORD elapsed, rejectType, answer;
        };
        // The wait equals the time already elapsed, but is at least 100 ms and at most what is
        // left of the limit: 0 gives 100, 700 gives 700, and at 1900 only 2000 - 1900 = 100
        // remain.
        const Case cases[] = {
            {0, SERVERCALL_RETRYLATER, 100},
            {150, SERVERCALL_RETRYLATER, 150},
            {700, SERVERCALL_REJECTED, 700},
            {1900, SERVERCALL_RETRYLATER, 100},  // never past the limit
            {2000, SERVERCALL_RETRYLATER, static_cast<DWORD>(-1)},
            {0, SERVERCALL_ISHANDLED, static_cast<DWORD>(-1)},  // not a busy answer
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.elapsed);
            EXPECT_EQ(com->RetryRejectedCall(nullptr, c.elapsed, c.rejectType), c.answer);
        }
        // Four of the six answers were waits, yet the callback ran once: it announces the waiting,
        // not each retry.
        EXPECT_EQ(told, 1);
        // Every question counts, including those answered by giving up.
        EXPECT_EQ(filter.consulted(), std::size(cases));
        // Calls coming in from outside are let through.
        EXPECT_EQ(com->HandleInComingCall(CALLTYPE_TOPLEVEL, nullptr, 0, nullptr),
                  static_cast<DWORD>(SERVERCALL_ISHANDLED));
        IMessageFilter* none = nullptr;
        // Puts the filter back before its destructor runs, so that the destructor finds the thread
        // as the constructor left it. The slot was empty meanwhile, hence no previous filter comes
        // out.
        ASSERT_HRESULT_SUCCEEDED(CoRegisterMessageFilter(com, &none));
        EXPECT_EQ(none, nullptr);
        // Gives back the reference received when the filter was taken out; the registration holds
        // its own.
        com->Release();
    }
    EXPECT_EQ(BusyCallFilter::current(), nullptr);
    ASSERT_HRESULT_SUCCEEDED(CoRegisterMessageFilter(nullptr, &before));
    EXPECT_EQ(before, nullptr);  // the thread had none before, and has none again
}

}  // namespace
}  // namespace quernel::win
