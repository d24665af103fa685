#include "grid/candidates.h"

#include <gtest/gtest.h>

#include <limits>

namespace quernel {
namespace {

TEST(CandidateTexts, DistinctNonBlankTextsInRowOrder) {
    StringGrid g;
    g.setRowCount(12);
    const Text column[] = {u"header", u"abc", u"abc ", u"ABC", u"",    u"  ",
                           u"\t\r\n", u"abc", u"　　", u"x",   u"ABC", u" abc"};
    for (std::int32_t r = 0; r < 12; ++r)
        g.setCell(2, r, column[r]);
    g.setCell(3, 5, u"other column");
    // Blank is only what is made of code units up to U+0020; ideographic spaces are text.
    EXPECT_EQ(candidateTexts(g, 2),
              (std::vector<Text>{u"abc", u"abc ", u"ABC", u"　　", u"x", u" abc"}));
}

TEST(CandidateTexts, HeaderRowsNeverOffered) {
    StringGrid g;
    g.setCell(1, 0, u"h0");
    g.setCell(1, 1, u"h1");
    g.setCell(1, 2, u"v");
    g.setCell(1, 3, u"h0");
    EXPECT_EQ(candidateTexts(g, 1), (std::vector<Text>{u"h1", u"v", u"h0"}));
    g.setFixedRows(2);
    EXPECT_EQ(candidateTexts(g, 1), (std::vector<Text>{u"v", u"h0"}));
}

TEST(CandidateTexts, NoneForABlankColumnOrOneOutside) {
    StringGrid g;
    g.setCell(1, 1, u" ");
    g.setCell(1, 2, Text(1, u'\0'));
    EXPECT_TRUE(candidateTexts(g, 1).empty());
    EXPECT_TRUE(candidateTexts(g, 7).empty());
    EXPECT_TRUE(candidateTexts(g, -1).empty());
}

TEST(SortCandidates, CaseInsensitiveByDefault) {
    std::vector<Text> list{u"b", u"abc ", u"ABC", u"a", u"abc", u"Ｂ", u"ｂ"};
    sortCandidates(list);
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(list[0], u"a");
    // abc and ABC stand next to each other, in either order.
    EXPECT_EQ((std::vector<Text>{std::min(list[1], list[2]), std::max(list[1], list[2])}),
              (std::vector<Text>{u"ABC", u"abc"}));
    EXPECT_EQ(list[3], u"abc ");
    EXPECT_EQ(list[4], u"b");
    EXPECT_EQ((std::vector<Text>{std::min(list[5], list[6]), std::max(list[5], list[6])}),
              (std::vector<Text>{u"Ｂ", u"ｂ"}));
}

TEST(SortCandidates, UsesTheCallersComparator) {
    std::vector<Text> list{u"b", u"c", u"a"};
    sortCandidates(list, [](const Text& x, const Text& y) { return x > y; });
    EXPECT_EQ(list, (std::vector<Text>{u"c", u"b", u"a"}));
}

struct PopupCase {
    const char* name;
    ScreenPoint cell;
    ScreenSize popup;
    ScreenArea area;
    ScreenPoint expected;
};

class PopupPositionTest : public ::testing::TestWithParam<PopupCase> {};

TEST_P(PopupPositionTest, Places) {
    const PopupCase& c = GetParam();
    EXPECT_EQ(popupPosition(c.cell, c.popup, c.area), c.expected);
}

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr ScreenArea kScreen{0, 0, 1920, 1080};

INSTANTIATE_TEST_SUITE_P(
    Cases, PopupPositionTest,
    ::testing::Values(
        PopupCase{"AboveTheCell", {100, 300}, {300, 200}, kScreen, {140, 80}},
        PopupCase{"TopEdgeAtZero", {100, 219}, {300, 200}, kScreen, {140, 0}},
        PopupCase{"NearTheTop", {100, 100}, {300, 200}, kScreen, {140, 0}},
        PopupCase{"RightEdgeMeetsTheScreen", {1800, 500}, {300, 200}, kScreen, {1620, 280}},
        PopupCase{"RightEdgeExactlyFits", {1580, 500}, {300, 200}, kScreen, {1620, 280}},
        PopupCase{"LeftOfTheScreenComesIn", {-500, 500}, {300, 200}, kScreen, {0, 280}},
        PopupCase{"BelowTheScreenComesUp", {100, 5000}, {300, 200}, kScreen, {140, 880}},
        // The area without a 30-pixel panel at the top, on a second screen to the right.
        PopupCase{"BelowATopPanel", {2000, 100}, {300, 200}, {1920, 30, 1280, 994}, {2040, 30}},
        PopupCase{"RightEdgeOfTheSecondScreen",
                  {3150, 600},
                  {300, 200},
                  {1920, 30, 1280, 994},
                  {2900, 380}},
        PopupCase{"LargerThanTheAreaKeepsItsCorner", {500, 500}, {3000, 2000}, kScreen, {0, 0}},
        PopupCase{"HugeValuesDoNotWrap", {kMax, kMin}, {kMax, kMax}, kScreen, {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CellPointInGrid, SumsTheScrollableColumnsAndRowsBeforeTheCurrentCell) {
    StringGrid g;
    g.setColCount(8);
    g.setRowCount(8);
    g.setColWidth(2, 100);
    g.setSelection({3, 4, 3, 4});
    // Widths of columns 1 and 2, heights of rows 1 to 3.
    EXPECT_EQ(cellPointInGrid(g, {8, 41}), (ScreenPoint{8 + 40 + 100, 41 + 3 * 20}));
    g.setSelection({1, 1, 1, 1});
    EXPECT_EQ(cellPointInGrid(g, {8, 41}), (ScreenPoint{8, 41}));
    // A current cell in the header area adds nothing.
    g.setSelection({0, 0, 0, 0});
    EXPECT_EQ(cellPointInGrid(g, {8, 41}), (ScreenPoint{8, 41}));
}

TEST(CellPointInGrid, CountsFromTheFirstVisibleColumnAndRow) {
    StringGrid g;
    g.setColCount(30);
    g.setRowCount(30);
    g.setClientSize(200, 100);
    g.setLeftCol(5);
    g.setTopRow(10);
    ASSERT_EQ(g.leftCol(), 5);
    ASSERT_EQ(g.topRow(), 10);
    g.setSelection({6, 12, 6, 12});
    EXPECT_EQ(cellPointInGrid(g, {0, 0}), (ScreenPoint{40, 40}));
}

}  // namespace
}  // namespace quernel
