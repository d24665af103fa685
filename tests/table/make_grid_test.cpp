// Building the grid from the model: shape, header numbers, placing texts, column widths, and the
// cases where nothing at all may change.
#include <gtest/gtest.h>
#include <map>

#include <cmath>
#include <limits>
#include <map>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "table/model.h"

namespace quernel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One pixel per UTF-16 code unit: a string of n units is n pixels wide.
int unitWidth(const Text& s) {
    return static_cast<int>(s.size());
}

Text ofWidth(std::size_t px) {
    return Text(px, u'x');
}

TQrnText text(double x, double y, Text s, std::int64_t id) {
    TQrnText t;
    t.base = {x, y, 0};
    t.sText = std::move(s);
    t.objID = id;
    return t;
}

DrawingModel modelOf(std::vector<double> cols, std::vector<double> rows,
                     std::vector<TQrnText> texts) {
    DrawingModel m;
    m.colBounds = std::move(cols);
    m.rowBounds = std::move(rows);
    m.texts.assign(std::move(texts));
    return m;
}

struct GridState {
    std::int32_t cols = 0, rows = 0;
    std::vector<Text> texts;
    std::vector<std::int64_t> objects;
    std::vector<std::int32_t> widths;
    friend bool operator==(const GridState&, const GridState&) = default;
};

GridState stateOf(const StringGrid& g) {
    GridState s;
    s.cols = g.colCount();
    s.rows = g.rowCount();
    for (std::int32_t r = 0; r < g.rowCount(); ++r) {
        for (std::int32_t c = 0; c < g.colCount(); ++c) {
            s.texts.push_back(g.cell(c, r));
            s.objects.push_back(g.object(c, r));
        }
    }
    for (std::int32_t c = 0; c < g.colCount(); ++c)
        s.widths.push_back(g.colWidth(c));
    return s;
}

std::vector<std::int32_t> widthsOf(const StringGrid& g) {
    return stateOf(g).widths;
}

// A grid that already shows something, to see what a build keeps and what it replaces.
StringGrid usedGrid() {
    StringGrid g;
    g.setColCount(4);
    g.setRowCount(3);
    for (std::int32_t r = 0; r < 3; ++r)
        for (std::int32_t c = 0; c < 4; ++c) {
            g.setCell(c, r, T("old") + decText(c * 10 + r));
            g.setObject(c, r, 1000 + c * 10 + r);
        }
    g.setColWidth(1, 77);
    g.setColWidth(3, 12);
    return g;
}

// ---- preconditions -------------------------------------------------------------------------

struct PreconditionCase {
    const char* name;
    std::vector<double> cols, rows;
    bool withText;
};

void PrintTo(const PreconditionCase& c, std::ostream* os) {
    *os << c.name;
}

class MakeGridPrecondition : public ::testing::TestWithParam<PreconditionCase> {};

TEST_P(MakeGridPrecondition, LeavesTheGridAsItWas) {
    const PreconditionCase& c = GetParam();
    std::vector<TQrnText> texts;
    if (c.withText) texts.push_back(text(5, 5, T("new"), 42));
    const DrawingModel m = modelOf(c.cols, c.rows, texts);
    StringGrid g = usedGrid();
    const GridState before = stateOf(g);
    const std::uint64_t repaints = g.repaintCount();
    makeGrid(m, g, unitWidth);
    EXPECT_EQ(stateOf(g), before) << c.name;
    EXPECT_EQ(g.repaintCount(), repaints) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MakeGridPrecondition,
    ::testing::Values(PreconditionCase{"no text", {0, 10}, {10, 0}, false},
                      PreconditionCase{"one row boundary", {0, 10}, {10}, true},
                      PreconditionCase{"one column boundary", {0}, {10, 0}, true},
                      PreconditionCase{"no boundaries", {}, {}, true},
                      PreconditionCase{"empty model", {}, {}, false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(MakeGridTooLarge, RefusesATableTheGridCannotHoldAndKeepsTheGrid) {
    std::vector<double> X(4097), Y(4097);  // 4097 * 4097 cells: just over StringGrid::MaxCells
    for (std::size_t i = 0; i < X.size(); ++i) {
        X[i] = static_cast<double>(i);
        Y[i] = -static_cast<double>(i);
    }
    const DrawingModel m = modelOf(X, Y, {text(0.5, -0.5, T("a"), 1)});
    StringGrid g = usedGrid();
    const GridState before = stateOf(g);
    EXPECT_THROW(makeGrid(m, g, unitWidth), std::length_error);
    EXPECT_EQ(stateOf(g), before);
    const std::uint64_t repaints = g.repaintCount();
    g.setCell(1, 1, T("after"));  // not left inside an update: a change repaints at once
    EXPECT_EQ(g.repaintCount(), repaints + 1);
}

TEST(MakeGridTooLarge, AWideGridTurnsIntoATallTable) {
    // Rows first would pass through 5000 x 5000 cells; the grid can hold both ends.
    std::vector<double> Y(5000);
    for (std::size_t i = 0; i < Y.size(); ++i)
        Y[i] = -static_cast<double>(i);
    const DrawingModel m = modelOf({0, 10}, Y, {text(5, -4998.5, T("last"), 9)});
    StringGrid g;
    g.setColCount(5000);
    g.setRowCount(2);
    makeGrid(m, g, unitWidth);
    EXPECT_EQ(g.colCount(), 2);
    EXPECT_EQ(g.rowCount(), 5000);
    EXPECT_EQ(g.cell(1, 4999), T("last"));
    EXPECT_EQ(g.cell(0, 4999), T("4999"));
}

TEST(MakeGridPipeline, SegmentsMergingIntoOneBoundaryKeepThePreviousTable) {
    DrawingModel m = modelOf({0, 10, 20}, {10, 0}, {text(5, 5, T("a"), 1)});
    StringGrid g;
    makeGrid(m, g, unitWidth);
    const GridState previous = stateOf(g);
    // Two vertical segments within the tolerance of each other: one column boundary.
    m.lines = {{{50, 0, 0}, {50, 9, 0}},
               {{50.05, 0, 0}, {50.05, 9, 0}},
               {{0, 9, 0}, {60, 9, 0}},
               {{0, 0, 0}, {60, 0, 0}}};
    m.texts.assign({text(51, 5, T("b"), 2)});
    classifyLines(m, 0.1);
    sortBoundaries(m, 0.1);
    EXPECT_EQ(m.colBounds, std::vector<double>{50});
    makeGrid(m, g, unitWidth);
    EXPECT_EQ(stateOf(g), previous);
}

TEST(MakeGridPipeline, EmptyLineListBuildsTheNewTextsIntoThePreviousBorders) {
    DrawingModel m;
    m.lines = {{{0, 0, 0}, {0, 20, 0}},
               {{10, 0, 0}, {10, 20, 0}},
               {{20, 0, 0}, {20, 20, 0}},
               {{0, 20, 0}, {20, 20, 0}},
               {{0, 0, 0}, {20, 0, 0}}};
    m.texts.assign({text(5, 10, T("a"), 1)});
    classifyLines(m, 0.1);
    sortBoundaries(m, 0.1);
    StringGrid g;
    makeGrid(m, g, unitWidth);
    m.lines.clear();
    m.texts.assign({text(15, 10, T("b"), 2)});
    classifyLines(m, 0.1);
    sortBoundaries(m, 0.1);
    makeGrid(m, g, unitWidth);
    EXPECT_EQ(g.cell(1, 1), Text());
    EXPECT_EQ(g.object(1, 1), 0);
    EXPECT_EQ(g.cell(2, 1), T("b"));
    EXPECT_EQ(g.object(2, 1), 2);
}

// ---- shape, header, placing ----------------------------------------------------------------

TEST(MakeGrid, TwoByTwoBoundariesGiveOneDataCell) {
    const DrawingModel m = modelOf({0, 10}, {10, 0}, {text(5, 5, T("a"), 42)});
    StringGrid g = usedGrid();
    makeGrid(m, g, unitWidth);
    EXPECT_EQ(g.colCount(), 2);
    EXPECT_EQ(g.rowCount(), 2);
    EXPECT_EQ(g.cell(0, 0), Text());
    EXPECT_EQ(g.cell(0, 1), T("1"));
    EXPECT_EQ(g.cell(1, 0), T("1"));
    EXPECT_EQ(g.cell(1, 1), T("a"));
    EXPECT_EQ(g.object(1, 1), 42);
    for (auto [c, r] : {std::pair{0, 0}, {0, 1}, {1, 0}})
        EXPECT_EQ(g.object(c, r), 0);
}

TEST(MakeGrid, SizesNumbersAndClearsEveryCell) {
    // Four column boundaries, five row boundaries (top first): 4 columns, 5 rows.
    const DrawingModel m = modelOf({0, 10, 20, 30}, {40, 30, 20, 10, 0}, {text(25, 15, T("t"), 7)});
    StringGrid g = usedGrid();
    const std::uint64_t repaints = g.repaintCount();
    makeGrid(m, g, unitWidth);
    EXPECT_EQ(g.repaintCount(), repaints + 1);
    ASSERT_EQ(g.colCount(), 4);
    ASSERT_EQ(g.rowCount(), 5);
    for (std::int32_t r = 0; r < 5; ++r) {
        for (std::int32_t c = 0; c < 4; ++c) {
            Text want;
            if (c == 0 && r > 0) want = decText(r);
            if (r == 0 && c > 0) want = decText(c);
            std::int64_t obj = 0;
            if (c == 3 && r == 3) want = T("t"), obj = 7;
            EXPECT_EQ(g.cell(c, r), want) << c << "," << r;
            EXPECT_EQ(g.object(c, r), obj) << c << "," << r;
        }
    }
}

struct PlaceCase {
    const char* name;
    double x, y;
    std::int32_t col, row;  // -1: in no cell
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.name;
}

class MakeGridPlacing : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(MakeGridPlacing, PutsATextInTheCellThatStrictlyContainsIt) {
    const PlaceCase& c = GetParam();
    // Columns 0 | 10 | 20, rows 20 / 10 / 0 (top first).
    const DrawingModel m = modelOf({0, 10, 20}, {20, 10, 0}, {text(c.x, c.y, T("z"), 99)});
    StringGrid g;
    makeGrid(m, g, unitWidth);
    for (std::int32_t r = 1; r < g.rowCount(); ++r) {
        for (std::int32_t col = 1; col < g.colCount(); ++col) {
            const bool here = col == c.col && r == c.row;
            EXPECT_EQ(g.cell(col, r), here ? T("z") : Text()) << c.name << " " << col << "," << r;
            EXPECT_EQ(g.object(col, r), here ? 99 : 0) << c.name << " " << col << "," << r;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MakeGridPlacing,
    ::testing::Values(
        PlaceCase{"top left", 5, 15, 1, 1}, PlaceCase{"top right", 15, 15, 2, 1},
        PlaceCase{"bottom left", 5, 5, 1, 2}, PlaceCase{"bottom right", 15, 5, 2, 2},
        PlaceCase{"just inside", 10.000000000000002, 19.999999999999996, 2, 1},
        PlaceCase{"on a column border", 10, 5, -1, -1}, PlaceCase{"on a row border", 5, 10, -1, -1},
        PlaceCase{"on the outer border", 0, 5, -1, -1},
        PlaceCase{"left of the table", -1, 5, -1, -1}, PlaceCase{"above the table", 5, 21, -1, -1},
        PlaceCase{"NaN x", kNaN, 5, -1, -1}, PlaceCase{"NaN y", 5, kNaN, -1, -1},
        PlaceCase{"infinite x", kInf, 5, -1, -1}, PlaceCase{"minus infinite y", 5, -kInf, -1, -1}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// ---- cells of several texts ------------------------------------------------------------------

struct SharedCellCase {
    const char* name;
    std::vector<TQrnText> texts;  // all in data cell (1, 1) of a 0..20 x 0..10 table
    const char* shown;
    std::vector<std::int64_t> ids;  // top line first; the cell carries the first
};

void PrintTo(const SharedCellCase& c, std::ostream* os) {
    *os << c.name;
}

class MakeGridSharedCell : public ::testing::TestWithParam<SharedCellCase> {};

// The same texts in a table of few cells, and in one of many cells where texts are few (the
// build keeps its cells' first texts otherwise then).
TEST_P(MakeGridSharedCell, ShowsEveryTextTopLineFirst) {
    const SharedCellCase& c = GetParam();
    std::vector<double> wide{0, 20, 30};
    for (double x = 40; x <= 3000; x += 10)
        wide.push_back(x);
    for (const std::vector<double>& columns : {std::vector<double>{0, 20, 30}, wide}) {
        SCOPED_TRACE(columns.size());
        DrawingModel m = modelOf(columns, {10, 0}, c.texts);
        m.texts.append(text(25, 5, T("next door"), 99));
        StringGrid g;
        CellTexts cells{{12345, {1}}};  // what an earlier build left
        makeGrid(m, g, unitWidth, &cells);
        EXPECT_EQ(g.cell(1, 1), T(c.shown));
        EXPECT_EQ(g.object(1, 1), c.ids.front());
        EXPECT_EQ(g.cell(2, 1), T("next door"));
        EXPECT_EQ(g.object(2, 1), 99);
        ASSERT_EQ(cells.size(), 1u);
        EXPECT_EQ(cells.at(c.ids.front()), c.ids);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MakeGridSharedCell,
    ::testing::Values(
        SharedCellCase{"name over size, read bottom first",
                       {text(2, 2, T("M6x20"), 2), text(2, 6, T("bolt"), 1)},
                       "bolt\nM6x20",
                       {1, 2}},
        SharedCellCase{"three lines in any order",
                       {text(2, 5, T("b"), 2), text(2, 2, T("c"), 3), text(2, 8, T("a"), 1)},
                       "a\nb\nc",
                       {1, 2, 3}},
        SharedCellCase{"one line of two texts: left first",
                       {text(12, 5, T("right"), 7), text(2, 5, T("left"), 8)},
                       "left\nright",
                       {8, 7}},
        SharedCellCase{
            "texts on one point keep their list order",
            {text(4, 4, T("first"), 5), text(4, 4, T("second"), 6), text(4, 4, T("third"), 4)},
            "first\nsecond\nthird",
            {5, 6, 4}},
        SharedCellCase{"an empty string keeps its line",
                       {text(2, 8, T("a"), 1), text(2, 5, Text(), 2), text(2, 2, T("c"), 3)},
                       "a\n\nc",
                       {1, 2, 3}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(MakeGrid, ACellOfOneTextHasNoEntryAndShowsItAsBefore) {
    const DrawingModel m = modelOf({0, 10}, {10, 0}, {text(5, 5, T("only"), 3)});
    StringGrid g;
    CellTexts cells;
    makeGrid(m, g, unitWidth, &cells);
    EXPECT_EQ(g.cell(1, 1), T("only"));
    EXPECT_EQ(g.object(1, 1), 3);
    EXPECT_TRUE(cells.empty());
}

TEST(MakeGrid, EveryTextOfASharedCellWidensByItsWidestLine) {
    // The earlier, lower text is wide; the later one is short: the column follows the wide one.
    // A text holding a line feed is as wide as its widest line.
    const DrawingModel m =
        modelOf({0, 10, 20}, {10, 0},
                {text(3, 2, ofWidth(90), 1), text(7, 5, T("late"), 2),
                 text(15, 5, ofWidth(20) + u'\n' + ofWidth(60) + u'\n' + ofWidth(5), 3)});
    StringGrid g;
    makeGrid(m, g, unitWidth);
    EXPECT_EQ(g.cell(1, 1), T("late\n") + ofWidth(90));
    EXPECT_EQ(g.object(1, 1), 2);
    EXPECT_EQ(g.colWidth(1), 140);  // trunc((90 + 10) * 1.4)
    EXPECT_EQ(g.colWidth(2), 98);   // trunc((60 + 10) * 1.4)
}

TEST(MakeGrid, AFailedBuildKeepsTheCellTextsItFoundBefore) {
    const DrawingModel m = modelOf({0, 10}, {10}, {text(5, 5, T("a"), 1)});
    StringGrid g;
    CellTexts cells{{1, {1, 2}}};
    makeGrid(m, g, unitWidth, &cells);
    EXPECT_EQ(cells.size(), 1u);
}

TEST(CellModelText, JoinsTheTextsTheModelStillHas) {
    DrawingModel m = modelOf({0, 10}, {10, 0},
                             {text(5, 8, T("a"), 1), text(5, 5, T("b"), 2), text(5, 2, T("c"), 3),
                              text(5, 8, T("single"), 4)});
    m.cellTexts[1] = {1, 2, 3};
    EXPECT_EQ(cellModelText(m, 1), T("a\nb\nc"));
    EXPECT_EQ(cellModelText(m, 4), T("single"));
    EXPECT_EQ(cellTextIds(m, 1), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(cellTextIds(m, 4), (std::vector<std::int64_t>{4}));
    EXPECT_TRUE(cellTextIds(m, 0).empty());
    m.texts.setObjID(1, 0);  // the write-back deleted "b"
    EXPECT_EQ(cellModelText(m, 1), T("a\nc"));
    EXPECT_EQ(cellModelText(m, 77), std::nullopt);
    EXPECT_EQ(cellModelText(m, 0), std::nullopt);
}

TEST(MakeGrid, EmptyStringFillsItsCellAndAttachesItsId) {
    const DrawingModel m = modelOf({0, 10}, {10, 0}, {text(5, 5, Text(), 31)});
    StringGrid g = usedGrid();
    makeGrid(m, g, unitWidth);
    EXPECT_EQ(g.cell(1, 1), Text());
    EXPECT_EQ(g.object(1, 1), 31);
}

TEST(MakeGrid, OnlyTheTextsOwnMeasuringIsAsked) {
    std::vector<Text> asked;
    const DrawingModel m = modelOf({0, 10}, {10, 0},
                                   {text(5, 5, T("in"), 1), text(10, 5, T("border"), 2),
                                    text(50, 5, T("out"), 3), text(2, 2, T("in2"), 4)});
    StringGrid g;
    makeGrid(m, g, [&](const Text& s) {
        asked.push_back(s);
        return 0;
    });
    EXPECT_EQ(asked, (std::vector<Text>{T("in"), T("in2")}));
}

TEST(MakeGrid, EachDistinctTextIsMeasuredOnceWithTheSameWidths) {
    // 300 texts of 70 distinct strings, and the same lengths as 300 distinct strings: the same
    // column widths, from 70 measurements against 300.
    std::vector<TQrnText> repeated, distinct;
    std::vector<double> rows;
    for (int r = 0; r <= 150; ++r)
        rows.push_back(150.0 - r);
    for (int r = 0; r < 150; ++r) {
        for (int c = 0; c < 2; ++c) {
            const auto length = static_cast<std::size_t>(c == 0 ? r % 70 + 1 : 70 - r % 70);
            const double x = 5 + 10 * c, y = 149.5 - r;
            repeated.push_back(text(x, y, ofWidth(length), 2 * r + c + 1));
            distinct.push_back(
                text(x, y, Text(length, static_cast<char16_t>(0x4E00 + 2 * r + c)), 2 * r + c + 1));
        }
    }
    const auto build = [&](std::vector<TQrnText> texts, std::map<Text, int>& asked) {
        StringGrid g;
        makeGrid(modelOf({0, 10, 20}, rows, std::move(texts)), g, [&](const Text& s) {
            ++asked[s];
            return unitWidth(s);
        });
        return g;
    };
    std::map<Text, int> askedRepeated, askedDistinct;
    const StringGrid a = build(repeated, askedRepeated);
    const StringGrid b = build(distinct, askedDistinct);
    EXPECT_EQ(askedRepeated.size(), 70u);
    EXPECT_EQ(askedDistinct.size(), 300u);
    for (const auto& [s, n] : askedRepeated)
        EXPECT_EQ(n, 1) << s.size();
    EXPECT_GT(a.colWidth(1), a.defaultColWidth());
    for (std::int32_t c = 0; c < 3; ++c)
        EXPECT_EQ(a.colWidth(c), b.colWidth(c)) << c;
}

// ---- widths --------------------------------------------------------------------------------

TEST(MakeGridWidths, WorkedExampleWithA50PixelText) {
    const DrawingModel m = modelOf({0, 30, 40, 58, 64}, {10, 0}, {text(15, 5, ofWidth(50), 1)});
    StringGrid g;  // every column at the default width 40
    makeGrid(m, g, unitWidth);
    EXPECT_EQ(widthsOf(g), (std::vector<std::int32_t>{40, 84, 30, 53, 19}));
}

TEST(MakeGridWidths, WorkedExampleWithA20PixelTextWidensNothing) {
    const DrawingModel m = modelOf({0, 30, 40, 58, 64}, {10, 0}, {text(15, 5, ofWidth(20), 1)});
    StringGrid g;
    makeGrid(m, g, unitWidth);
    EXPECT_EQ(widthsOf(g), (std::vector<std::int32_t>{40, 40, 40, 40, 40}));
}

struct WidenCase {
    const char* name;
    std::int32_t defaultWidth, startWidth;
    std::size_t textPx;
    std::int32_t width;
};

void PrintTo(const WidenCase& c, std::ostream* os) {
    *os << c.name;
}

class MakeGridWiden : public ::testing::TestWithParam<WidenCase> {};

TEST_P(MakeGridWiden, WidensAColumnNoWiderThanTheTextPlus10) {
    const WidenCase& c = GetParam();
    // One data column, so the column's own drawn width gives it back e = w in the second step.
    const DrawingModel m = modelOf({0, 10}, {10, 0}, {text(5, 5, ofWidth(c.textPx), 1)});
    StringGrid g;
    g.setColCount(2);
    g.setDefaultColWidth(c.defaultWidth);
    g.setColWidth(1, c.startWidth);
    makeGrid(m, g, unitWidth);
    EXPECT_EQ(g.colWidth(1), c.width) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MakeGridWiden,
    ::testing::Values(WidenCase{"w equal to the width widens: trunc(40 * 1.4) = 56", 40, 40, 30,
                                56},
                      WidenCase{"w under the width leaves it", 40, 40, 29, 40},
                      WidenCase{"trunc(22 * 1.4) = 30", 20, 22, 12, 30},
                      WidenCase{"an empty string counts 10 pixels", 10, 10, 0, 14},
                      WidenCase{"a wide text", 40, 40, 50, 84},
                      WidenCase{"narrow result is set again from the drawn width", 40, 10, 0, 16}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

struct RatioCase {
    const char* name;
    double firstX, secondX;  // the two widening texts, in list order
    std::vector<std::int32_t> widths;
};

void PrintTo(const RatioCase& c, std::ostream* os) {
    *os << c.name;
}

class MakeGridRatio : public ::testing::TestWithParam<RatioCase> {};

TEST_P(MakeGridRatio, TheLastWideningSetsTheScale) {
    const RatioCase& c = GetParam();
    // Columns 10, 20 and 10 units wide; both texts are 40 px (w = 50, width 70).
    const DrawingModel m =
        modelOf({0, 10, 30, 40}, {10, 0},
                {text(c.firstX, 5, ofWidth(40), 1), text(c.secondX, 5, ofWidth(40), 2),
                 text(35, 5, ofWidth(1), 3)});  // widens nothing
    StringGrid g;
    makeGrid(m, g, unitWidth);
    EXPECT_EQ(widthsOf(g), c.widths) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MakeGridRatio,
    ::testing::Values(
        // last ratio 20 / 50 = 0.4: the 10-unit columns give e = 25, 27 * 1.4 -> 37
        RatioCase{"wide column last", 5, 20, {40, 37, 70, 37}},
        // last ratio 10 / 50 = 0.2: e = 50 and 100, nothing under 40 -> all kept
        RatioCase{"narrow column last", 20, 5, {40, 70, 70, 40}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

struct RoundCase {
    double lastWidth;  // drawing units; at 0.5 units per pixel
    std::int32_t width;
};

void PrintTo(const RoundCase& c, std::ostream* os) {
    *os << "drawn width " << c.lastWidth;
}

class MakeGridRound : public ::testing::TestWithParam<RoundCase> {};

TEST_P(MakeGridRound, DrawnWidthRoundsHalfToEven) {
    const RoundCase& c = GetParam();
    // The worked example's scale: 30 units over w = 60 gives 0.5 units per pixel.
    const DrawingModel m =
        modelOf({0, 30, 30 + c.lastWidth}, {10, 0}, {text(15, 5, ofWidth(50), 1)});
    StringGrid g;
    makeGrid(m, g, unitWidth);
    EXPECT_EQ(g.colWidth(2), c.width) << c.lastWidth;
}

INSTANTIATE_TEST_SUITE_P(Cases, MakeGridRound,
                         ::testing::Values(RoundCase{6.25, 19},    // 12.5 -> 12, 14 * 1.4
                                           RoundCase{6.75, 22},    // 13.5 -> 14, 16 * 1.4
                                           RoundCase{6.3, 21},     // 12.6 -> 13, 15 * 1.4
                                           RoundCase{18.0, 53}));  // 36 -> 38 * 1.4

TEST(MakeGridWidths, WidthsAreNeverResetAndAddedColumnsStartAtTheDefault) {
    StringGrid g;
    g.setColCount(3);
    g.setColWidth(1, 70);
    g.setColWidth(2, 71);
    // Nothing widens (1 px texts), so only the column count changes widths.
    const DrawingModel five = modelOf({0, 10, 20, 30, 40}, {10, 0}, {text(5, 5, ofWidth(1), 1)});
    makeGrid(five, g, unitWidth);
    EXPECT_EQ(widthsOf(g), (std::vector<std::int32_t>{40, 70, 71, 40, 40}));
    g.setColWidth(4, 90);
    const DrawingModel three = modelOf({0, 10, 20}, {10, 0}, {text(5, 5, ofWidth(1), 1)});
    makeGrid(three, g, unitWidth);
    EXPECT_EQ(widthsOf(g), (std::vector<std::int32_t>{40, 70, 71}));
    makeGrid(five, g, unitWidth);
    EXPECT_EQ(widthsOf(g), (std::vector<std::int32_t>{40, 70, 71, 40, 40}));
}

TEST(MakeGridWidths, HugeAndNegativeMeasuresStayInRange) {
    StringGrid widest;  // whatever the grid makes of the largest width it can be given
    widest.setColWidth(1, std::numeric_limits<std::int32_t>::max());
    struct {
        int px;
        std::int32_t width;
    } cases[] = {{std::numeric_limits<int>::max(), widest.colWidth(1)},
                 {std::numeric_limits<int>::min(), 40},
                 {-10, 40}};
    for (const auto& c : cases) {
        const DrawingModel m = modelOf({0, 10}, {10, 0}, {text(5, 5, T("a"), 1)});
        StringGrid g;
        makeGrid(m, g, [&](const Text&) { return c.px; });
        EXPECT_EQ(g.colWidth(1), c.width) << c.px;
        EXPECT_EQ(g.cell(1, 1), T("a"));
    }
}

// ---- the fast build against the rules as written -------------------------------------------

// makeGrid written out as the table's rules state it, row-then-column scan and all; a cell of
// several texts then shows them top line first.
void referenceMakeGrid(const DrawingModel& m, StringGrid& g, const MeasureText& measure) {
    const auto& X = m.colBounds;
    const auto& Y = m.rowBounds;
    if (m.texts.size() < 1 || Y.size() < 2 || X.size() < 2) return;
    g.beginUpdate();
    g.setRowCount(static_cast<std::int32_t>(Y.size()));
    g.setColCount(static_cast<std::int32_t>(X.size()));
    for (std::int32_t r = 0; r < g.rowCount(); ++r)
        for (std::int32_t c = 0; c < g.colCount(); ++c) {
            g.setCell(c, r, Text());
            g.setObject(c, r, 0);
        }
    for (std::int32_t r = 1; r <= g.rowCount() - 1; ++r)
        g.setCell(0, r, decText(r));
    for (std::int32_t c = 1; c <= g.colCount() - 1; ++c)
        g.setCell(c, 0, decText(c));
    double ratio = 0;
    std::map<std::pair<std::int32_t, std::int32_t>, std::vector<TQrnText>> inCell;
    for (const TQrnText& t : m.texts) {
        const double x = t.base[0], y = t.base[1];
        bool found = false;
        for (std::size_t j = 0; j + 2 <= Y.size() && !found; ++j) {
            for (std::size_t k = 0; k + 2 <= X.size() && !found; ++k) {
                if (Y[j] > y && y > Y[j + 1] && X[k] < x && x < X[k + 1]) {
                    found = true;
                    const auto col = static_cast<std::int32_t>(k + 1);
                    const auto row = static_cast<std::int32_t>(j + 1);
                    g.setCell(col, row, t.sText);
                    g.setObject(col, row, t.objID);
                    inCell[{col, row}].push_back(t);
                    const int w = measure(t.sText) + 10;
                    if (g.colWidth(col) <= w) {
                        g.setColWidth(col, static_cast<std::int32_t>(std::trunc(w * 1.4)));
                        ratio = (X[k + 1] - X[k]) / w;
                    }
                }
            }
        }
    }
    for (auto& [cell, texts] : inCell) {
        std::stable_sort(texts.begin(), texts.end(), [](const TQrnText& a, const TQrnText& b) {
            return a.base[1] > b.base[1] || (a.base[1] == b.base[1] && a.base[0] < b.base[0]);
        });
        Text shown;
        for (const TQrnText& t : texts)
            shown += (&t == &texts.front() ? Text() : T("\n")) + t.sText;
        g.setCell(cell.first, cell.second, shown);
        g.setObject(cell.first, cell.second, texts.front().objID);
    }
    if (ratio > 0) {
        for (std::int32_t c = 1; c <= g.colCount() - 1; ++c) {
            const double e = std::nearbyint((X[c] - X[c - 1]) / ratio);  // ties to even
            if (e + 2 < g.defaultColWidth())
                g.setColWidth(c, static_cast<std::int32_t>(std::trunc((e + 2) * 1.4)));
        }
    }
    g.endUpdate();
}

class Randomised {
  public:
    explicit Randomised(unsigned seed) : rng_(seed) {}

    double coord() {
        const unsigned pick = rng_() % 40;
        if (pick == 0) return kNaN;
        if (pick == 1) return below(2) ? kInf : -kInf;
        if (pick == 2) return -0.0;
        return static_cast<double>(static_cast<int>(rng_() % 200) - 20) * 0.05;
    }
    double smallCoord() { return static_cast<double>(rng_() % 12) * 0.5 - 0.5; }
    unsigned below(unsigned n) { return rng_() % n; }

    StringGrid grid() {
        StringGrid g;
        g.setColCount(1 + static_cast<std::int32_t>(below(6)));
        g.setRowCount(1 + static_cast<std::int32_t>(below(6)));
        for (std::int32_t c = 0; c < g.colCount(); ++c)
            if (below(2)) g.setColWidth(c, static_cast<std::int32_t>(below(120)));
        for (std::int32_t r = 0; r < g.rowCount(); ++r)
            for (std::int32_t c = 0; c < g.colCount(); ++c) {
                g.setCell(c, r, T("g"));
                g.setObject(c, r, 5);
            }
        return g;
    }

  private:
    std::mt19937 rng_;
};

// Every text of the form "x..." is as wide as its length times a factor of its first letter.
int someWidth(const Text& s) {
    return s.empty() ? 0 : static_cast<int>(s.size()) * (s[0] % 7) * 3;
}

TEST(MakeGridRandom, WholePipelineMatchesTheRulesAsWritten) {
    Randomised rnd(2023);
    const double tolerances[] = {0.1, 0.1, 0.1, 0.3, 0, -1, kNaN};
    for (int round = 0; round < 1500; ++round) {
        DrawingModel m;
        if (round % 10) {  // sometimes an empty line list keeps the earlier boundaries
            const unsigned n = rnd.below(30);
            for (unsigned i = 0; i < n; ++i) {
                TQrnLine l;
                const double a = rnd.coord(), b = rnd.coord(), d = rnd.below(3) * 0.05;
                if (rnd.below(2))
                    l = {{a, b, 0}, {a + d, rnd.coord(), 0}};  // near vertical
                else
                    l = {{b, a, 0}, {rnd.coord(), a + d, 0}};  // near horizontal
                if (rnd.below(8) == 0) l = {{a, b, 0}, {rnd.coord(), rnd.coord(), 0}};
                m.lines.push_back(l);
            }
        }
        m.colBounds = {0, 2};
        m.rowBounds = {2, 0};
        std::vector<TQrnText> texts;
        for (unsigned n = rnd.below(25); n > 0; --n) {
            Text s(rnd.below(6), static_cast<char16_t>(u'a' + rnd.below(26)));
            texts.push_back(
                text(rnd.coord(), rnd.coord(), s, static_cast<std::int64_t>(rnd.below(9))));
        }
        m.texts.assign(texts);
        const double tol = tolerances[rnd.below(7)];

        DrawingModel ref = m;
        StringGrid g = rnd.grid();
        StringGrid rg = g;
        classifyLines(m, tol);
        sortBoundaries(m, tol);
        makeGrid(m, g, someWidth);

        classifyLines(ref, tol);
        // the exchange sort and merge, inline
        for (int pass = 0; pass < 2; ++pass) {
            auto& v = pass == 0 ? ref.colBounds : ref.rowBounds;
            if (v.size() < 2) continue;
            for (std::size_t i = 0; i + 1 < v.size(); ++i)
                for (std::size_t j = i + 1; j < v.size(); ++j)
                    if (pass == 0 ? v[i] > v[j] : v[i] < v[j]) std::swap(v[i], v[j]);
            std::vector<double> kept{v[0]};
            for (std::size_t i = 1; i < v.size(); ++i)
                if ((pass == 0 ? v[i] - kept.back() : kept.back() - v[i]) > tol)
                    kept.push_back(v[i]);
            v = kept;
        }
        referenceMakeGrid(ref, rg, someWidth);

        ASSERT_EQ(m.colBounds, ref.colBounds) << round;
        ASSERT_EQ(m.rowBounds, ref.rowBounds) << round;
        ASSERT_EQ(stateOf(g), stateOf(rg)) << "round " << round;
    }
}

TEST(MakeGridRandom, DenseTablesMatchTheRowThenColumnScan) {
    Randomised rnd(77);
    for (int round = 0; round < 300; ++round) {
        std::vector<double> X, Y;
        const double right = 5 + rnd.below(20);
        for (double x = 0; x < right; x += 1 + rnd.below(3) * 0.5)
            X.push_back(x);
        for (double y = 20; y > 0; y -= 1 + rnd.below(3) * 0.25)
            Y.push_back(y);
        if (round % 5 == 0) std::swap(X[0], X[X.size() / 2]);  // not as sortBoundaries leaves them
        std::vector<TQrnText> texts;
        for (unsigned n = rnd.below(200); n > 0; --n)
            texts.push_back(text(rnd.smallCoord() * 2, rnd.smallCoord() * 2, T("tt"),
                                 static_cast<std::int64_t>(rnd.below(1000))));
        const DrawingModel m = modelOf(X, Y, texts);
        StringGrid g = rnd.grid();
        StringGrid rg = g;
        makeGrid(m, g, someWidth);
        referenceMakeGrid(m, rg, someWidth);
        ASSERT_EQ(stateOf(g), stateOf(rg)) << "round " << round;
    }
}

// ---- the width estimate without a font -------------------------------------------------------

TEST(EstimatedTextWidth, HalfWidthSevenOthersThirteen) {
    const struct {
        Text text;
        int width;
    } cases[] = {
        {u"", 0},
        {u"Ab1 ", 28},
        {u"\u00E9\u00FF", 14},  // Latin-1 counts as half-width
        {u"\u0100", 13},        // beyond it, not
        {u"ｶﾞ", 14},            // half-width katakana and its sound mark
        {u"ガ部", 26},
        {u"\U0001F600x", 20},  // a surrogate pair is one character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.text));
        EXPECT_EQ(estimatedTextWidth(c.text), c.width);
    }
}

}  // namespace
}  // namespace quernel
