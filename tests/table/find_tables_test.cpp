// Finding every table among a drawing's segments: what counts as a table, what clutter does not
// swallow, and that each table found rebuilds as its own drawing would.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "table/find_tables.h"

namespace quernel {
namespace {

constexpr double kTol = 0.1;

// A drawing made in the test: lines and texts as the acquisition reads them.
class Sheet {
  public:
    Sheet& line(double x1, double y1, double x2, double y2) {
        model_.lines.push_back(TQrnLine{{x1, y1, 0}, {x2, y2, 0}});
        return *this;
    }
    // A closed rectangle, as the segments of a closed polyline.
    Sheet& rect(double x0, double y0, double x1, double y1) {
        return line(x0, y0, x1, y0).line(x1, y0, x1, y1).line(x1, y1, x0, y1).line(x0, y1, x0, y0);
    }
    // Borders at xs (left to right) and ys (top to bottom), each line across the whole table;
    // `over` draws every line that much past the outline at both ends.
    Sheet& table(const std::vector<double>& xs, const std::vector<double>& ys, double over = 0) {
        for (double x : xs)
            line(x, ys.front() + over, x, ys.back() - over);
        for (double y : ys)
            line(xs.front() - over, y, xs.back() + over, y);
        return *this;
    }
    // A dimension below a span, drawn as exploded: extension lines that start `gap` below the
    // object and end past the dimension line, the dimension line, two arrowhead strokes and
    // the measurement.
    Sheet& dimension(double x0, double x1, double y, double gap = 1) {
        line(x0, y - gap, x0, y - 10).line(x1, y - gap, x1, y - 10);
        line(x0, y - 8, x1, y - 8);
        line(x0, y - 8, x0 + 2, y - 7.5).line(x1, y - 8, x1 - 2, y - 7.5);
        return text(std::to_string(static_cast<int>(x1 - x0)), x0 / 2 + x1 / 2, y - 7);
    }
    Sheet& text(const std::string& s, double x, double y) {
        TQrnText t;
        t.base = {x, y, 0};
        t.code = 1;
        t.sText = fromUtf8(s);
        t.objID = ++lastId_;
        texts_.push_back(std::move(t));
        return *this;
    }
    // Texts "r,c" in the middle of every cell of a table drawn with table(xs, ys).
    Sheet& cellTexts(const std::string& name, const std::vector<double>& xs,
                     const std::vector<double>& ys) {
        for (std::size_t r = 1; r < ys.size(); ++r)
            for (std::size_t c = 1; c < xs.size(); ++c)
                text(name + std::to_string(r) + std::to_string(c), (xs[c - 1] + xs[c]) / 2,
                     (ys[r - 1] + ys[r]) / 2);
        return *this;
    }

    const DrawingModel& model() {
        model_.texts.assign(texts_);
        return model_;
    }
    std::vector<FoundTable> find(double tol = kTol) {
        return findTables(model().lines, model_.texts, tol);
    }

  private:
    DrawingModel model_;
    std::vector<TQrnText> texts_;
    std::int64_t lastId_ = 0;
};

// The data cells of the grid a table's model rebuilds into, one string per row, cells joined by
// '|'.
std::vector<std::string> rowsOf(const DrawingModel& m) {
    StringGrid grid;
    makeGrid(m, grid, [](const Text& s) { return static_cast<int>(s.size()); });
    if (m.texts.empty()) return {};
    std::vector<std::string> rows;
    for (std::int32_t r = 1; r < grid.rowCount(); ++r) {
        std::string row;
        for (std::int32_t c = 1; c < grid.colCount(); ++c)
            row += (c > 1 ? "|" : "") + toUtf8(grid.cell(c, r));
        rows.push_back(row);
    }
    return rows;
}

// The same whether the table's texts are copied from the whole drawing's model or taken out of
// it.
std::vector<std::string> cellsOf(const DrawingModel& all, const FoundTable& t) {
    const DrawingModel copied = tableModel(all, t, kTol);
    DrawingModel whole = all;
    const DrawingModel taken = tableModel(std::move(whole), t, kTol);
    EXPECT_TRUE(whole.texts.empty());
    EXPECT_EQ(taken.colBounds, copied.colBounds);
    EXPECT_EQ(taken.rowBounds, copied.rowBounds);
    EXPECT_EQ(taken.texts.size(), copied.texts.size());
    for (std::size_t i = 0; i < copied.texts.size() && i < taken.texts.size(); ++i) {
        EXPECT_EQ(taken.texts[i].objID, copied.texts[i].objID);
        EXPECT_EQ(taken.texts[i].sText, copied.texts[i].sText);
        EXPECT_EQ(taken.texts.findTextIndex(copied.texts[i].objID), static_cast<std::int32_t>(i));
    }
    const std::vector<std::string> rows = rowsOf(copied);
    EXPECT_EQ(rowsOf(taken), rows);
    return rows;
}

struct Outline {
    double left, bottom, right, top;
    friend bool operator==(const Outline&, const Outline&) = default;
    friend std::ostream& operator<<(std::ostream& o, const Outline& b) {
        return o << b.left << "," << b.bottom << "," << b.right << "," << b.top;
    }
};

Outline outlineOf(const FoundTable& t) {
    return {t.left, t.bottom, t.right, t.top};
}
Outline windowOf(const FoundTable& t) {
    return {t.window[0], t.window[1], t.window[2], t.window[3]};
}

TEST(FindTables, ThreeSideBySideAndOneInsideAFrameAmongClutter) {
    Sheet s;
    const std::vector<double> rows{230, 220, 210};
    s.table({10, 30, 60}, rows).cellTexts("A", {10, 30, 60}, rows);
    s.table({70, 90, 100, 130}, rows).cellTexts("B", {70, 90, 100, 130}, rows);
    s.table({140, 170, 190}, {230, 215, 200}).cellTexts("C", {140, 170, 190}, {230, 215, 200});
    s.dimension(10, 60, 210).dimension(140, 190, 200);  // under A and under C
    s.line(0, 180, 200, 180);                           // a lone line
    s.line(150, 240, 180, 260);                         // a lone diagonal
    s.rect(0, 0, 200, 150).text("NOTE", 20, 140);       // the sheet's frame, a note in it
    s.table({100, 140, 190}, {50, 35, 20}).cellTexts("D", {100, 140, 190}, {50, 35, 20});
    s.dimension(100, 190, 20);

    const std::vector<FoundTable> found = s.find();
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(outlineOf(found[0]), (Outline{10, 210, 60, 230}));
    EXPECT_EQ(outlineOf(found[1]), (Outline{70, 210, 130, 230}));
    EXPECT_EQ(outlineOf(found[2]), (Outline{140, 200, 190, 230}));
    EXPECT_EQ(outlineOf(found[3]), (Outline{100, 20, 190, 50}));
    const DrawingModel& all = s.model();
    EXPECT_EQ(cellsOf(all, found[0]), (std::vector<std::string>{"A11|A12", "A21|A22"}));
    EXPECT_EQ(cellsOf(all, found[1]), (std::vector<std::string>{"B11|B12|B13", "B21|B22|B23"}));
    EXPECT_EQ(cellsOf(all, found[2]), (std::vector<std::string>{"C11|C12", "C21|C22"}));
    EXPECT_EQ(cellsOf(all, found[3]), (std::vector<std::string>{"D11|D12", "D21|D22"}));
    for (const FoundTable& t : found) {
        EXPECT_EQ(windowOf(t), outlineOf(t));
        EXPECT_EQ(t.texts.size(), outlineOf(t) == outlineOf(found[1]) ? 6u : 4u);
    }
}

// A sheet frame with a table drawn against it: the table is found alone, with the frame's lines
// that border it, and the sheet around it is no cell of it.
struct FrameCase {
    const char* name;
    void (*draw)(Sheet&);
    Outline outline;
    std::vector<std::string> cells;
};

void framePolyline(Sheet& s) {
    s.rect(0, 0, 420, 297);
}

const FrameCase kFrameCases[] = {
    {"title block in the corner",
     [](Sheet& s) {
         framePolyline(s);
         s.line(240, 0, 240, 40)
             .line(240, 40, 420, 40)
             .line(300, 0, 300, 40)
             .line(240, 20, 420, 20);
         s.text("図番", 270, 30).text("Q-001", 360, 30).text("尺度", 270, 10).text("1:1", 360, 10);
     },
     {240, 0, 420, 40},
     {"図番|Q-001", "尺度|1:1"}},
    {"title block across the bottom, a drawing above it",
     [](Sheet& s) {
         framePolyline(s);
         s.line(0, 40, 420, 40).line(210, 0, 210, 40).text("品名", 100, 20).text("軸", 300, 20);
         s.rect(100, 100, 300, 200);  // the part drawn on the sheet
     },
     {0, 0, 420, 40},
     {"品名|軸"}},
    {"revision table in the top corner and title block in the bottom one",
     [](Sheet& s) {
         framePolyline(s);
         s.line(0, 277, 100, 277).line(100, 277, 100, 297).line(50, 277, 50, 297);
         s.text("A", 25, 287).text("改訂", 75, 287);
         s.line(240, 0, 240, 40).line(240, 40, 420, 40).text("表題", 330, 20);
     },
     {0, 277, 100, 297},
     {"A|改訂"}},
};

TEST(FindTables, AFrameAroundTheSheetSwallowsNoTable) {
    for (const FrameCase& c : kFrameCases) {
        SCOPED_TRACE(c.name);
        Sheet s;
        c.draw(s);
        const std::vector<FoundTable> found = s.find();
        const FoundTable* table = nullptr;
        for (const FoundTable& t : found) {
            if (outlineOf(t) == c.outline) table = &t;
            EXPECT_FALSE(t.bottom == 0 && t.top == 297) << outlineOf(t);  // the whole sheet
        }
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(windowOf(*table), c.outline);  // the frame's lines are shared, not its own
        EXPECT_EQ(cellsOf(s.model(), *table), c.cells);
    }
}

TEST(FindTables, TablesSharingABorderAreOne) {
    Sheet s;
    s.table({0, 20, 40}, {30, 20, 10, 0}).cellTexts("A", {0, 20, 40}, {30, 20, 10, 0});
    s.table({40, 70}, {30, 12}).cellTexts("B", {40, 70}, {30, 12});  // shorter, against A
    const std::vector<FoundTable> found = s.find();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(outlineOf(found[0]), (Outline{0, 0, 70, 30}));
    EXPECT_EQ(cellsOf(s.model(), found[0]),
              (std::vector<std::string>{"A11|A12|B11", "A21|A22|", "||", "A31|A32|"}));
}

// A parts list standing on a title block, as Japanese sheets have them: its column borders end
// on the title block's top border, and one meeting a column below by chance does not join them.
// Where the columns go on (a revision block on a table of the same columns), the row above is
// divided as the one below and more, or it has no column border (a title row over a header), it
// stays one table.
TEST(FindTables, ATableStandingOnAnotherIsTwo) {
    const std::vector<double> titleColumns{230, 260, 320, 350, 410};
    const std::vector<double> titleRows{50, 40, 30, 20, 10}, partsRows{90, 80, 70, 60, 50};
    {
        Sheet s;
        s.table(titleColumns, titleRows).cellTexts("T", titleColumns, titleRows);
        s.table({230, 250, 330, 370, 410}, partsRows)
            .cellTexts("P", {230, 250, 330, 370, 410}, partsRows);
        const std::vector<FoundTable> found = s.find();
        ASSERT_EQ(found.size(), 2u);
        EXPECT_EQ(outlineOf(found[0]), (Outline{230, 50, 410, 90}));
        EXPECT_EQ(outlineOf(found[1]), (Outline{230, 10, 410, 50}));
        EXPECT_EQ(cellsOf(s.model(), found[0]).front(), "P11|P12|P13|P14");
        EXPECT_EQ(cellsOf(s.model(), found[1]).back(), "T41|T42|T43|T44");
    }
    const struct {
        const char* name;
        std::vector<double> upperColumns;
        std::size_t tables;
    } cases[] = {
        {"one column border meets by chance", {230, 260, 300, 410}, 2},
        {"the columns go on", {230, 260, 320, 350, 410}, 1},
        {"divided as below and more", {230, 260, 290, 320, 350, 380, 410}, 1},
        {"a title row over the header", {230, 410}, 1},
    };
    for (const auto& c : cases) {
        Sheet s;
        s.table(titleColumns, titleRows).cellTexts("T", titleColumns, titleRows);
        s.table(c.upperColumns, {60, 50}).cellTexts("U", c.upperColumns, {60, 50});
        const std::vector<FoundTable> found = s.find();
        ASSERT_EQ(found.size(), c.tables) << c.name;
        EXPECT_EQ(outlineOf(found.back()), (Outline{230, 10, 410, c.tables == 1 ? 60.0 : 50.0}))
            << c.name;
    }
}

// A sheet frame with zone strips (ticks between the outer and the inner frame, a zone letter in
// each) and a title block drawn against the inner frame's corner: the strips are no table and
// do not join the title block, even where a tick meets one of its columns.
TEST(FindTables, AFramesZoneStripsAreNoTableAndKeepApartFromTheTitleBlock) {
    Sheet s;
    s.rect(0, 0, 420, 297).rect(10, 10, 410, 287);
    for (double x = 60; x < 410; x += 50) {  // 260 meets the title block's first column
        s.line(x, 0, x, 10).line(x, 287, x, 297);
        s.text(std::string(1, static_cast<char>('1' + (x - 60) / 50)), x - 25, 3);
    }
    for (double y = 60; y < 287; y += 50) {
        s.line(0, y, 10, y).line(410, y, 420, y);
        s.text(std::string(1, static_cast<char>('A' + (y - 60) / 50)), 3, y - 25);
    }
    const std::vector<double> xs{230, 260, 320, 350, 410}, ys{50, 40, 30, 20, 10};
    s.table(xs, ys).cellTexts("T", xs, ys);
    const std::vector<FoundTable> found = s.find();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(outlineOf(found[0]), (Outline{230, 10, 410, 50}));
    EXPECT_EQ(cellsOf(s.model(), found[0]).front(), "T11|T12|T13|T14");
}

struct NotATable {
    const char* name;
    void (*draw)(Sheet&);
};

const NotATable kNotTables[] = {
    {"a lone line", [](Sheet& s) { s.line(0, 0, 100, 0).text("x", 50, 5); }},
    {"a cross", [](Sheet& s) { s.line(0, 50, 100, 50).line(50, 0, 50, 100); }},
    {"an open box", [](Sheet& s) { s.line(0, 0, 0, 50).line(0, 0, 80, 0).line(80, 0, 80, 50); }},
    {"a dimension", [](Sheet& s) { s.dimension(0, 80, 50); }},
    {"a square turned on its corner",
     [](Sheet& s) {
         s.line(0, 50, 50, 100).line(50, 100, 100, 50).line(100, 50, 50, 0).line(50, 0, 0, 50);
     }},
    {"a grid that stops short of closing",
     [](Sheet& s) {
         s.line(0, 10, 100, 10).line(0, 20, 100, 20).line(10, 15, 10, 40).line(90, 15, 90, 40);
     }},
    {"nothing", [](Sheet&) {}},
    {"borders with no text in them",
     [](Sheet& s) {
         s.table({0, 10, 20}, {20, 10, 0});
     }},
    {"a plate crossed by its centre lines",
     [](Sheet& s) {
         s.rect(0, 0, 80, 40).line(-5, 20, 85, 20).line(40, -5, 40, 45);
         s.text("t=6", 90, 50);  // its note stands beside it
     }},
};

TEST(FindTables, ClutterAloneIsNoTable) {
    for (const NotATable& c : kNotTables) {
        Sheet s;
        c.draw(s);
        EXPECT_TRUE(s.find().empty()) << c.name;
    }
}

TEST(FindTables, ATableWithOneTextIsFound) {
    Sheet s;
    s.table({0, 10, 20}, {20, 10, 0}).text("only", 15, 5);
    const std::vector<FoundTable> found = s.find();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].texts.size(), 1u);
    const DrawingModel m = tableModel(s.model(), found[0], kTol);
    EXPECT_EQ(m.colBounds, (std::vector<double>{0, 10, 20}));
    EXPECT_EQ(m.rowBounds, (std::vector<double>{20, 10, 0}));
}

TEST(FindTables, LinesDrawnPastTheCornersWidenTheWindow) {
    Sheet s;
    s.table({0, 10, 20}, {20, 10, 0}, 2).cellTexts("T", {0, 10, 20}, {20, 10, 0});
    s.text("outside", 30, 5);
    const std::vector<FoundTable> found = s.find();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(outlineOf(found[0]), (Outline{0, 0, 20, 20}));
    EXPECT_EQ(windowOf(found[0]), (Outline{-2, -2, 22, 22}));
    EXPECT_EQ(found[0].texts.size(), 4u);
    EXPECT_EQ(cellsOf(s.model(), found[0]), (std::vector<std::string>{"T11|T12", "T21|T22"}));
}

// Loose drawing: lines that stop short of their neighbours within the tolerance still join; an
// inner border that touches nothing still divides the table, as in a window pick.
TEST(FindTables, LooseLinesStillMakeTheirTable) {
    Sheet s;
    s.line(0, 20, 30, 20).line(0, 0, 30, 0).line(0.05, 0, 0.05, 19.95).line(29.95, 0.05, 29.95, 20);
    s.line(10, 0.08, 10, 19.92);  // within the tolerance of both outer borders
    s.line(20, 1, 20, 19);        // short at both ends, touching nothing
    s.cellTexts("L", {0, 10, 20, 30}, {20, 0});
    const std::vector<FoundTable> found = s.find();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(cellsOf(s.model(), found[0]), (std::vector<std::string>{"L11|L12|L13"}));
}

TEST(FindTables, ATableInsideACellTakesThatCellOutOfItsTable) {
    Sheet s;
    s.table({0, 100, 200}, {100, 0}).text("left", 50, 90).text("right", 150, 50);
    s.table({10, 30, 50}, {40, 20}).cellTexts("N", {10, 30, 50}, {40, 20});
    const std::vector<FoundTable> found = s.find();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(outlineOf(found[0]), (Outline{100, 0, 200, 100}));
    EXPECT_EQ(outlineOf(found[1]), (Outline{10, 20, 50, 40}));
}

// A grid of more regions than are worth looking at one by one is taken whole.
TEST(FindTables, AVeryDenseGridIsTakenWhole) {
    Sheet s;
    std::vector<double> xs, ys;
    for (int i = 0; i <= 400; ++i) {
        xs.push_back(i);
        ys.push_back(400 - i);
    }
    s.table(xs, ys).text("a", 0.5, 399.5);
    const std::vector<FoundTable> found = s.find();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(outlineOf(found[0]), (Outline{0, 0, 400, 400}));
    EXPECT_EQ(found[0].lines.size(), 802u);
    EXPECT_EQ(found[0].texts.size(), 1u);
}

TEST(FindTables, NoToleranceNoSegmentNoTable) {
    for (double tol : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        Sheet s;
        s.table({0, 10, 20}, {20, 10, 0}).text("x", 5, 5);
        EXPECT_TRUE(s.find(tol).empty()) << tol;
    }
}

TEST(FindTables, PointsThatAreNoNumbersAreLeftOut) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    Sheet s;
    s.table({0, 10, 20}, {20, 10, 0}).text("in", 5, 5).text("nowhere", nan, 5);
    s.line(nan, 0, 10, 0).line(5, -inf, 5, inf).text("far", inf, inf);
    const std::vector<FoundTable> found = s.find();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(outlineOf(found[0]), (Outline{0, 0, 20, 20}));
    EXPECT_EQ(found[0].texts, (std::vector<std::size_t>{0}));
    EXPECT_EQ(found[0].lines.size(), 6u);
}

}  // namespace
}  // namespace quernel
