/*
 * Drives the simulated AutoCAD through its automation interface and checks both what a call
 * answers and what the drawing behind it then holds. Typically a test opens a drawing made in
 * memory, attaches to the running application, takes its active document and fetches entities by
 * object id. What the interface changed is then read directly from cad.drawing(), which goes
 * around the interface. Refusals arrive as CadError and are compared by HRESULT. Objects handed
 * out belong to one run and one document, so the order of opening, stopping and fetching matters,
 * as does the order of setting a fault and making the calls it counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cadsim/sim_cad.h"
#include "sim_fixture.h"

namespace quernel::cadsim {
namespace {

using dxf::EntityKind;
using test::line;
using test::makeDrawing;
using test::other;
using test::polyline;
using test::text;

// The id of a drawing's first entity. The entities given to makeDrawing are numbered on from it in
// order, so the one at index 2 has the id kId0 + 2.
constexpr std::int64_t kId0 = Drawing::kFirstObjectId;

// Takes the two steps of a client: program id to class id, then class id to the running object.
// Either one can raise CadError, which passes to the caller.
std::unique_ptr<CadApplication> attach(SimCad& cad) {
    AutomationPort& port = cad.automation();
    return port.activeObject(port.classFromProgId(kCadProgId));
}

// The application object is a temporary that is gone when this returns, so the tests also rely on
// a document that works without it.
std::unique_ptr<CadDocument> document(SimCad& cad) {
    return attach(cad)->ActiveDocument();
}

// The code of the CadError that f raises; 0 when it raises nothing.
std::int32_t errorOf(const std::function<void()>& f) {
    try {
        // Only CadError is turned into a code. Another exception type leaves errorOf and fails the
        // test instead of passing for a result.
        f();
    } catch (const CadError& e) {
        return e.code();
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// States

TEST(SimCadState, NotInstalledRefusesTheProgId) {
    SimCad cad;
    cad.setState(CadState::NotInstalled);
    // Caught by hand and not with errorOf, because the description is compared as well as the
    // code.
    try {
        cad.automation().classFromProgId(kCadProgId);
        FAIL() << "no error";
    } catch (const CadError& e) {
        EXPECT_EQ(e.code(), hresult::CO_E_CLASSSTRING_);
        EXPECT_EQ(e.description(), u"Invalid class string");
    }
    // Handle 0 means that there is no main window.
    EXPECT_EQ(cad.window(), 0u);
}

TEST(SimCadState, NotRunningKnowsTheClassButHasNoActiveObject) {
    SimCad cad;
    // A new SimCad starts out installed but not running. The tests that call open without setState
    // rely on open to start it.
    ASSERT_EQ(cad.state(), CadState::NotRunning);
    const std::string clsid = cad.automation().classFromProgId(kCadProgId);
    EXPECT_FALSE(clsid.empty());
    // The class id resolves although nothing runs, so a client can tell "not started" from "not
    // installed" by which of the two steps fails.
    EXPECT_EQ(errorOf([&] { cad.automation().activeObject(clsid); }), hresult::MK_E_UNAVAILABLE_);
    EXPECT_EQ(cad.window(), 0u);
    EXPECT_TRUE(cad.desktop().windows().empty());
}

TEST(SimCadState, UnknownProgIdIsAnInvalidClassStringEvenWhenRunning) {
    SimCad cad;
    // The application is running here, so the refusal below can only be about the program id,
    // which differs from kCadProgId by its version suffix.
    cad.open(makeDrawing({}));
    EXPECT_EQ(errorOf([&] { cad.automation().classFromProgId(u"AutoCAD.Application.23"); }),
              hresult::CO_E_CLASSSTRING_);
}

TEST(SimCadState, RunningWithoutDrawingHasNoActiveDocument) {
    SimCad cad;
    cad.setState(CadState::RunningNoDrawing);
    auto app = attach(cad);
    EXPECT_NE(cad.window(), 0u);
    EXPECT_EQ(static_cast<WindowHandle>(app->HWND()), cad.window());
    EXPECT_EQ(cad.desktop().window(cad.window())->title, u"AutoCAD 2023");
    // Only the fact of an error is checked, not its code.
    EXPECT_NE(errorOf([&] { app->ActiveDocument(); }), 0);
}

TEST(SimCadState, RunningShowsTheDrawingInTitleAndFullName) {
    SimCad cad;
    // The title shows the part after the last separator, while FullName keeps the whole path. Here
    // the separator is a backslash; the test that replaces the drawing uses slashes.
    cad.open(makeDrawing({line(0, 0, 1, 0)}, u"C:\\work\\表.dwg"));
    auto app = attach(cad);
    const SimWindow* w = cad.desktop().window(static_cast<WindowHandle>(app->HWND()));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->title, u"AutoCAD 2023 - [表.dwg]");
    EXPECT_EQ(w->className, u"AfxMDIFrame140u");
    EXPECT_EQ(app->ActiveDocument()->FullName(), u"C:\\work\\表.dwg");
}

TEST(SimCadState, StoppingRemovesTheWindowAndDisconnectsEveryObject) {
    SimCad cad;
    cad.open(makeDrawing({text(u"a", {0, 0, 0})}));
    // Three levels of object are held across the stop, to show that the entity and the document
    // lose their connection as the application does.
    auto app = attach(cad);
    auto doc = app->ActiveDocument();
    auto ent = doc->ObjectIdToObject(kId0);
    // Kept before the stop, since the handle has to be checked after its window is gone.
    const WindowHandle w = cad.window();
    cad.setState(CadState::NotRunning);
    EXPECT_FALSE(cad.desktop().isWindow(w));
    EXPECT_EQ(errorOf([&] { app->HWND(); }), hresult::RPC_E_DISCONNECTED_);
    EXPECT_EQ(errorOf([&] { doc->FullName(); }), hresult::RPC_E_DISCONNECTED_);
    EXPECT_EQ(errorOf([&] { ent->TextString(); }), hresult::RPC_E_DISCONNECTED_);
    // A new run gives new objects; the old ones stay dead.
    cad.setState(CadState::Running);
    EXPECT_EQ(errorOf([&] { app->HWND(); }), hresult::RPC_E_DISCONNECTED_);
    // The drawing outlives the run: no second open is needed to read the text again, only newly
    // fetched objects.
    EXPECT_EQ(document(cad)->ObjectIdToObject(kId0)->TextString(), u"a");
}

TEST(SimCadState, ReplacingTheDrawingDisconnectsItsDocumentButNotTheApplication) {
    SimCad cad;
    cad.open(makeDrawing({}, u"/a/one.dxf"));
    auto app = attach(cad);
    auto doc = app->ActiveDocument();
    // The set belongs to the first document, so it must be gone once the drawing is replaced; the
    // last check looks for it.
    doc->SelectionSets()->Add(u"ssTemp");
    cad.setDrawing(makeDrawing({}, u"/a/two.dxf"));
    EXPECT_EQ(errorOf([&] { doc->FullName(); }), hresult::RPC_E_DISCONNECTED_);
    // The same application object is asked again, and gives the new document.
    EXPECT_EQ(app->ActiveDocument()->FullName(), u"/a/two.dxf");
    EXPECT_EQ(cad.desktop().window(cad.window())->title, u"AutoCAD 2023 - [two.dxf]");
    EXPECT_TRUE(cad.selectionSetNames().empty());
}

TEST(SimCadState, SimCadOnASharedDesktopLeavesOtherWindowsAlone) {
    SimDesktop desktop;
    const WindowHandle note = desktop.addWindow(u"メモ帳", u"Notepad");
    {
        // This SimCad works on a desktop that it is given and that outlives it. The inner scope
        // ends its life, and its window must go with it while the other one stays.
        SimCad cad(desktop);
        cad.open(makeDrawing({}));
        EXPECT_EQ(desktop.windows().size(), 2u);
        EXPECT_EQ(static_cast<WindowHandle>(attach(cad)->HWND()), cad.window());
    }
    // ASSERT and not EXPECT, because the next line indexes the list.
    ASSERT_EQ(desktop.windows().size(), 1u);
    EXPECT_EQ(desktop.windows()[0].handle, note);
}

// ---------------------------------------------------------------------------------------------
// Text points: AutoCAD's rules for InsertionPoint and TextAlignmentPoint by Alignment.

struct PointRule {
    int h, v;                // DXF 72 and 73
    // In the table below, 73 = 0 gives Alignment = 72. Otherwise it is 6 + 3 * (3 - v) + h: middle
    // left (h 0, v 2) gives 6 + 3 + 0 = 9 and bottom right (h 2, v 1) gives 6 + 6 + 2 = 14.
    std::int32_t alignment;  // what Alignment reports
    bool insertionSettable;  // left, aligned, fit
    bool alignmentSettable;  // every one but left
    // True for the rows whose insertion point cannot be set. Aligned and fit texts have two
    // independent points, so setting one leaves the other where it was.
    bool movesBoth;          // setting the alignment point moves the whole text
};

class TextPointRules : public ::testing::TestWithParam<PointRule> {};

TEST_P(TextPointRules, GetAndPutFollowTheAlignment) {
    const PointRule r = GetParam();
    // The points lie (5, 5, 0) apart, so a moved text can be told from one that got the same value
    // in both.
    const Point3 ip{10, 20, 1}, ap{15, 25, 1};
    SimCad cad;
    cad.open(makeDrawing({text(u"t", ip, r.h, r.v, &ap)}));
    auto doc = document(cad);
    auto t = doc->ObjectIdToObject(kId0);
    // Returns a copy of the entity as it is at the moment of the call, so it is called anew for
    // each check instead of keeping one result.
    const auto e = [&] { return cad.drawing().entity(0); };

    EXPECT_EQ(t->Alignment(), r.alignment);
    EXPECT_EQ(t->InsertionPoint(), ip);
    // A left text reports the origin even though the drawing does hold a second point for it.
    EXPECT_EQ(t->TextAlignmentPoint(), (r.alignment == 0 ? Point3{0, 0, 0} : ap));

    // TextAlignmentPoint put
    const Point3 newAp{115, 125, 0};
    if (r.alignmentSettable) {
        t->SetTextAlignmentPoint(newAp);
        EXPECT_EQ(t->TextAlignmentPoint(), newAp);
        // The insertion point moves by the same amount as the alignment point. From (15, 25, 1) to
        // (115, 125, 0) is (100, 100, -1), which takes (10, 20, 1) to (110, 120, 0).
        EXPECT_EQ(t->InsertionPoint(), (r.movesBoth ? Point3{110, 120, 0} : ip));
        EXPECT_TRUE(e().modified);
    } else {
        EXPECT_EQ(errorOf([&] { t->SetTextAlignmentPoint(newAp); }), hresult::E_FAIL_);
        // The getter still says origin while the entity still holds ap, so the refused put must
        // not have reached either.
        EXPECT_EQ(t->TextAlignmentPoint(), (Point3{0, 0, 0}));
        EXPECT_EQ(e().alignmentPoint, ap);
        EXPECT_FALSE(e().modified);
    }

    // InsertionPoint put, on a fresh text
    cad.open(makeDrawing({text(u"t", ip, r.h, r.v, &ap)}));
    // open has replaced the drawing, so the text is fetched again through the new document; the
    // first put cannot influence this half.
    t = document(cad)->ObjectIdToObject(kId0);
    const auto f = [&] { return cad.drawing().entity(0); };
    const Point3 newIp{50, 60, 0};
    if (r.insertionSettable) {
        t->SetInsertionPoint(newIp);
        EXPECT_EQ(f().insertion, newIp);
        EXPECT_EQ(f().alignmentPoint, ap);  // a left text ignores it, aligned/fit keep it
        EXPECT_TRUE(f().modified);
    } else {
        // Such a text is placed by its alignment point, so its insertion point can be read but not
        // put. The refusal must leave the entity unmarked as well as unmoved.
        EXPECT_EQ(errorOf([&] { t->SetInsertionPoint(newIp); }), hresult::E_FAIL_);
        EXPECT_EQ(f().insertion, ip);
        EXPECT_FALSE(f().modified);
    }
}

// One row for each Alignment value from 0 to 14, in that order. A 72 of 3, 4 or 5 appears only
// together with a 73 of 0.
INSTANTIATE_TEST_SUITE_P(AllFifteen, TextPointRules,
                         ::testing::Values(PointRule{0, 0, 0, true, false, false},  // left
                                           PointRule{1, 0, 1, false, true, true},   // center
                                           PointRule{2, 0, 2, false, true, true},   // right
                                           PointRule{3, 0, 3, true, true, false},   // aligned
                                           PointRule{4, 0, 4, false, true, true},   // middle
                                           PointRule{5, 0, 5, true, true, false},   // fit
                                           PointRule{0, 3, 6, false, true, true},   // top left
                                           PointRule{1, 3, 7, false, true, true},   // top center
                                           PointRule{2, 3, 8, false, true, true},   // top right
                                           PointRule{0, 2, 9, false, true, true},   // middle left
                                           PointRule{1, 2, 10, false, true, true},  // middle center
                                           PointRule{2, 2, 11, false, true, true},  // middle right
                                           PointRule{0, 1, 12, false, true, true},  // bottom left
                                           PointRule{1, 1, 13, false, true, true},  // bottom center
                                           PointRule{2, 1, 14, false, true,
                                                     true}));  // bottom right

TEST(TextPoints, JustifiedTextWithoutSecondPointIsPlacedByItsFirst) {
    SimCad cad;
    cad.open(makeDrawing({text(u"t", {10, 20, 0}, 1, 0)}));
    auto t = document(cad)->ObjectIdToObject(kId0);
    // With no second point stored, the first one answers for it, unlike a left text, which would
    // report the origin.
    EXPECT_EQ(t->TextAlignmentPoint(), (Point3{10, 20, 0}));
    t->SetTextAlignmentPoint({12, 17, 0});
    const Entity e = cad.drawing().entity(0);
    // The put counts as a move from (10, 20, 0) to (12, 17, 0), so both points end at the same
    // place, and the entity now has a second point of its own.
    EXPECT_EQ(e.insertion, (Point3{12, 17, 0}));
    EXPECT_EQ(e.alignmentPoint, (Point3{12, 17, 0}));
    EXPECT_TRUE(e.hasAlignmentPoint);
}

TEST(TextPoints, NonFinitePointsAreRefusedAndChangeNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Point3 ap{15, 25, 0};
    SimCad cad;
    // One left and one centered text, so that each put below is one its alignment allows.
    // Otherwise the refusal would be E_FAIL and would say nothing about the number.
    cad.open(makeDrawing({text(u"l", {1, 2, 0}), text(u"c", {10, 20, 0}, 1, 0, &ap)}));
    auto doc = document(cad);
    auto left = doc->ObjectIdToObject(kId0);
    auto center = doc->ObjectIdToObject(kId0 + 1);
    // One bad coordinate is enough to refuse the whole point; the finite ones beside it are not
    // stored either.
    EXPECT_EQ(errorOf([&] { left->SetInsertionPoint({nan, 0, 0}); }), hresult::E_INVALIDARG_);
    EXPECT_EQ(errorOf([&] { center->SetTextAlignmentPoint({0, inf, 0}); }), hresult::E_INVALIDARG_);
    EXPECT_EQ(cad.drawing().entity(0).insertion, (Point3{1, 2, 0}));
    EXPECT_EQ(cad.drawing().entity(1).alignmentPoint, ap);
    EXPECT_FALSE(cad.drawing().entity(0).modified || cad.drawing().entity(1).modified);
}

// ---------------------------------------------------------------------------------------------
// Entities

TEST(SimEntity, TextStringReadsAndWritesTheDrawing) {
    SimCad cad;
    cad.open(makeDrawing({text(u"旧", {0, 0, 0})}));
    auto t = document(cad)->ObjectIdToObject(kId0);
    EXPECT_EQ(t->TextString(), u"旧");
    t->SetTextString(u"新しい ＡＢＣ");
    // The full-width letters must arrive as they were written, without being folded to ASCII.
    EXPECT_EQ(cad.drawing().entity(0).text, u"新しい ＡＢＣ");
    EXPECT_TRUE(cad.drawing().entity(0).modified);
    EXPECT_EQ(t->TextString(), u"新しい ＡＢＣ");
    EXPECT_EQ(t->ObjectID(), kId0);
}

TEST(SimEntity, LinesAndPolylinesGiveTheirGeometry) {
    SimCad cad;
    // The fifth number of line is the height shared by both ends.
    cad.open(makeDrawing({line(1, 2, 3, 4, 7.5), polyline({{0, 0}, {10, 0}, {10, 5}}, true)}));
    auto doc = document(cad);
    auto l = doc->ObjectIdToObject(kId0);
    EXPECT_EQ(l->StartPoint(), (Point3{1, 2, 7.5}));
    EXPECT_EQ(l->EndPoint(), (Point3{3, 4, 7.5}));
    auto p = doc->ObjectIdToObject(kId0 + 1);
    // A light polyline gives two numbers a vertex, so three vertices make six; its height is not
    // among them.
    EXPECT_EQ(p->Coordinates(), (std::vector<double>{0, 0, 10, 0, 10, 5}));
    EXPECT_TRUE(p->Closed());
}

// As AutoCAD hands them over: a polyline's coordinates in its own plane with that plane's
// normal and elevation; a heavy one's three numbers a vertex and its name by its flags; a
// text's points in the world, and set from the world.
TEST(SimEntity, PlanesOfPolylinesAndTexts) {
    // The helper makes a light polyline. Type and kind are both changed, so that it is treated as
    // a heavy one throughout.
    Entity heavy = polyline({{1, 2}, {3, 4}}, false);
    heavy.type = "POLYLINE";
    heavy.kind = EntityKind::Polyline;
    heavy.elevation = 5;
    // Pointing down and not of unit length: Normal must report (0, 0, -1).
    heavy.extrusion = {0, 0, -2};
    Entity mesh = heavy;
    // The flag value 16 turns the name into that of a polygon mesh, though the type remains
    // POLYLINE.
    mesh.polylineFlags = 16;
    Entity flat = polyline({{0, 0}, {1, 0}}, false);
    flat.extrusion = {0, 0, 0};  // of zero length: +Z
    // The drawing stores this point in the text's own plane. With a normal of -Z the plane's X
    // axis runs against the world's, so the stored x of -10 is 10 in the world while y stays 3.
    Entity mirrored = text(u"t", {-10, 3, 0});
    mirrored.extrusion = {0, 0, -1};
    SimCad cad;
    cad.open(makeDrawing({heavy, mesh, flat, mirrored}));
    auto doc = document(cad);

    auto p = doc->ObjectIdToObject(kId0);
    EXPECT_EQ(p->EntityName(), u"AcDb2dPolyline");
    // The third number of each vertex is the elevation, 5.
    EXPECT_EQ(p->Coordinates(), (std::vector<double>{1, 2, 5, 3, 4, 5}));
    EXPECT_EQ(p->Normal(), (Point3{0, 0, -1}));
    EXPECT_EQ(p->Elevation(), 5);
    EXPECT_FALSE(p->Closed());
    EXPECT_EQ(doc->ObjectIdToObject(kId0 + 1)->EntityName(), u"AcDbPolygonMesh");
    EXPECT_EQ(doc->ObjectIdToObject(kId0 + 2)->Normal(), (Point3{0, 0, 1}));

    auto t = doc->ObjectIdToObject(kId0 + 3);
    EXPECT_EQ(t->InsertionPoint(), (Point3{10, 3, 0}));
    t->SetInsertionPoint({20, 3, 0});
    // The put goes the other way: the world's 20 is stored as -20. If only one direction
    // converted, a text read and written back would jump to its mirror image.
    EXPECT_EQ(cad.drawing().entity(3).insertion, (Point3{-20, 3, 0}));
    EXPECT_EQ(t->Normal(), (Point3{0, 0, -1}));
}

struct NameCase {
    const char* type;
    EntityKind kind;
    const char16_t* name;
};

class EntityNames : public ::testing::TestWithParam<NameCase> {};

// Calls the naming function directly on a bare entity, with no application or drawing involved.
TEST_P(EntityNames, ByDxfType) {
    Entity e;
    e.type = GetParam().type;
    e.kind = GetParam().kind;
    EXPECT_EQ(entityNameOf(e), GetParam().name);
}

// MTEXT, INSERT and the two polylines show names that do not follow from the type's spelling.
// WHATEVER shows the fallback for an unknown type: the prefix, then the type with only its first
// letter capital. POLYLINE is named alike here with kind Other and above with kind Polyline.
INSTANTIATE_TEST_SUITE_P(
    Types, EntityNames,
    ::testing::Values(NameCase{"LINE", EntityKind::Line, u"AcDbLine"},
                      NameCase{"LWPOLYLINE", EntityKind::LwPolyline, u"AcDbPolyline"},
                      NameCase{"TEXT", EntityKind::Text, u"AcDbText"},
                      NameCase{"POLYLINE", EntityKind::Other, u"AcDb2dPolyline"},
                      NameCase{"SPLINE", EntityKind::Other, u"AcDbSpline"},
                      NameCase{"XLINE", EntityKind::Other, u"AcDbXline"},
                      NameCase{"MLINE", EntityKind::Other, u"AcDbMline"},
                      NameCase{"MTEXT", EntityKind::Other, u"AcDbMText"},
                      NameCase{"CIRCLE", EntityKind::Other, u"AcDbCircle"},
                      NameCase{"ARC", EntityKind::Other, u"AcDbArc"},
                      NameCase{"INSERT", EntityKind::Other, u"AcDbBlockReference"},
                      NameCase{"POINT", EntityKind::Other, u"AcDbPoint"},
                      NameCase{"WHATEVER", EntityKind::Other, u"AcDbWhatever"}));

struct KindCall {
    const char* what;
    int entity;  // index in the drawing of KindMismatch
    // Makes the one call that the entity's kind does not have; what it returns is of no interest.
    std::function<void(CadEntity&)> call;
};

class KindMismatch : public ::testing::TestWithParam<KindCall> {};

TEST_P(KindMismatch, MemberOfAnotherKindIsAnUnknownName) {
    SimCad cad;
    cad.open(makeDrawing({line(0, 0, 1, 1), polyline({{0, 0}, {1, 0}}, false),
                          text(u"t", {0, 0, 0}), other("CIRCLE", {{0, 0}})}));
    auto e = document(cad)->ObjectIdToObject(kId0 + GetParam().entity);
    // The code a late-bound caller gets for a member that the object does not have, which keeps it
    // apart from the E_FAIL of a put refused by alignment.
    EXPECT_EQ(errorOf([&] { GetParam().call(*e); }), hresult::DISP_E_UNKNOWNNAME_);
    EXPECT_FALSE(cad.drawing().entity(static_cast<std::size_t>(GetParam().entity)).modified);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, KindMismatch,
    ::testing::Values(
        KindCall{"line.Coordinates", 0, [](CadEntity& e) { e.Coordinates(); }},
        KindCall{"line.TextString", 0, [](CadEntity& e) { e.TextString(); }},
        KindCall{"polyline.StartPoint", 1, [](CadEntity& e) { e.StartPoint(); }},
        KindCall{"polyline.Alignment", 1, [](CadEntity& e) { e.Alignment(); }},
        KindCall{"text.Closed", 2, [](CadEntity& e) { e.Closed(); }},
        KindCall{"text.EndPoint", 2, [](CadEntity& e) { e.EndPoint(); }},
        KindCall{"circle.SetTextString", 3, [](CadEntity& e) { e.SetTextString(u"x"); }},
        KindCall{"circle.InsertionPoint", 3, [](CadEntity& e) { e.InsertionPoint(); }}),
    [](const auto& info) {
        // The names of parameterized tests may not contain dots, so line.Coordinates becomes
        // line_Coordinates.
        std::string n = info.param.what;
        for (char& c : n) {
            if (c == '.') c = '_';
        }
        return n;
    });

TEST(SimEntity, EveryKindHasTheCommonMembers) {
    SimCad cad;
    // A circle has none of the geometry or text members tried above, so what works here does not
    // depend on the kind.
    cad.open(makeDrawing({other("CIRCLE", {{0, 0}})}));
    auto c = document(cad)->ObjectIdToObject(kId0);
    EXPECT_EQ(c->EntityName(), u"AcDbCircle");
    EXPECT_EQ(c->ObjectID(), kId0);
    c->Update();
    EXPECT_NE(c->Copy()->ObjectID(), kId0);
}

TEST(SimEntity, ObjectIdToObjectOfUnknownOrErasedIdFails) {
    SimCad cad;
    cad.open(makeDrawing({text(u"a", {0, 0, 0}), text(u"b", {0, 0, 0})}));
    auto doc = document(cad);
    // Ids start at kId0, so 0 belongs to no entity.
    EXPECT_NE(errorOf([&] { doc->ObjectIdToObject(0); }), 0);
    EXPECT_NE(errorOf([&] { doc->ObjectIdToObject(kId0 + 99); }), 0);
    doc->ObjectIdToObject(kId0 + 1)->Delete();
    EXPECT_NE(errorOf([&] { doc->ObjectIdToObject(kId0 + 1); }), 0);
    // Erasing the second entity must not disturb the lookup of the first.
    EXPECT_EQ(doc->ObjectIdToObject(kId0)->TextString(), u"a");
}

TEST(SimEntity, ErasedEntityRaisesOnEveryMember) {
    SimCad cad;
    cad.open(makeDrawing({text(u"a", {0, 0, 0})}));
    std::vector<std::pair<std::int64_t, ChangeKind>> changes;
    // Records each notification in order, so that a test can check both what was reported and that
    // nothing else was.
    cad.onChange([&](std::int64_t id, ChangeKind k) { changes.emplace_back(id, k); });
    auto t = document(cad)->ObjectIdToObject(kId0);
    t->Delete();
    // Delete marks the entity and leaves it in the drawing, which is why index 0 can still be read
    // here and at the end.
    EXPECT_TRUE(cad.drawing().entity(0).erased);
    EXPECT_TRUE(cad.drawing().entity(0).modified);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], std::make_pair(kId0, ChangeKind::Delete));

    // These go through the object fetched before the erasure. Even ObjectID, which needs nothing
    // from the drawing's geometry, must fail, and so must a second Delete.
    const std::vector<std::function<void()>> calls = {[&] { t->EntityName(); },
                                                      [&] { t->Copy(); },
                                                      [&] { t->Update(); },
                                                      [&] { t->Delete(); },
                                                      [&] { t->Alignment(); },
                                                      [&] { t->ObjectID(); },
                                                      [&] { t->TextString(); },
                                                      [&] { t->SetTextString(u"x"); },
                                                      [&] { t->InsertionPoint(); },
                                                      [&] {
                                                          t->SetInsertionPoint({0, 0, 0});
                                                      },
                                                      [&] { t->TextAlignmentPoint(); }};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_NE(errorOf(calls[i]), 0) << "call " << i;
    }
    // Still the one notification of the first Delete: a refused call reports nothing.
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_EQ(cad.drawing().entity(0).text, u"a");
}

TEST(SimEntity, CopyMakesANewEntityAtTheEndWithNewIdAndHandle) {
    const Point3 ap{15, 25, 0};
    SimCad cad;
    cad.open(makeDrawing({text(u"tmpl", {10, 20, 0}, 1, 0, &ap), line(0, 0, 1, 0)}));
    std::vector<std::pair<std::int64_t, ChangeKind>> changes;
    cad.onChange([&](std::int64_t id, ChangeKind k) { changes.emplace_back(id, k); });
    auto doc = document(cad);
    auto copy = doc->ObjectIdToObject(kId0)->Copy();
    const std::int64_t newId = copy->ObjectID();

    // A reference to the live drawing, so the checks further down see the edits made through the
    // interface after this line.
    const Drawing& d = cad.drawing();
    ASSERT_EQ(d.size(), 3u);
    // Appended after the line, not put next to its template at index 0.
    EXPECT_EQ(d.entity(2).objectId, newId);
    EXPECT_NE(newId, kId0);
    EXPECT_NE(newId, kId0 + 1);
    EXPECT_FALSE(d.entity(2).handle.empty());
    EXPECT_NE(d.entity(2).handle, d.entity(0).handle);
    EXPECT_NE(d.entity(2).handle, d.entity(1).handle);
    ASSERT_EQ(changes.size(), 1u);
    // The notification carries the id of the new entity, not that of the one copied.
    EXPECT_EQ(changes[0], std::make_pair(newId, ChangeKind::Copy));

    // The copy is a text of its own: changing it leaves the template alone.
    EXPECT_EQ(copy->TextString(), u"tmpl");
    EXPECT_EQ(copy->Alignment(), 1);
    copy->SetTextString(u"new");
    copy->SetTextAlignmentPoint({32, 7.5, 0});
    EXPECT_EQ(doc->ObjectIdToObject(newId)->TextString(), u"new");
    EXPECT_EQ(d.entity(0).text, u"tmpl");
    EXPECT_EQ(d.entity(0).alignmentPoint, ap);
    // The copy took over the centered alignment, so it moves as a whole: from (15, 25) to (32,
    // 7.5) is (17, -17.5), which takes (10, 20) to (27, 2.5).
    EXPECT_EQ(d.entity(2).insertion, (Point3{27, 2.5, 0}));

    // Picked after the copy, it comes out last.
    auto set = doc->SelectionSets()->Add(u"s");
    // Group code 0 filters by entity type. The comma separates alternatives and the star stands
    // for any beginning, so TEXT matches both texts and *LINE the line: three in all.
    set->SelectOnScreen({0}, {u"TEXT,*LINE"});
    ASSERT_EQ(set->Count(), 3);
    // Item counts from 0, so 2 is the last of three.
    EXPECT_EQ(set->Item(2)->ObjectID(), newId);
}

TEST(SimDocument, UpdateAndRegenNotify) {
    SimCad cad;
    cad.open(makeDrawing({text(u"a", {0, 0, 0})}));
    std::vector<std::pair<std::int64_t, ChangeKind>> changes;
    cad.onChange([&](std::int64_t id, ChangeKind k) { changes.emplace_back(id, k); });
    auto doc = document(cad);
    doc->ObjectIdToObject(kId0)->Update();
    doc->Regen(0);
    EXPECT_EQ(errorOf([&] { doc->Regen(7); }), hresult::E_INVALIDARG_);
    // The refused Regen leaves no entry. The accepted one reports id 0, as it concerns no single
    // entity.
    const std::vector<std::pair<std::int64_t, ChangeKind>> expected = {{kId0, ChangeKind::Update},
                                                                       {0, ChangeKind::Regen}};
    EXPECT_EQ(changes, expected);
}

// ---------------------------------------------------------------------------------------------
// Fault injection and call counts

struct FaultCase {
    // Goes to failOn as it stands and must also appear in the description of the error.
    const char* member;
    // Which call fails, counted from 1 beginning after failOn.
    int k;
    // It must reach the member exactly once, or the count would drift from the loop's. Other
    // members may be called on the way there.
    std::function<void(CadDocument&, CadApplication&)> call;  // one call of the member
};

class FaultInjection : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultInjection, OnlyTheKthCallFailsNamingTheMember) {
    const FaultCase& c = GetParam();
    SimCad cad;
    cad.open(makeDrawing({text(u"a", {0, 0, 0}), line(0, 0, 1, 0)}));
    auto app = attach(cad);
    auto doc = app->ActiveDocument();
    // The Item and SelectOnScreen cases need a set at index 0.
    doc->SelectionSets()->Add(u"existing");
    c.call(*doc, *app);  // calls before failOn do not count
    cad.failOn(c.member, c.k);
    // Runs one call past the fault. With k = 2, call 1 passes, call 2 fails and call 3 passes
    // again, so a fault is used up once it has struck.
    for (int i = 1; i <= c.k + 1; ++i) {
        try {
            c.call(*doc, *app);
            // Reached only when the call raised nothing, so it fails for i = k; the check in the
            // handler covers the opposite mistake.
            EXPECT_NE(i, c.k) << "call " << i << " should have failed";
        } catch (const CadError& e) {
            EXPECT_EQ(i, c.k) << "call " << i << " failed: " << e.what();
            EXPECT_EQ(e.code(), hresult::E_FAIL_);
            EXPECT_NE(toUtf8(e.description()).find(c.member), std::string::npos) << e.what();
        }
    }
}

// The text is kId0 and the line kId0 + 1, so each case asks an entity whose kind has the member.
// The Add case deletes its set again, which lets each repeat begin with the same sets.
INSTANTIATE_TEST_SUITE_P(
    Members, FaultInjection,
    ::testing::Values(
        FaultCase{"TextString.get", 2,
                  [](CadDocument& d, CadApplication&) { d.ObjectIdToObject(kId0)->TextString(); }},
        FaultCase{
            "TextString.put", 1,
            [](CadDocument& d, CadApplication&) { d.ObjectIdToObject(kId0)->SetTextString(u"x"); }},
        FaultCase{"InsertionPoint.put", 3,
                  [](CadDocument& d, CadApplication&) {
                      // The text is left-aligned, so this put succeeds unless the fault strikes.
                      d.ObjectIdToObject(kId0)->SetInsertionPoint({1, 1, 0});
                  }},
        FaultCase{"ObjectIdToObject", 2,
                  [](CadDocument& d, CadApplication&) { d.ObjectIdToObject(kId0); }},
        FaultCase{"Copy", 1,
                  [](CadDocument& d, CadApplication&) { d.ObjectIdToObject(kId0)->Copy(); }},
        FaultCase{"Update", 2,
                  [](CadDocument& d, CadApplication&) { d.ObjectIdToObject(kId0)->Update(); }},
        FaultCase{
            "EntityName", 1,
            [](CadDocument& d, CadApplication&) { d.ObjectIdToObject(kId0 + 1)->EntityName(); }},
        FaultCase{
            "StartPoint", 2,
            [](CadDocument& d, CadApplication&) { d.ObjectIdToObject(kId0 + 1)->StartPoint(); }},
        FaultCase{"SelectionSets.Add", 1,
                  [](CadDocument& d, CadApplication&) { d.SelectionSets()->Add(u"s")->Delete(); }},
        FaultCase{"Count", 2, [](CadDocument& d, CadApplication&) { d.SelectionSets()->Count(); }},
        FaultCase{"Item", 1, [](CadDocument& d, CadApplication&) { d.SelectionSets()->Item(0); }},
        FaultCase{"SelectOnScreen", 2,
                  [](CadDocument& d, CadApplication&) {
                      d.SelectionSets()->Item(0)->SelectOnScreen({0}, {u"TEXT,*LINE"});
                  }},
        FaultCase{"Regen", 1, [](CadDocument& d, CadApplication&) { d.Regen(0); }},
        FaultCase{"FullName", 2, [](CadDocument& d, CadApplication&) { d.FullName(); }},
        FaultCase{"HWND", 3, [](CadDocument&, CadApplication& a) { a.HWND(); }},
        FaultCase{"ActiveDocument", 1,
                  [](CadDocument&, CadApplication& a) { a.ActiveDocument(); }}),
    [](const auto& info) {
        std::string n = info.param.member;
        for (char& c : n) {
            if (c == '.') c = '_';
        }
        return n;
    });

TEST(FaultInjection, AnInjectedFailureChangesNothing) {
    SimCad cad;
    cad.open(makeDrawing({text(u"a", {0, 0, 0})}));
    auto t = document(cad)->ObjectIdToObject(kId0);
    cad.failOn("Delete", 1);
    EXPECT_EQ(errorOf([&] { t->Delete(); }), hresult::E_FAIL_);
    // The fault comes before the effect, so the same object is still usable for the copy below.
    EXPECT_FALSE(cad.drawing().entity(0).erased);
    cad.failOn("Copy", 1);
    EXPECT_EQ(errorOf([&] { t->Copy(); }), hresult::E_FAIL_);
    EXPECT_EQ(cad.drawing().size(), 1u);
}

TEST(FaultInjection, QualifiedNamesTellSameNamedMembersApart) {
    SimCad cad;
    cad.open(makeDrawing({text(u"a", {0, 0, 0})}));
    auto doc = document(cad);
    auto sets = doc->SelectionSets();
    auto set = sets->Add(u"s");
    // Count exists on the collection and on a single set. The plain name would cover both; with
    // the qualifier, the collection's call must neither fail nor use up the fault.
    cad.failOn("SelectionSet.Count", 1);
    EXPECT_NO_THROW(sets->Count());
    EXPECT_EQ(errorOf([&] { set->Count(); }), hresult::E_FAIL_);
    cad.failOn("Entity.Delete", 1);
    // Deleting a set is not Entity.Delete, so the fault waits for the entity.
    EXPECT_NO_THROW(set->Delete());
    EXPECT_EQ(errorOf([&] { doc->ObjectIdToObject(kId0)->Delete(); }), hresult::E_FAIL_);
}

TEST(FaultInjection, AttachingCanFailToo) {
    SimCad cad;
    cad.open(makeDrawing({}));
    cad.failOn("GetActiveObject", 1);
    EXPECT_EQ(errorOf([&] { attach(cad); }), hresult::E_FAIL_);
    // The fault has struck once, and a second attempt gets through.
    EXPECT_NO_THROW(attach(cad));
    cad.failOn("CLSIDFromProgID", 1);
    // The class lookup is the first step of attach, so this failure comes before the running
    // object is asked for.
    EXPECT_EQ(errorOf([&] { attach(cad); }), hresult::E_FAIL_);
}

TEST(FaultInjection, TwoFaultsOnOneMemberAndClearing) {
    SimCad cad;
    cad.open(makeDrawing({}));
    auto doc = document(cad);
    cad.failOn("FullName", 1);
    // Both positions are counted from here, since no call lies between the two requests: of the
    // four calls, the first and the third fail.
    cad.failOn("FullName", 3);
    std::vector<bool> failed;
    for (int i = 0; i < 4; ++i)
        failed.push_back(errorOf([&] { doc->FullName(); }) != 0);
    EXPECT_EQ(failed, (std::vector<bool>{true, false, true, false}));
    // Left pending on purpose, so that clearing has something to remove.
    cad.failOn("FullName", 1);
    cad.clearFaults();
    EXPECT_NO_THROW(doc->FullName());
    // Calls count from 1. Asking for the 0th is a mistake in the test, so it raises a standard
    // exception and not a CadError.
    EXPECT_THROW(cad.failOn("FullName", 0), std::invalid_argument);
}

TEST(CallCounts, CountUnderEveryNameOfTheMember) {
    SimCad cad;
    cad.open(makeDrawing({text(u"a", {0, 0, 0})}));
    auto doc = document(cad);
    // Attaching and fetching the document were counted too; without this the total below would be
    // higher.
    cad.resetCallCounts();
    auto t = doc->ObjectIdToObject(kId0);
    t->TextString();
    t->TextString();
    t->SetTextString(u"b");
    EXPECT_EQ(cad.callCount("ObjectIdToObject"), 1);
    EXPECT_EQ(cad.callCount("Document.ObjectIdToObject"), 1);
    // Two gets and one put. A call counts under its plain name, with .get or .put, and with its
    // class in front.
    EXPECT_EQ(cad.callCount("TextString"), 3);
    EXPECT_EQ(cad.callCount("TextString.get"), 2);
    EXPECT_EQ(cad.callCount("Entity.TextString.put"), 1);
    EXPECT_EQ(cad.callCount("Delete"), 0);
    // The total counts each call once, however many names it has: one lookup and three uses of
    // TextString.
    EXPECT_EQ(cad.totalCallCount(), 4);
    cad.resetCallCounts();
    EXPECT_EQ(cad.totalCallCount(), 0);
    EXPECT_EQ(cad.callCount("TextString"), 0);
}

}  // namespace
}  // namespace quernel::cadsim
