// Cells of several texts through acquisition and write-back: every line shown, and each line of
// an edited cell written to its own text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "cadlink/pending.h"
#include "tests/cadlink/cad_harness.h"

namespace quernel {
namespace {

using testing::DxfBuilder;
using testing::Harness;

// One text of the drawing cut down to what these tests compare: its content and its insertion
// point.
struct Placed {
    std::string text;
    double x, y;
    // Coordinates are compared exactly, without a tolerance. That works because the heights and
    // pitches used here (3, 2.5, 3.75) and their sums are exact in binary; a value such as 0.1
    // could break it.
    friend bool operator==(const Placed&, const Placed&) = default;
};

// GoogleTest prints a Placed through this operator when an expectation fails, so a mismatch reads
// as a@(2, 38).
std::ostream& operator<<(std::ostream& os, const Placed& p) {
    return os << p.text << "@(" << p.x << ", " << p.y << ")";
}

// The live texts of the drawing, top first.
std::vector<Placed> placed(Harness& h) {
    std::vector<Placed> out;
    const cadsim::Drawing& d = h.cad.drawing();
    for (std::size_t i = 0; i < d.size(); ++i) {
        // Erased entities still have an index in the drawing, so they must be skipped, or deleted
        // texts would be counted as present.
        if (d.kind(i) != dxf::EntityKind::Text || d.erased(i)) continue;
        const cadsim::Entity& e = d.view(i);
        out.push_back({toUtf8(e.text), e.insertion[0], e.insertion[1]});
    }
    // The y values are swapped between the two sides and the x values are not, which sorts by
    // falling y and then by rising x. For "a" at y 38 and "b" at y 35 the test is 35 < 38, so "a"
    // comes first.
    std::sort(out.begin(), out.end(), [](const Placed& a, const Placed& b) {
        return std::tie(b.y, a.x) < std::tie(a.y, b.x);
    });
    return out;
}

// Two columns, three rows. Cell (1, 2), 30 high, holds three lines 3 units apart; (1, 3) one
// text; column 2 a text in row 2. Texts are 2.5 high.
DxfBuilder threeLineTable() {
    // The row borders 50, 40, 10, -20 put y 32 to 38 in row 2 and y 7 in row 3. The tests rely on
    // these numbers, so moving a text or a border changes their expected positions.
    DxfBuilder b;
    b.grid({0, 40, 80}, {50, 40, 10, -20});
    b.text("c", 2, 32);  // read bottom line first: the cell still shows the top line first
    b.text("a", 2, 38);
    b.text("b", 2, 35);
    b.text("single", 2, 7);
    b.text("t", 42, 37);
    return b;
}

TEST(CellLines, AcquisitionShowsEveryLineTopFirst) {
    Harness h(threeLineTable());
    h.acquire();
    // The 7 lines are the 3 column borders and 4 row borders of the grid.
    EXPECT_EQ(h.ui.logged[2], "Line = 7, Text = 5");
    EXPECT_EQ(h.cell(1, 2), "a\nb\nc");
    EXPECT_EQ(h.grid.object(1, 2), h.idOf("a"));
    EXPECT_EQ(h.cell(1, 3), "single");
    EXPECT_EQ(countPendingCells(h.grid, h.model), 0);
    // Dropping a line deletes a text, yet the cell as a whole counts as an edit while some line is
    // left; only an emptied cell is a delete.
    h.type(1, 2, "a\nb");
    EXPECT_EQ(cellChange(h.grid, h.model, 1, 2), CellChange::Edit);
    h.type(1, 2, "");
    EXPECT_EQ(cellChange(h.grid, h.model, 1, 2), CellChange::Delete);
}

// What is typed into cell (1, 2), which starts as a, b, c at y 38, 35 and 32, and what the
// write-back must make of it. The summary counts texts, not cells.
struct LinesCase {
    const char* name;
    const char* typed;
    const char* summary;
    std::vector<Placed> drawing;  // column 1's texts afterwards, top first
    const char* shown;            // the cell after the update
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LinesCase.
void PrintTo(const LinesCase& c, std::ostream* os) {
    *os << c.name;
}

class CellLinesWriteBack : public ::testing::TestWithParam<LinesCase> {};

TEST_P(CellLinesWriteBack, ComparesLineByLine) {
    const LinesCase& c = GetParam();
    Harness h(threeLineTable());
    h.acquire();
    h.type(1, 2, c.typed);
    h.table.writeBack();

    EXPECT_EQ(h.ui.logged.back(), c.summary);
    std::vector<Placed> column1;
    // 40 is the border between the columns, so this leaves out "t" at x 42.
    for (const Placed& p : placed(h))
        if (p.x < 40) column1.push_back(p);
    std::vector<Placed> expected = c.drawing;
    // "single" in row 3 is never touched, and at y 7 it lies below every line of cell (1, 2), so
    // it belongs at the end of the sorted list.
    expected.push_back({"single", 2, 7});
    EXPECT_EQ(column1, expected);
    EXPECT_EQ(h.cell(1, 2), c.shown);
    const std::vector<Placed> all = placed(h);
    // The cell must refer to its topmost remaining text, or to 0 when none is left. The limit y >
    // 20 keeps "single" out. The lookup by content needs texts that are unique in the drawing,
    // which new cases must respect.
    const auto top =
        std::find_if(all.begin(), all.end(), [](const Placed& p) { return p.x < 40 && p.y > 20; });
    EXPECT_EQ(h.grid.object(1, 2), top == all.end() ? 0 : h.idOf(top->text));
    // The drawing, the model and the grid agree: nothing is left to send, and a new
    // acquisition shows the same cell.
    EXPECT_EQ(countPendingCells(h.grid, h.model), 0);
    // A second write-back must find nothing to do; a line sent twice would show up in these
    // counts.
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 0, 追加 = 0, 削除 = 0");
    h.acquire();
    EXPECT_EQ(h.cell(1, 2), c.shown);
}

// Lines are matched by position, and blank ones keep their place: in "a, b, c, blank, e" the new
// text lands two pitches under "c", at 32 - 6 = 26. Remaining texts do not move when one above
// them goes. The tests are named by index because the case names hold spaces and colons, which
// GoogleTest does not accept.
INSTANTIATE_TEST_SUITE_P(
    Cases, CellLinesWriteBack,
    ::testing::Values(
        LinesCase{"unchanged",
                  "a\nb\nc",
                  "[更新] 編集 = 0, 追加 = 0, 削除 = 0",
                  {{"a", 2, 38}, {"b", 2, 35}, {"c", 2, 32}},
                  "a\nb\nc"},
        LinesCase{"one line changed",
                  "a\nB\nc",
                  "[更新] 編集 = 1, 追加 = 0, 削除 = 0",
                  {{"a", 2, 38}, {"B", 2, 35}, {"c", 2, 32}},
                  "a\nB\nc"},
        LinesCase{"last line removed",
                  "a\nb",
                  "[更新] 編集 = 0, 追加 = 0, 削除 = 1",
                  {{"a", 2, 38}, {"b", 2, 35}},
                  "a\nb"},
        LinesCase{"line added one pitch below the last",
                  "a\nb\nc\nd",
                  "[更新] 編集 = 0, 追加 = 1, 削除 = 0",
                  {{"a", 2, 38}, {"b", 2, 35}, {"c", 2, 32}, {"d", 2, 29}},
                  "a\nb\nc\nd"},
        LinesCase{"emptied: every text deleted", "", "[更新] 編集 = 0, 追加 = 0, 削除 = 3", {}, ""},
        LinesCase{"only line feeds left: every text deleted",
                  "\n\n",
                  "[更新] 編集 = 0, 追加 = 0, 削除 = 3",
                  {},
                  ""},
        LinesCase{
            "one line for three", "x", "[更新] 編集 = 1, 追加 = 0, 削除 = 2", {{"x", 2, 38}}, "x"},
        LinesCase{"top line emptied: the next carries the cell",
                  "\nb\nc",
                  "[更新] 編集 = 0, 追加 = 0, 削除 = 1",
                  {{"b", 2, 35}, {"c", 2, 32}},
                  "b\nc"},
        LinesCase{"middle line emptied",
                  "a\n\nc",
                  "[更新] 編集 = 0, 追加 = 0, 削除 = 1",
                  {{"a", 2, 38}, {"c", 2, 32}},
                  "a\nc"},
        LinesCase{"blank line then a new one keeps its place",
                  "a\nb\nc\n\ne",
                  "[更新] 編集 = 0, 追加 = 1, 削除 = 0",
                  {{"a", 2, 38}, {"b", 2, 35}, {"c", 2, 32}, {"e", 2, 26}},
                  "a\nb\nc\ne"},
        LinesCase{"everything at once",
                  "A\n\nc\nd",
                  "[更新] 編集 = 1, 追加 = 1, 削除 = 1",
                  {{"A", 2, 38}, {"c", 2, 32}, {"d", 2, 29}},
                  "A\nc\nd"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// One text gives no pitch to measure, so the step comes from the text height: 1.5 * 2.5 = 3.75.
TEST(CellLines, ALineAddedToASingleTextGoesOneAndAHalfHeightsBelow) {
    Harness h(threeLineTable());
    h.acquire();
    h.type(1, 3, "single\nsecond\nthird");
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 0, 追加 = 2, 削除 = 0");
    const std::vector<Placed> all = placed(h);
    EXPECT_NE(std::find(all.begin(), all.end(), Placed{"second", 2, 7 - 3.75}), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), Placed{"third", 2, 7 - 7.5}), all.end());
    EXPECT_EQ(h.grid.object(1, 3), h.idOf("single"));
    // The cell is one of several texts now: removing the added lines deletes them again.
    h.type(1, 3, "single");
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 0, 追加 = 0, 削除 = 2");
    // Back to the five texts of the table, so neither added line is left behind.
    EXPECT_EQ(h.liveTexts(), 5);
}

TEST(CellLines, SeveralLinesInAnEmptyCellCopyTheTemplateLineByLine) {
    Harness h(threeLineTable());
    h.acquire();
    // Cell (2, 3) has its left border at 40 and its top at 10, so the template's offsets put the
    // first line at (42, 7).
    h.type(2, 3, "first\nsecond");
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 0, 追加 = 2, 削除 = 0");
    // The template "t" sits 2 right of its cell's left border and 3 below its top.
    const std::vector<Placed> all = placed(h);
    EXPECT_NE(std::find(all.begin(), all.end(), Placed{"first", 42, 7}), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), Placed{"second", 42, 7 - 3.75}), all.end());
    EXPECT_EQ(h.grid.object(2, 3), h.idOf("first"));
    EXPECT_EQ(countPendingCells(h.grid, h.model), 0);
    // The new texts can be edited line by line without another acquisition: "first" is unchanged
    // and only the second text counts.
    h.type(2, 3, "first\nchanged");
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 1, 追加 = 0, 削除 = 0");
}

TEST(CellLines, AFailingCallEndsTheCellWithOneLineAndTheRestIsRetried) {
    Harness h(threeLineTable());
    h.acquire();
    h.type(1, 2, "a\nb\nc\nd\ne");
    // The failure is met once, so the later write-back can get through.
    h.cad.failOn("Copy", 2);  // "d" is made, "e" is not
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged[h.ui.logged.size() - 2],
              "Row= 2, Col= 1 : 参照可能な ObjectID が見つかりません.");
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 0, 追加 = 1, 削除 = 0");
    EXPECT_EQ(h.cell(1, 2), "a\nb\nc\nd\ne");  // as typed, still to be sent
    // The cell counts as one pending cell, however many of its lines are missing.
    EXPECT_EQ(countPendingCells(h.grid, h.model), 1);
    h.table.writeBack();
    // Only "e" is added this time; a count of 2 would mean that "d" had been copied again.
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 0, 追加 = 1, 削除 = 0");
    h.acquire();
    EXPECT_EQ(h.cell(1, 2), "a\nb\nc\nd\ne");

    // One line for five texts takes one edit and four deletes, and the second delete fails. The
    // next write-back has to remove the texts still left, which the final acquisition confirms by
    // reading the drawing anew.
    h.type(1, 2, "x");
    h.cad.failOn("Delete", 2);
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged[h.ui.logged.size() - 2], "Row= 2, Col= 1 : 無効な ObjectID です.");
    h.table.writeBack();
    h.acquire();
    EXPECT_EQ(h.cell(1, 2), "x");
}

}  // namespace
}  // namespace quernel
