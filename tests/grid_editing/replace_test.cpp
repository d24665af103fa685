/*
 * Checks text replacement at two levels: replaceAll on single texts, then replaceInSelection,
 * which applies a replacement to the cells of a rectangle. In the grid tests fillMarked supplies
 * the starting texts and markedWith builds the expected table from the same marks plus the listed
 * changes, so a stray write outside the rectangle fails the comparison too.
 */
#include "grid/replace.h"

#include <gtest/gtest.h>

#include "grid/snapshot.h"
#include "grid_fixtures.h"

namespace quernel {
namespace {

using test::fillMarked;
using test::markedWith;

struct ReplaceCase {
    const char* name;
    Text text, search, replacement;
    // Folds case for Latin letters only, each width within itself: full-width letters match each
    // other but not half-width ones, and Greek stays exact.
    bool ignoreCase;
    Text expected;
};

class ReplaceAllTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllTest, Replaces) {
    const ReplaceCase& c = GetParam();
    EXPECT_EQ(replaceAll(c.text, c.search, c.replacement, c.ignoreCase), c.expected);
}

// The scan goes left to right and resumes after each match in the original text. For xxx with xx
// to y, the match at 0 leaves one x, giving yx. For aaa with aa to a, the result aa holds the
// search text again but is not searched a second time. An empty search text matches nowhere.
INSTANTIATE_TEST_SUITE_P(
    Examples, ReplaceAllTest,
    ::testing::Values(
        ReplaceCase{"NoOverlap", u"xxx", u"xx", u"y", false, u"yx"},
        ReplaceCase{"InsertedNotRescanned", u"xx", u"x", u"xx", false, u"xxxx"},
        ReplaceCase{"ShrinkNotRescanned", u"aaa", u"aa", u"a", false, u"aa"},
        ReplaceCase{"ExactLeavesOtherCase", u"ABC", u"abc", u"z", false, u"ABC"},
        ReplaceCase{"IgnoreCaseHalfWidth", u"xABCyAbc", u"abc", u"z", true, u"xzyz"},
        ReplaceCase{"IgnoreCaseFullWidth", u"ａｂｃ・ＡＢＣ", u"ＡｂＣ", u"〇", true, u"〇・〇"},
        ReplaceCase{"IgnoreCaseKeepsWidthApart", u"ａｂｃ", u"abc", u"z", true, u"ａｂｃ"},
        ReplaceCase{"IgnoreCaseOnlyLatin", u"Αα", u"α", u"z", true, u"Αz"},
        ReplaceCase{"IgnoreCaseKeepsUnmatchedCase", u"AbCx", u"X", u"!", true, u"AbC!"},
        ReplaceCase{"EmptyReplacementDeletes", u"abcabc", u"b", u"", false, u"acac"},
        ReplaceCase{"EmptySearchUnchanged", u"abc", u"", u"x", false, u"abc"},
        ReplaceCase{"EmptyTextUnchanged", u"", u"a", u"x", true, u""},
        ReplaceCase{"WholeText", u"全部", u"全部", u"", false, u""},
        ReplaceCase{"Japanese", u"第1工区・第2工区", u"工区", u"ブロック", false,
                    u"第1ブロック・第2ブロック"},
        ReplaceCase{"SurrogatePairs", u"😀a😀", u"😀", u"b", false, u"bab"},
        ReplaceCase{"SearchLongerThanText", u"ab", u"abc", u"x", false, u"ab"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplaceInSelection, WritesEveryCellOfTheRectangleAndRepaintsOnce) {
    StringGrid g;
    fillMarked(g, 5, 5);
    g.setCell(1, 1, u"a.b");
    g.setCell(2, 2, u"..");
    g.setCell(3, 1, u"zz");
    // An editor open on an unchanged cell of the rectangle reloads: every cell is written.
    g.setSelection({3, 1, 3, 1});
    int loads = 0;
    g.onGetEditText = [&](std::int32_t, std::int32_t) { ++loads; };
    g.openEditor();
    ASSERT_EQ(loads, 1);

    const auto repaints = g.repaintCount();
    // Six cells are written but only five count, because zz holds no dot.
    EXPECT_EQ(replaceInSelection(g, {1, 1, 3, 2}, u".", u"-", false), 5);  // cells changed
    EXPECT_EQ(test::allTexts(g), markedWith(5, 5,
                                            {{1, 1, u"a-b"},
                                             {2, 1, u"-"},
                                             {3, 1, u"zz"},
                                             {1, 2, u"-"},
                                             {2, 2, u"--"},
                                             {3, 2, u"-"}}));
    EXPECT_TRUE(test::objectsUntouched(g));
    // The second load comes from writing zz back to (3, 1), the cell under the open editor.
    EXPECT_EQ(loads, 2);
    // One repaint for the whole rectangle, not one per cell.
    EXPECT_EQ(g.repaintCount(), repaints + 1);
}

TEST(ReplaceInSelection, RectangleBeyondTheGridStaysInside) {
    StringGrid g;
    fillMarked(g, 4, 4);
    // Only columns 2 to 3 and rows 2 to 3 exist of this rectangle, so four cells change.
    replaceInSelection(g, {2, 2, 99, 99}, u".", u"x", false);
    EXPECT_EQ(test::allTexts(g),
              markedWith(4, 4, {{2, 2, u"x"}, {3, 2, u"x"}, {2, 3, u"x"}, {3, 3, u"x"}}));
    // The overhang is cut off; the grid must not grow to fit it.
    EXPECT_EQ(g.colCount(), 4);
    EXPECT_EQ(g.rowCount(), 4);
}

TEST(ReplaceInSelection, SearchViewOfARewrittenCellStaysValid) {
    StringGrid g;
    g.setCell(1, 1, u"ab");
    g.setCell(2, 1, u"xaby");
    // The search text is a view of the first cell, which the first write changes.
    replaceInSelection(g, {1, 1, 2, 1}, g.cell(1, 1), u"Q", false);
    EXPECT_EQ(g.cell(1, 1), u"Q");
    // Had the second cell been searched for the new text Q, xaby would have stayed as it was.
    EXPECT_EQ(g.cell(2, 1), u"xQy");
}

}  // namespace
}  // namespace quernel
