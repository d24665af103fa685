// Merged cells as the drawing draws them, and where a text goes among them.
#include "table/merged_cells.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quernel {
namespace {

struct Seg {
    double x1, y1, x2, y2;
};

// A model from its segments, boundaries made as the acquisition makes them.
DrawingModel drawn(const std::vector<Seg>& segs, double tolerance = 0.1) {
    DrawingModel m;
    for (const Seg& s : segs)
        m.lines.push_back(TQrnLine{{s.x1, s.y1, 0}, {s.x2, s.y2, 0}});
    classifyLines(m, tolerance);
    sortBoundaries(m, tolerance);
    findMergedCells(m, tolerance);
    return m;
}

// A table 40 wide and 30 high, columns at 0, 10, 20, 30, 40 and rows at 30, 20, 10, 0, with its
// outline and the inner segments given.
std::vector<Seg> table(std::vector<Seg> inner) {
    std::vector<Seg> segs{{0, 30, 40, 30}, {0, 0, 40, 0}, {0, 0, 0, 30}, {40, 0, 40, 30}};
    segs.insert(segs.end(), inner.begin(), inner.end());
    return segs;
}

struct MergeCase {
    const char* name;
    std::vector<Seg> segs;
    std::vector<GridRect> merged;
};

class FindMergedCells : public ::testing::TestWithParam<MergeCase> {};

TEST_P(FindMergedCells, JoinsCellsWithNoBorderBetween) {
    const MergeCase& c = GetParam();
    EXPECT_EQ(drawn(c.segs).merged, c.merged);
}

const std::vector<Seg> kRows{{0, 20, 40, 20}, {0, 10, 40, 10}};
const std::vector<Seg> kCols{{10, 0, 10, 30}, {20, 0, 20, 30}, {30, 0, 30, 30}};

std::vector<Seg> join(std::vector<Seg> a, const std::vector<Seg>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindMergedCells,
    ::testing::Values(
        MergeCase{"EveryBorderDrawn", table(join(kRows, kCols)), {}},
        // The title row: the column borders start below it.
        MergeCase{"TitleOverEveryColumn",
                  table(join(kRows, {{10, 0, 10, 20}, {20, 0, 20, 20}, {30, 0, 30, 20}})),
                  {{1, 1, 4, 1}}},
        // A value two rows high: the row border stops short of its column.
        MergeCase{"CellTwoRowsHigh",
                  table(join(kCols, {{0, 20, 40, 20}, {0, 10, 30, 10}})),
                  {{4, 2, 4, 3}}},
        // Two borders missing where they would meet: the L of cells they leave joined is cut into
        // rectangles, row by row (here the top two cells, and the one below on its own), never
        // across a drawn border.
        MergeCase{"LShapeIsCutIntoRectangles",
                  table({{0, 20, 40, 20},
                         {0, 10, 10, 10},
                         {20, 10, 40, 10},
                         {10, 0, 10, 30},
                         {20, 0, 20, 10},
                         {20, 20, 20, 30},
                         {30, 0, 30, 30}}),
                  {{2, 2, 3, 2}}},
        // Only the outline and one mark on the top border: the whole table is one cell.
        MergeCase{
            "OnlyMergedCells", table({{20, 29.5, 20, 30.5}, {39.5, 10, 40.5, 10}}), {{1, 1, 2, 2}}},
        // A segment that reaches the middle of an edge, within the tolerance, draws it; one
        // that stops before the middle does not.
        MergeCase{"ReachingTheMiddleDraws",
                  table(join(kRows, {{10, 0, 10, 24.95}, {20, 0, 20, 24.8}, {30, 0, 30, 30}})),
                  {{2, 1, 3, 1}}},
        // Borders a little apart are one border (the tolerance), and pieces of one border that
        // meet draw it whole.
        MergeCase{"PiecesAndNearBorders",
                  table(join(kCols, {{0, 20, 25, 20}, {25, 20.05, 40, 20.05}, {0, 10, 40, 10}})),
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindMergedCellsKeeps, WhatTheBordersKeepWithoutSegments) {
    DrawingModel m = drawn(table(join(kRows, {{10, 0, 10, 20}, {20, 0, 20, 20}, {30, 0, 30, 20}})));
    ASSERT_EQ(m.merged.size(), 1u);
    // A pick of texts alone keeps the borders, and the merged cells with them.
    m.lines.clear();
    findMergedCells(m, 0.1);
    EXPECT_EQ(m.merged, (std::vector<GridRect>{{1, 1, 4, 1}}));
}

// ---- where a point lies ----------------------------------------------------------------------

struct PointCase {
    const char* name;
    double x, y;
    std::optional<GridRect> area;
};

class CellFinderAt : public ::testing::TestWithParam<PointCase> {};

// The title row merged over every column, column 4 merged over rows 2 and 3.
TEST_P(CellFinderAt, AMergedCellHoldsItsHiddenBorders) {
    const PointCase& c = GetParam();
    const DrawingModel m = drawn(table(
        {{0, 20, 40, 20}, {0, 10, 30, 10}, {10, 0, 10, 20}, {20, 0, 20, 20}, {30, 0, 30, 20}}));
    ASSERT_EQ(m.merged, (std::vector<GridRect>{{1, 1, 4, 1}, {4, 2, 4, 3}}));
    EXPECT_EQ(CellFinder(m).areaAt(c.x, c.y), c.area);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CellFinderAt,
    ::testing::Values(PointCase{"InsideACell", 15, 15, GridRect{2, 2, 2, 2}},
                      PointCase{"InsideAMergedCell", 35, 25, GridRect{1, 1, 4, 1}},
                      PointCase{"OnAHiddenColumnBorder", 20, 25, GridRect{1, 1, 4, 1}},
                      PointCase{"OnAHiddenRowBorder", 35, 10, GridRect{4, 2, 4, 3}},
                      PointCase{"OnADrawnBorder", 20, 15, std::nullopt},
                      PointCase{"OnADrawnRowBorder", 5, 10, std::nullopt},
                      PointCase{"OnTheOutline", 0, 25, std::nullopt},
                      PointCase{"OnTheBorderOfTwoMergedCells", 35, 20, std::nullopt},
                      PointCase{"Outside", 45, 25, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TQrnText textAt(double x, double y, const char16_t* s, std::int64_t id) {
    TQrnText t;
    t.base = {x, y, 0};
    t.sText = s;
    t.objID = id;
    return t;
}

// Texts on hidden borders show in their merged cell; one on a drawn border goes by its box where
// the model knows it, and the others are reported, not dropped without a word.
TEST(MakeGridMerged, PlacesTextsOnHiddenBordersAndReportsTheRest) {
    DrawingModel m = drawn(table(
        {{0, 20, 40, 20}, {0, 10, 30, 10}, {10, 0, 10, 20}, {20, 0, 20, 20}, {30, 0, 30, 20}}));
    m.texts.assign({textAt(20, 25, u"部品表", 11), textAt(35, 10, u"12", 12),
                    textAt(12, 10, u"on a border", 13), textAt(22, 10, u"by its box", 14),
                    textAt(5, -3, u"below", 15)});
    m.boxMiddles[14] = {27, 12};
    StringGrid g;
    std::vector<std::size_t> unplaced;
    makeGrid(
        m, g, [](const Text& t) { return static_cast<int>(t.size()); }, nullptr, &unplaced);
    EXPECT_EQ(g.mergedAreas(), m.merged);
    EXPECT_EQ(g.cell(1, 1), u"部品表");
    EXPECT_EQ(g.object(1, 1), 11);
    EXPECT_TRUE(g.cell(3, 1).empty());
    EXPECT_EQ(g.cell(4, 2), u"12");
    EXPECT_EQ(g.cell(3, 2), u"by its box");
    EXPECT_EQ(unplaced, (std::vector<std::size_t>{2, 4}));
    EXPECT_EQ(textsInNoCell(m), unplaced);
    // Only those near the table are worth asking the CAD about.
    EXPECT_EQ(strayTexts(m), (std::vector<std::size_t>{2, 3, 4}));
    m.texts.append(textAt(500, 500, u"far away", 16));
    EXPECT_EQ(strayTexts(m), (std::vector<std::size_t>{2, 3, 4}));
}

// A text in a merged cell widens the first of its columns by what they lack together.
TEST(MakeGridMerged, AMergedCellsTextWidensByWhatItsColumnsLack) {
    DrawingModel m =
        drawn(table({{0, 20, 40, 20}, {10, 0, 10, 20}, {20, 0, 20, 30}, {30, 0, 30, 30}}));
    ASSERT_EQ(m.merged.front(), (GridRect{1, 1, 2, 1}));
    m.texts.assign({textAt(10, 25, std::u16string(100, u'x').c_str(), 1)});
    StringGrid g;  // columns 40 wide
    makeGrid(m, g, [](const Text& t) { return static_cast<int>(t.size()); });
    // 110 wanted, 81 there: column 1 becomes 154 - 41.
    EXPECT_EQ(g.colWidth(1), 113);
}

// Areas that do not fit the boundaries (a model put together by hand) are no merged cells.
TEST(MakeGridMerged, AreasThatDoNotFitAreIgnored) {
    DrawingModel m;
    m.colBounds = {0, 10, 20};
    m.rowBounds = {10, 0};
    m.merged = {{1, 1, 5, 1}};
    m.texts.assign({textAt(5, 5, u"a", 1)});
    StringGrid g;
    makeGrid(m, g, [](const Text& t) { return static_cast<int>(t.size()); });
    EXPECT_TRUE(g.mergedAreas().empty());
    EXPECT_EQ(g.cell(1, 1), u"a");
}

}  // namespace
}  // namespace quernel
