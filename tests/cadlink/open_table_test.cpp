// The open table as the window and quernel-cli use it: a table opened from the tables found in a
// drawing is the one a pick of it gives, the marks of cells that await "更新" are counted and
// told, and a table the grid cannot hold is never written back by the wrong texts.
#include <gtest/gtest.h>

#include <stdexcept>

#include "cadlink/drawing_tables.h"
#include "cadsim/sim_picker.h"
#include "tablefile/tsv.h"
#include "tests/cadlink/cad_harness.h"

namespace quernel {
namespace {

using testing::DxfBuilder;
using testing::Harness;

// Two tables side by side: 2 x 2 cells at the left, 3 x 1 at the right.
DxfBuilder twoTables() {
    DxfBuilder b;
    b.grid({0, 20, 40}, {20, 10, 0});
    b.text("a1", 2, 15).text("b1", 22, 15).text("a2", 2, 5);
    b.grid({60, 70, 80, 90}, {20, 0});
    b.text("x", 62, 10).text("z", 82, 10);
    return b;
}

TEST(OpenTable, ATableOpenedFromTheDrawingIsTheOneAPickOfItGives) {
    Harness picked(twoTables());
    picked.cad.setPicker(cadsim::pickWindow(55, -5, 95, 25));
    ASSERT_TRUE(picked.acquire());

    Harness opened(twoTables());
    auto document = opened.table.connection()->attach()->ActiveDocument();
    DrawingTables tables(*document, cadsim::pickEverything()(opened.cad.drawing()), 0.1, false);
    ASSERT_EQ(tables.size(), 2u);
    opened.table.open(tables.model(1));

    EXPECT_EQ(tablefile::gridTexts(opened.grid), tablefile::gridTexts(picked.grid));
    EXPECT_EQ(tablefile::gridObjects(opened.grid), tablefile::gridObjects(picked.grid));
    EXPECT_TRUE(opened.table.writable());
    EXPECT_EQ(opened.snapshot.cell(3, 1), u"z");  // the whole-grid undo starts from it
    EXPECT_EQ(opened.ui.events.back(), "replaced");

    // And it is written back as a picked one is.
    opened.type(3, 1, "y");
    ASSERT_TRUE(opened.table.writeBack());
    EXPECT_EQ(opened.ui.logged.back(), "[更新] 編集 = 1, 追加 = 0, 削除 = 0");
    EXPECT_NE(opened.idOf("y"), 0);
    EXPECT_EQ(opened.idOf("z"), 0);

    // The other table's model, taken out of the drawing's.
    const DrawingModel left = std::move(tables).takeModel(0);
    EXPECT_EQ(left.texts.size(), 3u);
    EXPECT_EQ(left.colBounds, (std::vector<double>{0, 20, 40}));
}

TEST(OpenTable, WithoutUndoKeepsNoSnapshot) {
    testing::RecordingUi ui;
    OpenTable table(ui, testing::width, OpenTable::Undo::None);
    Harness h(twoTables());
    auto document = h.table.connection()->attach()->ActiveDocument();
    DrawingTables tables(*document, cadsim::pickEverything()(h.cad.drawing()), 0.1, false);
    table.open(tables.model(0));
    EXPECT_EQ(table.grid().cell(1, 1), u"a1");
    EXPECT_EQ(table.session().snapshotGrid().cell(1, 1), u"");
    EXPECT_FALSE(table.acquire(u"0.1"));  // no CAD connected
    EXPECT_FALSE(table.writeBack());
}

TEST(OpenTable, TellsHowManyCellsAwaitTheWriteBack) {
    Harness h(twoTables());
    h.cad.setPicker(cadsim::pickWindow(-5, -5, 45, 25));
    h.type(1, 1, "typed before any table");
    h.table.followChanges();
    EXPECT_EQ(h.table.pendingCount(), 0);  // a grid that no drawing gave awaits nothing
    EXPECT_FALSE(h.table.isPending(1, 1));

    h.acquire();
    h.type(1, 1, "A1");   // an edit
    h.type(2, 2, "new");  // a new text
    h.type(1, 2, "");     // a delete
    h.table.followChanges();
    EXPECT_EQ(h.table.pendingCount(), 3);
    EXPECT_EQ(h.table.cellChange(2, 2), CellChange::Add);
    EXPECT_EQ(h.ui.pendingCounts, std::vector<std::int32_t>{3});
    h.table.followChanges();  // told only when it changes
    EXPECT_EQ(h.ui.pendingCounts.size(), 1u);

    // The new text finds no template (a first row's text never is one) and keeps its mark.
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 1, 追加 = 0, 削除 = 1");
    EXPECT_EQ(h.table.pendingCount(), 1);
    EXPECT_EQ(h.ui.pendingCounts.back(), 1);
    EXPECT_TRUE(h.table.isPending(2, 2));
    // The window is told what the write-back did, with the count as it now stands.
    EXPECT_EQ(h.ui.wroteBackLines,
              std::vector<std::string>{"図面の文字 2 個を書き換えましたが、1 セルは書き込めず未更新"
                                       "のままです（Row= の行を参照）。"});
}

TEST(OpenTable, AWriteBackWithoutTheCadTellsNothingDone) {
    Harness h(twoTables());
    h.cad.setPicker(cadsim::pickWindow(-5, -5, 45, 25));
    h.acquire();
    h.type(1, 1, "A1");
    h.cad.setState(cadsim::CadState::NotRunning);
    EXPECT_TRUE(h.table.writeBack());
    EXPECT_TRUE(h.ui.wroteBackLines.empty());
    EXPECT_EQ(h.table.pendingCount(), 1);
}

// A model of more cells than a grid holds: the grid keeps the table before, which no longer
// belongs to the model, so nothing may be written back or marked.
TEST(OpenTable, ATableTooLargeForTheGridIsNoLongerWritable) {
    Harness h(twoTables());
    h.cad.setPicker(cadsim::pickWindow(-5, -5, 45, 25));
    h.acquire();
    h.type(1, 1, "A1");
    h.table.followChanges();
    ASSERT_TRUE(h.table.writable());
    ASSERT_EQ(h.table.pendingCount(), 1);

    DrawingModel huge;
    for (int i = 0; i <= 5000; ++i) {
        huge.colBounds.push_back(i);
        huge.rowBounds.push_back(-i);
    }
    huge.texts.append(TQrnText{{0.5, -0.5, 0}, u"t", {}, 1, 1});
    EXPECT_THROW(h.table.open(std::move(huge)), std::length_error);
    EXPECT_FALSE(h.table.writable());
    EXPECT_EQ(h.table.pendingCount(), 0);
    EXPECT_FALSE(h.table.isPending(1, 1));
    EXPECT_EQ(h.cell(1, 1), "A1");  // the grid as it was
}

}  // namespace
}  // namespace quernel
