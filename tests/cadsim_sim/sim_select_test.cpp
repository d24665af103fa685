#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cadsim/sim_cad.h"
#include "sim_fixture.h"

namespace quernel::cadsim {
namespace {

using test::line;
using test::makeDrawing;
using test::other;
using test::polyline;
using test::text;

constexpr std::int64_t kId0 = Drawing::kFirstObjectId;
const std::vector<std::int16_t> kType = {0};
const std::vector<Text> kData = {u"TEXT,*LINE"};

std::unique_ptr<CadDocument> document(SimCad& cad) {
    AutomationPort& port = cad.automation();
    return port.activeObject(port.classFromProgId(kCadProgId))->ActiveDocument();
}

std::int32_t errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const CadError& e) {
        return e.code();
    }
    return 0;
}

std::vector<std::int64_t> idsOf(CadSelectionSet& set) {
    std::vector<std::int64_t> ids;
    for (std::int32_t i = 0; i < set.Count(); ++i)
        ids.push_back(set.Item(i)->ObjectID());
    return ids;
}

std::vector<Text> namesOf(CadSelectionSet& set) {
    std::vector<Text> names;
    for (std::int32_t i = 0; i < set.Count(); ++i)
        names.push_back(set.Item(i)->EntityName());
    return names;
}

// ---------------------------------------------------------------------------------------------
// The selection-set collection and its sets

TEST(SelectionSets, AddItemCountAndDuplicateNames) {
    SimCad cad;
    cad.open(makeDrawing({}));
    auto sets = document(cad)->SelectionSets();
    EXPECT_EQ(sets->Count(), 0);
    EXPECT_EQ(sets->Add(u"ssTemp")->Name(), u"ssTemp");
    EXPECT_NE(errorOf([&] { sets->Add(u"ssTemp"); }), 0);
    // Selection set names are case-sensitive: another case is another set.
    EXPECT_EQ(sets->Add(u"SSTEMP")->Name(), u"SSTEMP");
    ASSERT_EQ(sets->Count(), 2);
    EXPECT_EQ(sets->Item(0)->Name(), u"ssTemp");
    EXPECT_EQ(sets->Item(1)->Name(), u"SSTEMP");
    EXPECT_EQ(errorOf([&] { sets->Item(2); }), hresult::E_INVALIDARG_);
    EXPECT_EQ(errorOf([&] { sets->Item(-1); }), hresult::E_INVALIDARG_);
    EXPECT_EQ(errorOf([&] { sets->Add(u""); }), hresult::E_INVALIDARG_);
}

TEST(SelectionSets, AutoCadsLimitOf128Sets) {
    SimCad cad;
    cad.open(makeDrawing({}));
    auto sets = document(cad)->SelectionSets();
    for (int i = 0; i < 128; ++i)
        sets->Add(u"s" + decText(i));
    EXPECT_NE(errorOf([&] { sets->Add(u"one more"); }), 0);
    sets->Item(0)->Delete();
    EXPECT_NO_THROW(sets->Add(u"one more"));
}

TEST(SelectionSets, ClearEmptiesDeleteRemovesAndADeletedSetRaises) {
    SimCad cad;
    cad.open(makeDrawing({line(0, 0, 1, 0), text(u"a", {0, 0, 0})}));
    auto sets = document(cad)->SelectionSets();
    auto set = sets->Add(u"ssTemp");
    set->SelectOnScreen(kType, kData);
    EXPECT_EQ(set->Count(), 2);
    set->Clear();
    EXPECT_EQ(set->Count(), 0);
    set->SelectOnScreen(kType, kData);

    auto same = sets->Item(0);  // a second reference to the same set
    set->Delete();
    EXPECT_EQ(sets->Count(), 0);
    EXPECT_TRUE(cad.selectionSetNames().empty());
    const std::vector<std::function<void()>> uses = {
        [&] { set->Name(); },  [&] { set->Count(); },  [&] { set->Item(0); },
        [&] { set->Clear(); }, [&] { set->Delete(); }, [&] { set->SelectOnScreen(kType, kData); },
        [&] { same->Name(); }, [&] { same->Count(); }};
    for (std::size_t i = 0; i < uses.size(); ++i)
        EXPECT_NE(errorOf(uses[i]), 0) << "use " << i;
    // The name is free again.
    EXPECT_EQ(sets->Add(u"ssTemp")->Count(), 0);
}

TEST(SelectionSets, ItemOutOfRangeRaises) {
    SimCad cad;
    cad.open(makeDrawing({line(0, 0, 1, 0)}));
    auto set = document(cad)->SelectionSets()->Add(u"s");
    set->SelectOnScreen(kType, kData);
    ASSERT_EQ(set->Count(), 1);
    EXPECT_EQ(errorOf([&] { set->Item(1); }), hresult::E_INVALIDARG_);
    EXPECT_EQ(errorOf([&] { set->Item(-1); }), hresult::E_INVALIDARG_);
}

// ---------------------------------------------------------------------------------------------
// SelectOnScreen: picker, filter, order

Drawing everyKind() {
    return makeDrawing({
        line(0, 0, 10, 0),                    // 0
        other("MTEXT", {{1, 1}}),             // 1
        polyline({{0, 0}, {0, 10}}, false),   // 2
        other("POLYLINE", {{0, 0}, {5, 5}}),  // 3
        other("CIRCLE", {{2, 2}}),            // 4
        other("XLINE", {{0, 0}}),             // 5
        other("INSERT", {{3, 3}}),            // 6
        other("MLINE", {{0, 0}, {1, 1}}),     // 7
        other("SPLINE", {{0, 0}, {1, 1}}),    // 8
        text(u"t", {1, 1, 0}),                // 9
        other("LINEAR_THING", {{0, 0}}),      // 10: does not end in LINE
    });
}

TEST(SelectOnScreen, TheAcquisitionFilterPassesTextAndEveryTypeEndingInLine) {
    SimCad cad;
    cad.open(everyKind());
    auto set = document(cad)->SelectionSets()->Add(u"ssTemp");
    set->SelectOnScreen(kType, kData);
    const std::vector<Text> expected = {u"AcDbLine",  u"AcDbPolyline", u"AcDb2dPolyline",
                                        u"AcDbXline", u"AcDbMline",    u"AcDbSpline",
                                        u"AcDbText"};
    EXPECT_EQ(namesOf(*set), expected);
}

TEST(SelectOnScreen, TheFilterIgnoresTheCaseOfTypeAndPattern) {
    Drawing d = everyKind();
    d.edit(0).type = "line";
    SimCad cad;
    cad.open(std::move(d));
    auto set = document(cad)->SelectionSets()->Add(u"s");
    set->SelectOnScreen(kType, {u"text,*line"});
    EXPECT_EQ(set->Count(), 7);
}

TEST(SelectOnScreen, NoFilterTakesEverythingPicked) {
    SimCad cad;
    cad.open(everyKind());
    auto set = document(cad)->SelectionSets()->Add(u"s");
    set->SelectOnScreen({}, {});
    EXPECT_EQ(set->Count(), 11);
}

TEST(SelectOnScreen, SeveralTypeConditionsMustAllHold) {
    SimCad cad;
    cad.open(everyKind());
    auto set = document(cad)->SelectionSets()->Add(u"s");
    set->SelectOnScreen({0, 0}, {u"*LINE", u"~*POLY*"});
    EXPECT_EQ(namesOf(*set),
              (std::vector<Text>{u"AcDbLine", u"AcDbXline", u"AcDbMline", u"AcDbSpline"}));
}

TEST(SelectOnScreen, FiltersItCannotUseAreInvalidArguments) {
    SimCad cad;
    cad.open(everyKind());
    auto set = document(cad)->SelectionSets()->Add(u"s");
    EXPECT_EQ(errorOf([&] { set->SelectOnScreen({0}, {}); }), hresult::E_INVALIDARG_);
    EXPECT_EQ(errorOf([&] {
                  set->SelectOnScreen({0, 8}, {u"TEXT", u"0"});
              }),
              hresult::E_INVALIDARG_);
    EXPECT_EQ(set->Count(), 0);
}

TEST(SelectOnScreen, PicksComeInDrawingOrderWithoutDuplicates) {
    SimCad cad;
    cad.open(
        makeDrawing({line(0, 0, 1, 0), line(0, 1, 1, 1), text(u"a", {0, 0, 0}), line(0, 2, 1, 2)}));
    auto set = document(cad)->SelectionSets()->Add(u"s");
    cad.setPicker(pickIds({kId0 + 3, kId0 + 2, kId0 + 3, kId0}));
    set->SelectOnScreen(kType, kData);
    EXPECT_EQ(idsOf(*set), (std::vector<std::int64_t>{kId0, kId0 + 2, kId0 + 3}));
    // A second pick adds to the set, still in drawing order and once each.
    cad.setPicker(pickIds({kId0 + 1, kId0 + 2}));
    set->SelectOnScreen(kType, kData);
    EXPECT_EQ(idsOf(*set), (std::vector<std::int64_t>{kId0, kId0 + 1, kId0 + 2, kId0 + 3}));
}

TEST(SelectOnScreen, PaperSpaceErasedAndUnknownEntitiesAreNeverPicked) {
    Drawing d = makeDrawing({line(0, 0, 1, 0), text(u"paper", {0, 0, 0}), text(u"gone", {0, 0, 0}),
                             text(u"model", {0, 0, 0})});
    d.edit(1).paperSpace = true;
    d.edit(2).erased = true;
    SimCad cad;
    cad.open(std::move(d));
    auto set = document(cad)->SelectionSets()->Add(u"s");
    set->SelectOnScreen(kType, kData);
    EXPECT_EQ(idsOf(*set), (std::vector<std::int64_t>{kId0, kId0 + 3}));

    set->Clear();
    cad.setPicker(pickIds({kId0 + 1, kId0 + 2, kId0 + 77, 0}));
    set->SelectOnScreen(kType, kData);
    EXPECT_EQ(set->Count(), 0);
}

TEST(SelectOnScreen, ACancelledPickRaisesAndLeavesTheSetAsItWas) {
    SimCad cad;
    cad.open(makeDrawing({line(0, 0, 1, 0), line(0, 1, 1, 1)}));
    auto set = document(cad)->SelectionSets()->Add(u"s");
    cad.setPicker(pickIds({kId0}));
    set->SelectOnScreen(kType, kData);
    cad.setPicker(pickCancel());
    EXPECT_EQ(errorOf([&] { set->SelectOnScreen(kType, kData); }), hresult::E_FAIL_);
    EXPECT_EQ(idsOf(*set), (std::vector<std::int64_t>{kId0}));
}

TEST(SelectOnScreen, AnyOtherPickerFailureIsACadError) {
    SimCad cad;
    cad.open(makeDrawing({line(0, 0, 1, 0)}));
    auto set = document(cad)->SelectionSets()->Add(u"s");
    cad.setPicker([](const Drawing&) -> std::vector<std::int64_t> {
        throw std::runtime_error("viewer closed");
    });
    try {
        set->SelectOnScreen(kType, kData);
        FAIL() << "no error";
    } catch (const CadError& e) {
        EXPECT_EQ(e.code(), hresult::E_FAIL_);
        EXPECT_EQ(e.description(), u"viewer closed");
    }
}

TEST(SelectOnScreen, AutoCadClosedWhileTheUserPicks) {
    SimCad cad;
    cad.open(makeDrawing({line(0, 0, 1, 0)}));
    auto set = document(cad)->SelectionSets()->Add(u"s");
    cad.setPicker([&](const Drawing& d) {
        std::vector<std::int64_t> ids = pickEverything()(d);
        cad.setState(CadState::NotRunning);
        return ids;
    });
    EXPECT_EQ(errorOf([&] { set->SelectOnScreen(kType, kData); }), hresult::RPC_E_DISCONNECTED_);
}

// ---------------------------------------------------------------------------------------------
// Built-in pickers

TEST(Pickers, EverythingTakesLiveModelSpaceEntitiesInOrder) {
    Drawing d = makeDrawing({line(0, 0, 1, 0), other("CIRCLE"), line(5, 5, 6, 6)});
    d.edit(2).paperSpace = true;
    EXPECT_EQ(pickEverything()(d), (std::vector<std::int64_t>{kId0, kId0 + 1}));
    d.edit(0).erased = true;
    EXPECT_EQ(pickEverything()(d), (std::vector<std::int64_t>{kId0 + 1}));
}

TEST(Pickers, WindowTakesWhatLiesEntirelyInside) {
    const Point3 inAp{9, 9, 0}, outAp{50, 9, 0};
    Drawing d = makeDrawing({
        line(0, 0, 10, 10),                          // 0 in, ends on the edges
        line(0, 0, 10.5, 10),                        // 1 one end outside
        polyline({{1, 1}, {2, 2}, {3, 3}}, true),    // 2 in
        polyline({{1, 1}, {2, 2}, {30, 3}}, false),  // 3 a vertex outside
        text(u"c", {5, 5, 0}, 1, 0, &inAp),          // 4 in
        text(u"c", {5, 5, 0}, 1, 0, &outAp),         // 5 alignment point outside
        text(u"l", {5, 5, 0}, 0, 0, &outAp),         // 6 left: the second point means nothing
        other("CIRCLE", {{4, 4}, {6, 6}}),           // 7 in
        other("CIRCLE", {{4, 4}, {16, 6}}),          // 8 outside
        other("XRECORD_LIKE"),                       // 9 no geometry
        line(1, 1, 2, 2),                            // 10 paper space
    });
    d.edit(10).paperSpace = true;
    const std::vector<std::int64_t> expected = {kId0, kId0 + 2, kId0 + 4, kId0 + 6, kId0 + 7};
    EXPECT_EQ(pickWindow(0, 0, 10, 10)(d), expected);
    EXPECT_EQ(pickWindow(10, 10, 0, 0)(d), expected);  // corners in either order
}

// Select without the user: a window takes what lies entirely inside, a crossing rectangle also
// what it touches; both in world coordinates, whatever plane an entity is drawn in.
TEST(Select, WindowAndCrossingRectangles) {
    Entity mirrored = polyline({{-10, 0}, {-20, 0}}, false);  // world x 10 to 20
    mirrored.extrusion = {0, 0, -1};
    Entity heavy = polyline({{0, 30}, {100, 30}}, false);
    heavy.type = "POLYLINE";
    heavy.kind = dxf::EntityKind::Polyline;
    SimCad cad;
    cad.open(makeDrawing({
        line(0, 0, 100, 0),          // 0 runs through the rectangle
        line(12, 1, 14, 1),          // 1 inside it
        mirrored,                    // 2 inside it once mirrored
        heavy,                       // 3 well above it
        text(u"t", {50, 50, 0}),     // 4 elsewhere
        other("CIRCLE", {{11, 1}}),  // 5 passes no filter
    }));
    auto set = document(cad)->SelectionSets()->Add(u"s");
    const Point3 a{9, -1, 0}, b{21, 2, 0};
    set->Select(acSelectionSetWindow, a, b, kType, kData);
    EXPECT_EQ(idsOf(*set), (std::vector<std::int64_t>{kId0 + 1, kId0 + 2}));
    set->Clear();
    set->Select(acSelectionSetCrossing, b, a, kType, kData);
    EXPECT_EQ(idsOf(*set), (std::vector<std::int64_t>{kId0, kId0 + 1, kId0 + 2}));
    // A second Select adds to the set, without duplicates.
    set->Select(acSelectionSetCrossing, Point3{-1, 29, 0}, Point3{1, 31, 0}, kType, kData);
    EXPECT_EQ(idsOf(*set), (std::vector<std::int64_t>{kId0, kId0 + 1, kId0 + 2, kId0 + 3}));

    const Point3 nowhere{std::nan(""), 0, 0};
    EXPECT_EQ(errorOf([&] { set->Select(7, a, b, kType, kData); }), hresult::E_INVALIDARG_);
    EXPECT_EQ(errorOf([&] { set->Select(acSelectionSetWindow, nowhere, b, kType, kData); }),
              hresult::E_INVALIDARG_);
    EXPECT_EQ(errorOf([&] {
                  set->Select(acSelectionSetWindow, a, b, {0, 8}, kData);
              }),
              hresult::E_INVALIDARG_);
}

TEST(Pickers, PickIdsAndCancel) {
    const Drawing d = makeDrawing({});
    EXPECT_EQ(pickIds({5, 3})(d), (std::vector<std::int64_t>{5, 3}));
    EXPECT_THROW(pickCancel()(d), PickCancelled);
}

}  // namespace
}  // namespace quernel::cadsim
