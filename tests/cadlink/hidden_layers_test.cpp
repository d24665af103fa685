// Frozen and turned-off layers: what lies on them is neither picked nor read, so that old values
// a drawing keeps on a hidden layer never show in a cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cadlink/drawing_tables.h"
#include "cadsim/sim_picker.h"
#include "tests/cadlink/cad_harness.h"
#include "tests/cadlink/table_dxf.h"

namespace quernel {
namespace {

using testing::DxfBuilder;
using testing::Harness;
using testing::kXs;
using testing::kYs;

// The usual table with "new" values on a shown layer and, in the same cells, old values (and an
// old border between them) on a frozen layer and on a turned-off one.
DxfBuilder tableWithOldValues() {
    DxfBuilder b;
    b.layer("0", false, false).layer("OLD", true, false).layer("Memo", false, true);
    b.layer("TABLE", false, false);
    b.onLayer("TABLE").grid(kXs, kYs).text("new", 31, 47).text("B3", 32, 27.5);
    b.onLayer("old").text("stale", 32, 46).line(35, 50, 35, 0);  // names match in any case
    b.onLayer("MEMO").text("memo", 1, 32);
    return b;
}

TEST(HiddenLayers, NothingOnThemIsPickedOrShown) {
    Harness h(tableWithOldValues());
    ASSERT_TRUE(h.acquire());
    EXPECT_EQ(h.ui.logged[0], "Select = 13");  // 11 borders and 2 texts
    EXPECT_EQ(h.ui.logged[2], "Line = 11, Text = 2");
    ASSERT_EQ(h.grid.colCount(), 5);
    EXPECT_EQ(h.cell(2, 1), "new");
    EXPECT_EQ(h.cell(1, 2), "");
    EXPECT_EQ(h.grid.object(2, 1), h.idOf("new"));

    // A window and a crossing rectangle take nothing of them either.
    const auto& d = h.cad.drawing();
    for (const std::int64_t id : cadsim::pickWindow(-5, -5, 70, 55)(d))
        EXPECT_NE(id, h.idOf("stale"));
    for (const std::int64_t id : cadsim::selectRectangle(d, 0, 45, 40, 48, true))
        EXPECT_NE(id, h.idOf("stale"));
}

// Whatever brings them into a pick (AutoCAD's ALL takes what a turned-off layer holds), they are
// not read, and the log says how many were left.
TEST(HiddenLayers, APickThatHoldsThemReadsThemNot) {
    Harness h(tableWithOldValues());
    std::vector<std::int64_t> all;
    for (std::size_t i = 0; i < h.cad.drawing().size(); ++i)
        all.push_back(h.cad.drawing().objectId(i));
    h.cad.setPicker(cadsim::pickIds(all));
    ASSERT_TRUE(h.acquire());
    EXPECT_EQ(h.ui.logged,
              (std::vector<std::string>{
                  "Select = 16", "0.000 sec",
                  "非表示 (フリーズまたはオフ) の画層にある図形 3 個は読みませんでした。",
                  "Line = 11, Text = 2", "Yoko = 6, Tate = 5",
                  "表を取得しました（5 行 × 4 列、文字のあるセル 2 個）。"}));
    EXPECT_EQ(h.cell(2, 1), "new");
    EXPECT_EQ(h.cell(1, 2), "");

    // Written back, the hidden old value stays as it was.
    h.type(2, 1, "newer");
    ASSERT_TRUE(h.table.writeBack());
    EXPECT_NE(h.idOf("stale"), 0);
    EXPECT_NE(h.idOf("newer"), 0);
}

// A drawing with no hidden layer asks the layers once and no entity its layer.
TEST(HiddenLayers, ADrawingWithoutThemCostsNoCallPerEntity) {
    DxfBuilder b;
    b.layer("0", false, false).layer("TABLE", false, false);
    b.onLayer("TABLE").grid(kXs, kYs).text("new", 31, 47);
    Harness h(b);
    ASSERT_TRUE(h.acquire());
    EXPECT_EQ(h.cad.callCount("Document.Layers"), 1);
    EXPECT_EQ(h.cad.callCount("Layers.Item"), 2);
    EXPECT_EQ(h.cad.callCount("Entity.Layer"), 0);
}

// A failing layer call is a CAD error as any other: the acquisition ends, the set is gone.
TEST(HiddenLayers, AFailingLayerCallEndsTheAcquisitionCleanly) {
    Harness h(tableWithOldValues());
    h.cad.failOn("Layer.Freeze", 2);
    EXPECT_THROW(h.acquire(), CadError);
    EXPECT_TRUE(h.cad.selectionSetNames().empty());
    EXPECT_FALSE(h.table.writable());
}

// The tables of a drawing (quernel-cli's tables, --table, --all) leave them out too.
TEST(HiddenLayers, TheTablesOfADrawingLeaveThemOut) {
    Harness h(tableWithOldValues());
    auto document = h.table.connection()->attach()->ActiveDocument();
    DrawingTables tables(*document, cadsim::pickEverything()(h.cad.drawing()), 0.1, false);
    ASSERT_EQ(tables.size(), 1u);
    const DrawingModel model = tables.model(0);
    EXPECT_EQ(model.texts.size(), 2u);
    EXPECT_EQ(model.colBounds, kXs);
}

}  // namespace
}  // namespace quernel
