// Tables as drawings draw them: borders of old-style polylines, entities drawn mirrored, and a
// title block whose last borders are the sheet frame's, beyond a window around it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cadlink/drawing_tables.h"
#include "cadsim/sim_picker.h"
#include "tablefile/tsv.h"
#include "tests/cadlink/cad_harness.h"
#include "tests/cadlink/table_dxf.h"

namespace quernel {
namespace {

using testing::DxfBuilder;
using testing::Harness;
using testing::kXs;
using testing::kYs;

using Points = std::vector<std::pair<double, double>>;

// The borders of the usual table (kXs by kYs): the outline as one closed polyline, every inner
// border as an open one, drawn by `draw`. `flip` negates x, as an entity drawn mirrored holds
// its points.
void polylineBorders(DxfBuilder& b, double flip,
                     const std::function<void(DxfBuilder&, const Points&, bool)>& draw) {
    const double x0 = kXs.front() * flip, x1 = kXs.back() * flip;
    draw(b, {{x0, kYs.front()}, {x1, kYs.front()}, {x1, kYs.back()}, {x0, kYs.back()}}, true);
    for (std::size_t i = 1; i + 1 < kXs.size(); ++i)
        draw(b, {{kXs[i] * flip, kYs.front()}, {kXs[i] * flip, kYs.back()}}, false);
    for (std::size_t i = 1; i + 1 < kYs.size(); ++i)
        draw(b, {{x0, kYs[i]}, {x1, kYs[i]}}, false);
}

struct BorderCase {
    const char* name;
    std::function<void(DxfBuilder&)> borders;
    bool mirroredTexts;
};

class BorderKinds : public ::testing::TestWithParam<BorderCase> {};

// Each drawing of the same table gives the same grid, and a new text typed into it lands in its
// cell.
TEST_P(BorderKinds, GiveTheTableTheirLinesDraw) {
    DxfBuilder b;
    GetParam().borders(b);
    if (GetParam().mirroredTexts) {
        b.mirroredText("top", 31, 47).mirroredText("B3", 32, 27.5).mirroredText("左", 1, 32);
    } else {
        b.text("top", 31, 47).text("B3", 32, 27.5).text("左", 1, 32);
    }
    Harness h(b);
    ASSERT_TRUE(h.acquire());
    ASSERT_EQ(h.grid.rowCount(), 6);
    ASSERT_EQ(h.grid.colCount(), 5);
    EXPECT_EQ(h.cell(2, 1), "top");
    EXPECT_EQ(h.cell(2, 3), "B3");
    EXPECT_EQ(h.cell(1, 2), "左");
    EXPECT_EQ(h.ui.logged[h.ui.logged.size() - 2], "Yoko = 6, Tate = 5");

    h.type(2, 2, "new");
    ASSERT_TRUE(h.table.writeBack());
    ASSERT_TRUE(h.acquire());
    EXPECT_EQ(h.cell(2, 2), "new");
    EXPECT_EQ(h.cell(2, 3), "B3");
}

INSTANTIATE_TEST_SUITE_P(
    Drawn, BorderKinds,
    ::testing::Values(
        BorderCase{"lines", [](DxfBuilder& b) { b.grid(kXs, kYs); }, false},
        BorderCase{"old_polylines",
                   [](DxfBuilder& b) {
                       polylineBorders(b, 1, [](DxfBuilder& d, const Points& v, bool closed) {
                           d.oldPolyline(v, closed);
                       });
                   },
                   false},
        BorderCase{"mirrored_lightweight_polylines_at_an_elevation",
                   [](DxfBuilder& b) {
                       polylineBorders(b, -1, [](DxfBuilder& d, const Points& v, bool closed) {
                           d.polyline(v, closed, 4, -1);
                       });
                   },
                   false},
        BorderCase{"mirrored_old_polylines_and_texts",
                   [](DxfBuilder& b) {
                       polylineBorders(b, -1, [](DxfBuilder& d, const Points& v, bool closed) {
                           d.oldPolyline(v, closed, 2.5, -1);
                       });
                   },
                   true},
        BorderCase{"mirrored_texts_in_lines", [](DxfBuilder& b) { b.grid(kXs, kYs); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// An old-style polyline logs its vertices as a lightweight one does; one without vertices, or
// with an extrusion of zero length (taken as +Z), reads as well as it can.
TEST(BorderKinds, OddOldPolylines) {
    DxfBuilder b;
    b.oldPolyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    b.oldPolyline({}, true);
    b.oldPolyline({{0, 5}, {10, 5}}, false, 0, 0);
    Harness h(b);
    ASSERT_TRUE(h.acquire());
    EXPECT_EQ(h.ui.logged[0], "Select = 3");
    EXPECT_EQ(h.ui.logged[1], "len=5");
    EXPECT_EQ(h.ui.logged[2], "len=0");
    EXPECT_EQ(h.ui.logged[3], "len=2");
    ASSERT_EQ(h.model.lines.size(), 5u);
    EXPECT_EQ(h.model.lines[4].st, (Point3{0, 5, 0}));
    EXPECT_EQ(h.model.lines[4].ed, (Point3{10, 5, 0}));
}

// A title block in the corner of the sheet: its right and bottom borders are the frame's.
DxfBuilder titleBlockOnTheFrame() {
    DxfBuilder b;
    b.oldPolyline({{0, 0}, {200, 0}, {200, 100}, {0, 100}}, true);  // the frame
    b.oldPolyline({{120, 0}, {120, 30}, {200, 30}}, false);
    b.line(120, 20, 200, 20).line(120, 10, 200, 10).line(150, 0, 150, 30);
    b.text("図名", 122, 22).text("部品表", 152, 22);
    b.text("尺度", 122, 2).text("1:1", 152, 2);
    return b;
}

TEST(BordersBeyondThePick, AWindowAroundATitleBlockKeepsItsLastRowAndColumn) {
    Harness h(titleBlockOnTheFrame());
    h.cad.setPicker(cadsim::pickWindow(115, -5, 205, 35));
    ASSERT_TRUE(h.acquire());
    EXPECT_EQ(h.ui.logged,
              (std::vector<std::string>{"Select = 8", "len=3", "0.000 sec",
                                        "選択範囲の外まで続く罫線 2 本を表の枠として読みました。",
                                        "Line = 7, Text = 4", "Yoko = 4, Tate = 3",
                                        "表を取得しました（3 行 × 2 列、文字のあるセル 4 個）。"}));
    ASSERT_EQ(h.grid.rowCount(), 4);
    ASSERT_EQ(h.grid.colCount(), 3);
    EXPECT_EQ(h.cell(1, 1), "図名");
    EXPECT_EQ(h.cell(2, 1), "部品表");
    EXPECT_EQ(h.cell(1, 3), "尺度");
    EXPECT_EQ(h.cell(2, 3), "1:1");
    EXPECT_TRUE(h.table.writable());
    EXPECT_TRUE(h.cad.selectionSetNames().empty());

    // The same table as quernel-cli's --table opens it.
    Harness opened(titleBlockOnTheFrame());
    auto document = opened.table.connection()->attach()->ActiveDocument();
    DrawingTables tables(*document, cadsim::pickEverything()(opened.cad.drawing()), 0.1, false);
    ASSERT_EQ(tables.size(), 1u);
    opened.table.open(tables.model(0));
    EXPECT_EQ(tablefile::gridTexts(opened.grid), tablefile::gridTexts(h.grid));
}

TEST(BordersBeyondThePick, ATablePickedWholeAsksTheCadNothingMore) {
    DxfBuilder b;
    b.grid(kXs, kYs).text("top", 31, 47);
    Harness h(b);
    ASSERT_TRUE(h.acquire());
    EXPECT_EQ(h.cad.callCount("SelectionSet.Select"), 0);
    EXPECT_EQ(h.ui.logged[0], "Select = 12");
    EXPECT_EQ(h.ui.logged[2], "Line = 11, Text = 1");

    // A pick of texts alone has no borders to follow.
    h.cad.setPicker(cadsim::pickWindow(20, 20, 45, 50));
    ASSERT_TRUE(h.acquire());
    EXPECT_EQ(h.cad.callCount("SelectionSet.Select"), 0);
}

// A failing Select is a CAD error as any other: the acquisition ends with it and the set is
// gone, the previous table still there.
TEST(BordersBeyondThePick, AFailingSelectEndsTheAcquisitionCleanly) {
    Harness h(titleBlockOnTheFrame());
    h.cad.setPicker(cadsim::pickWindow(115, -5, 205, 35));
    h.cad.failOn("SelectionSet.Select", 1);
    EXPECT_THROW(h.acquire(), CadError);
    EXPECT_TRUE(h.cad.selectionSetNames().empty());
    EXPECT_FALSE(h.table.writable());
}

}  // namespace
}  // namespace quernel
