/*
 * Checks what the grid does on Enter, header clicks, fixed-count spinners and typed characters,
 * and what the status texts show, mostly as tables of cases run through one parameterised body.
 * Where notifications matter, the grid is set up first and the callbacks are attached afterwards,
 * so the recorded calls come from the function under test alone. Functions that only decide are
 * compared by return value; functions that act are checked through the grid's selection and
 * current cell. Cells are written column before row, and rectangles as left, top, right, bottom.
 */
#include "grid/navigation.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "grid_fixtures.h"

namespace quernel {
namespace {

using Cell = std::pair<std::int32_t, std::int32_t>;

// ---- drawing texts and status panels -------------------------------------------------------

struct DrawingTextCase {
    // Becomes the suffix of the gtest name, so it must be unique within its table and hold only
    // letters, digits or underscores.
    const char* name;
    std::int32_t rows;
    std::int32_t fixedRows;
    std::vector<Cell> objects;  // cells given an object
    // The column asked about; it may lie outside the grid, where the expected answer is false.
    std::int32_t col;
    bool expected;
};

class ColumnHasDrawingTextTest : public ::testing::TestWithParam<DrawingTextCase> {};

TEST_P(ColumnHasDrawingTextTest, LooksFromRowOne) {
    const DrawingTextCase& c = GetParam();
    StringGrid g;
    g.setRowCount(c.rows);
    // Skipped for the one-row grid, so the 0 in that case's fixedRows is never applied.
    if (c.rows > 1) g.setFixedRows(c.fixedRows);
    // The column count is left at the default 5, which is why column 9 in the table is outside.
    // The id stored needs more than 32 bits.
    for (const auto& [col, row] : c.objects)
        g.setObject(col, row, 0x2A0000001);
    EXPECT_EQ(columnHasDrawingText(g, c.col), c.expected);
}

// The first three cases pin the range of rows looked at: with 5 rows, an object in row 1 or row 4
// counts and one in row 0 does not. The range does not start at the fixed-row count, or
// RowOneFrozen, with two fixed rows and its object in row 1, would give false.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnHasDrawingTextTest,
    ::testing::Values(DrawingTextCase{"OnlyInRowOne", 5, 1, {{2, 1}}, 2, true},
                      DrawingTextCase{"LastRow", 5, 1, {{2, 4}}, 2, true},
                      DrawingTextCase{"HeaderRowNotCounted", 5, 1, {{2, 0}}, 2, false},
                      DrawingTextCase{"OtherColumn", 5, 1, {{3, 2}}, 2, false},
                      DrawingTextCase{"None", 5, 1, {}, 2, false},
                      // Row 1 counts even when it is frozen.
                      DrawingTextCase{"RowOneFrozen", 5, 2, {{2, 1}}, 2, true},
                      DrawingTextCase{"OneRowGrid", 1, 0, {{2, 0}}, 2, false},
                      DrawingTextCase{"ColumnOutside", 5, 1, {{2, 1}}, 9, false},
                      DrawingTextCase{"NegativeColumn", 5, 1, {{2, 1}}, -1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Eight digits is a minimum width, not a limit: 31 is 1F in hexadecimal and gets six zeros in
// front, while an id of 0 means no object and gives an empty text.
TEST(ObjectIdStatusText, AtLeastEightUpperCaseDigitsNeverCut) {
    EXPECT_EQ(objectIdStatusText(31), u" ID = 0000001F");
    EXPECT_EQ(objectIdStatusText(0), u"");
    EXPECT_EQ(objectIdStatusText(0xABCDEF12), u" ID = ABCDEF12");
    // Nine digits, one more than the padding width; cutting to eight would drop the leading 1.
    EXPECT_EQ(objectIdStatusText(0x1000000ABLL), u" ID = 1000000AB");
    // A negative id is printed as its 64-bit two's complement pattern, hence sixteen digits and no
    // minus sign.
    EXPECT_EQ(objectIdStatusText(-1), u" ID = FFFFFFFFFFFFFFFF");
}

// ---- Enter movement -------------------------------------------------------------------------

struct EnterCase {
    const char* name;
    bool backward;  // Shift+Enter
    bool enterRight;
    bool enterDown;
    // Also the first row the walk can reach: with 2, wrapping forward lands on row 2 instead of
    // row 1.
    std::int32_t fixedRows;
    Cell start;
    // A step within a row or column gives one entry; a step that changes both column and row gives
    // two, the first being the cell passed through on the way. With neither option set the list is
    // empty.
    std::vector<Cell> selects;  // the select notifications, one per program move, in order
    Cell end;
};

class EnterMovementTest : public ::testing::TestWithParam<EnterCase> {};

// A grid of 4 columns and 5 rows (cc - 1 = 3, rc - 1 = 4), one fixed column.
TEST_P(EnterMovementTest, MovesInTheTablesOrder) {
    const EnterCase& c = GetParam();
    StringGrid g;
    g.setColCount(4);
    g.setRowCount(5);
    g.setFixedRows(c.fixedRows);
    // A one-cell selection makes the start cell current. It comes before the callbacks are
    // attached, so this move is not among the recorded ones.
    g.setSelection({c.start.first, c.start.second, c.start.first, c.start.second});
    std::vector<Cell> selects;
    int clicks = 0;
    g.onSelectCell = [&](std::int32_t col, std::int32_t row) { selects.emplace_back(col, row); };
    g.onClick = [&] { ++clicks; };

    // Both flags are folded into one option, and right wins when both are set: the BothOptions
    // cases expect the same path as right alone.
    const EnterOption option = enterOption(c.enterRight, c.enterDown);
    if (c.backward) {
        // The order of the two moves depends on the case. With the down option, (2, 1) goes to the
        // previous column first, (1, 1), then to the bottom, (1, 4); but the wrap from (1, 1)
        // changes the row first, (1, 4), then the column, (3, 4). With the right option the row
        // changes first.
        moveBackward(g, option);
    } else {
        // When a forward step changes both, the row moves before the column. With the right
        // option, (3, 2) passes through (3, 3) to reach (1, 3); with the down option, (2, 4)
        // passes through (2, 1) to reach (3, 1).
        moveForward(g, option);
    }
    EXPECT_EQ(selects, c.selects);
    // Every program move raises one click along with its select notification, so a two-part step
    // clicks twice.
    EXPECT_EQ(clicks, static_cast<int>(c.selects.size()));
    EXPECT_EQ((Cell{g.col(), g.row()}), c.end);
    // The anchor has to follow the current cell; otherwise the walk would leave a stretched
    // selection behind.
    EXPECT_EQ(g.selection(), (GridRect{c.end.first, c.end.second, c.end.first, c.end.second}));
}

constexpr bool kEnter = false, kShiftEnter = true;
// R and D are both true; the table column they stand in tells which option is meant, and _ marks
// an option that is off.
constexpr bool R = true, D = true, _ = false;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    BothTables, EnterMovementTest,
    ::testing::Values(
        //        name                                keys         [→] [↓] fr  start   moves              end
        EnterCase{"RightNextColumn",                  kEnter,      R,  _,  1, {1, 2}, {{2, 2}},          {2, 2}},
        EnterCase{"RightLastColumnNextRow",           kEnter,      R,  _,  1, {3, 2}, {{3, 3}, {1, 3}},  {1, 3}},
        EnterCase{"RightLastCellWraps",               kEnter,      R,  _,  1, {3, 4}, {{3, 1}, {1, 1}},  {1, 1}},
        EnterCase{"DownNextRow",                      kEnter,      _,  D,  1, {2, 2}, {{2, 3}},          {2, 3}},
        EnterCase{"DownLastRowNextColumn",            kEnter,      _,  D,  1, {2, 4}, {{2, 1}, {3, 1}},  {3, 1}},
        EnterCase{"DownLastCellWraps",                kEnter,      _,  D,  1, {3, 4}, {{3, 1}, {1, 1}},  {1, 1}},
        EnterCase{"ShiftRightPreviousColumn",         kShiftEnter, R,  _,  1, {2, 3}, {{1, 3}},          {1, 3}},
        EnterCase{"ShiftRightFirstColumnPreviousRow", kShiftEnter, R,  _,  1, {1, 3}, {{1, 2}, {3, 2}},  {3, 2}},
        EnterCase{"ShiftRightFirstCellWraps",         kShiftEnter, R,  _,  1, {1, 1}, {{1, 4}, {3, 4}},  {3, 4}},
        EnterCase{"ShiftDownPreviousRow",             kShiftEnter, _,  D,  1, {2, 3}, {{2, 2}},          {2, 2}},
        EnterCase{"ShiftDownFirstRowPreviousColumn",  kShiftEnter, _,  D,  1, {2, 1}, {{1, 1}, {1, 4}},  {1, 4}},
        EnterCase{"ShiftDownFirstCellWraps",          kShiftEnter, _,  D,  1, {1, 1}, {{1, 4}, {3, 4}},  {3, 4}},
        EnterCase{"NeitherOptionEnter",               kEnter,      _,  _,  1, {2, 2}, {},                {2, 2}},
        EnterCase{"NeitherOptionShiftEnter",          kShiftEnter, _,  _,  1, {2, 2}, {},                {2, 2}},
        EnterCase{"BothOptionsRightDecides",          kEnter,      R,  D,  1, {1, 2}, {{2, 2}},          {2, 2}},
        EnterCase{"BothOptionsRightDecidesBack",      kShiftEnter, R,  D,  1, {1, 2}, {{1, 1}, {3, 1}},  {3, 1}},
        // Two frozen rows: the walk wraps to (fc, fr) = (1, 2) and back from there.
        EnterCase{"TwoFixedRowsWrap",                 kEnter,      R,  _,  2, {3, 4}, {{3, 2}, {1, 2}},  {1, 2}},
        EnterCase{"TwoFixedRowsDownNextColumn",       kEnter,      _,  D,  2, {1, 4}, {{1, 2}, {2, 2}},  {2, 2}},
        EnterCase{"TwoFixedRowsShiftWraps",           kShiftEnter, R,  _,  2, {1, 2}, {{1, 4}, {3, 4}},  {3, 4}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---- header clicks ---------------------------------------------------------------------------

struct HeaderClickCase {
    const char* name;
    std::int32_t fixedCols;
    std::int32_t fixedRows;
    Cell clicked;
    // The rectangle the click should select, or nullopt when it must leave the selection alone.
    std::optional<GridRect> selection;
};

class FixedCellClickTest : public ::testing::TestWithParam<HeaderClickCase> {};

// A grid of 5 columns and 6 rows.
TEST_P(FixedCellClickTest, SelectsAllARowAColumnOrNothing) {
    const HeaderClickCase& c = GetParam();
    StringGrid g;
    g.setColCount(5);
    g.setRowCount(6);
    g.setFixedCols(c.fixedCols);
    g.setFixedRows(c.fixedRows);
    // With all rows in view, selecting down to row 5 would have no reason to scroll, and the
    // topRow check at the end could not fail.
    g.setClientSize(200, 60);  // a view that shows only a few rows
    // The first free cell is the selection that clicks with no effect must leave as it is.
    g.setSelection({c.fixedCols, c.fixedRows, c.fixedCols, c.fixedRows});
    const std::int32_t topRow = g.topRow();
    int selects = 0;
    g.onSelectCell = [&](std::int32_t, std::int32_t) { ++selects; };

    // Asked before the click is applied, so that both functions see the same grid; the second
    // returns whether the first has a rectangle to give.
    EXPECT_EQ(fixedCellClickSelection(g, c.clicked.first, c.clicked.second), c.selection);
    EXPECT_EQ(applyFixedCellClick(g, c.clicked.first, c.clicked.second), c.selection.has_value());
    if (c.selection) {
        EXPECT_EQ(g.selection(), *c.selection);
        // The current cell goes to the bottom-right corner of the rectangle: a click on header (3,
        // 0) leaves it on (3, 5), with the top of the column as the other end.
        EXPECT_EQ(g.col(), c.selection->Right);
        EXPECT_EQ(g.row(), c.selection->Bottom);
    } else {
        EXPECT_EQ(g.selection(), (GridRect{c.fixedCols, c.fixedRows, c.fixedCols, c.fixedRows}));
    }
    EXPECT_EQ(g.topRow(), topRow);  // nothing scrolls
    // Unlike the Enter moves, a header click changes the current cell without a select
    // notification.
    EXPECT_EQ(selects, 0);
}

// Only row 0 and column 0 act as selectors. With one fixed row and column in the 5 by 6 grid, the
// corner gives columns 1 to 4 and rows 1 to 5. With two fixed rows, (0, 1) still selects row 1,
// but (2, 1) lies in neither row 0 nor column 0 and selects nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, FixedCellClickTest,
    ::testing::Values(HeaderClickCase{"Corner", 1, 1, {0, 0}, GridRect{1, 1, 4, 5}},
                      HeaderClickCase{"RowHeader", 1, 1, {0, 3}, GridRect{1, 3, 4, 3}},
                      HeaderClickCase{"ColumnHeader", 1, 1, {3, 0}, GridRect{3, 1, 3, 5}},
                      HeaderClickCase{"TwoFixedRowsCorner", 1, 2, {0, 0}, GridRect{1, 2, 4, 5}},
                      // Row 1 is selected although it is frozen.
                      HeaderClickCase{"TwoFixedRowsFrozenRow", 1, 2, {0, 1}, GridRect{1, 1, 4, 1}},
                      HeaderClickCase{"TwoFixedRowsOtherHeader", 1, 2, {2, 1}, std::nullopt},
                      HeaderClickCase{"TwoFixedColsOtherHeader", 2, 1, {1, 3}, std::nullopt},
                      HeaderClickCase{"TwoFixedColsColumnOne", 2, 1, {1, 0}, GridRect{1, 1, 1, 5}},
                      HeaderClickCase{"TwoFixedColsRowHeader", 2, 1, {0, 2}, GridRect{2, 2, 4, 2}},
                      HeaderClickCase{"OutsideTheGrid", 1, 1, {0, 9}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- spinners --------------------------------------------------------------------------------

TEST(SpinnerFixedCount, PositionBelowCountMinusOne) {
    struct Case {
        std::int32_t position, count;
        // Empty when the position must not change the fixed count.
        std::optional<std::int32_t> fixed;
    };
    // The spinner position is zero-based, so the fixed count is position + 1, and at least one row
    // or column must stay free. Position 1 of 3 fixes 2; position 2 of 3 would fix all 3 and is
    // refused, while 2 of 4 fixes 3. A count of 1 allows no position at all.
    const Case cases[] = {{0, 3, 1},
                          {1, 3, 2},
                          {2, 3, std::nullopt},
                          {2, 4, 3},
                          {0, 1, std::nullopt},
                          {-1, 5, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " of " << c.count);
        EXPECT_EQ(spinnerFixedCount(c.position, c.count), c.fixed);
    }
}

TEST(ApplySpinner, PositionTwoOnThreeRowsLeavesTheFixedCount) {
    StringGrid g;
    g.setRowCount(3);
    g.setFixedRows(2);
    g.setSelection({2, 2, 2, 2});
    // Position 2 would mean 3 fixed rows out of 3. The refusal must also leave the current cell
    // where it was, not only the count.
    EXPECT_FALSE(applyRowSpinner(g, 2));
    EXPECT_EQ(g.fixedRows(), 2);
    EXPECT_EQ(g.col(), 2);
}

TEST(ApplySpinner, SetsTheFixedCountAndGoesToTheFirstFreeCell) {
    StringGrid g;  // 5 x 5
    g.setSelection({3, 3, 4, 4});
    // Position 1 fixes two columns, and the block from (3, 3) to (4, 4) collapses to the first
    // free cell: column 2, and row 1 because one row is still fixed.
    EXPECT_TRUE(applyColSpinner(g, 1));
    EXPECT_EQ(g.fixedCols(), 2);
    EXPECT_EQ(g.selection(), (GridRect{2, 1, 2, 1}));
    // The two fixed columns from the step before still hold, so the first free cell is now (2, 3).
    EXPECT_TRUE(applyRowSpinner(g, 2));
    EXPECT_EQ(g.fixedRows(), 3);
    EXPECT_EQ(g.selection(), (GridRect{2, 3, 2, 3}));
}

// ---- key press -------------------------------------------------------------------------------

struct KeyCase {
    const char* name;
    char16_t ch;
    bool ctrl, shift, capitalise;
    KeyPressAction action;
    // True when the key is used up here; Enter and Esc on their own carry an action and still pass
    // through unconsumed.
    bool consumed;
    // Empty when nothing is to be logged, as for plain Enter.
    Text log;
    // The character left after the decision: 0 for a consumed key, otherwise the typed one,
    // capitalised if the option applies.
    char16_t result;
};

class KeyPressDecisionTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyPressDecisionTest, Decides) {
    const KeyCase& c = GetParam();
    // The decision needs no grid: character, modifiers and option go in, and carrying out the
    // action is left to the caller. Line feed counts only with Ctrl and carriage return only
    // without it, so Ctrl with u'\r' and a plain u'\n' both give no action.
    const KeyPressDecision d = decideKeyPress(c.ch, c.ctrl, c.shift, c.capitalise);
    EXPECT_EQ(d.action, c.action);
    EXPECT_EQ(d.consumed, c.consumed);
    EXPECT_EQ(d.logLine, c.log);
    // Only a to z are capitalised, with or without Ctrl or Shift. The backtick and the brace are
    // the characters just before a and just after z, so they catch a range that is one too wide;
    // full-width and accented letters stay as typed.
    EXPECT_EQ(d.character, c.result);
}

using A = KeyPressAction;
constexpr bool Ctrl = true, Shift = true, Caps = true, no = false;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Branches, KeyPressDecisionTest,
    ::testing::Values(
        //      name                     char     Ctrl  Shift  "a->A" action            consumed log                  becomes
        KeyCase{"CtrlEnter",             u'\n',   Ctrl, no,    no,    A::RunUpdate,     true,  u"[Ctrl]+[Enter]",  0},
        KeyCase{"CtrlSpace",             u' ',    Ctrl, no,    Caps,  A::ShowInputList, true,  u"[Ctrl]+[Space]",  0},
        KeyCase{"CtrlShiftSpace",        u' ',    Ctrl, Shift, no,    A::ShowInputList, true,  u"[Ctrl]+[Space]",  0},
        KeyCase{"CtrlCr",                u'\r',   Ctrl, no,    no,    A::None,          false, u"",                u'\r'},
        KeyCase{"CtrlShiftCr",           u'\r',   Ctrl, Shift, no,    A::None,          false, u"",                u'\r'},
        KeyCase{"CtrlLetterCapitalised", u'a',    Ctrl, no,    Caps,  A::None,          false, u"",                u'A'},
        KeyCase{"ShiftEnter",            u'\r',   no,   Shift, Caps,  A::MoveBackward,  true,  u"[Shift]+[Enter]", 0},
        KeyCase{"ShiftEsc",              u'\x1B', no,   Shift, no,    A::None,          false, u"",                u'\x1B'},
        KeyCase{"ShiftLetter",           u'x',    no,   Shift, Caps,  A::None,          false, u"",                u'X'},
        KeyCase{"Enter",                 u'\r',   no,   no,    Caps,  A::MoveForward,   false, u"",                u'\r'},
        KeyCase{"Esc",                   u'\x1B', no,   no,    no,    A::UndoEditor,    false, u"[ESC]",           u'\x1B'},
        KeyCase{"PlainLf",               u'\n',   no,   no,    no,    A::None,          false, u"",                u'\n'},
        KeyCase{"SmallA",                u'a',    no,   no,    Caps,  A::None,          false, u"",                u'A'},
        KeyCase{"SmallZ",                u'z',    no,   no,    Caps,  A::None,          false, u"",                u'Z'},
        KeyCase{"OptionOff",             u'a',    no,   no,    no,    A::None,          false, u"",                u'a'},
        KeyCase{"Capital",               u'A',    no,   no,    Caps,  A::None,          false, u"",                u'A'},
        KeyCase{"Backtick",              u'`',    no,   no,    Caps,  A::None,          false, u"",                u'`'},
        KeyCase{"Brace",                 u'{',    no,   no,    Caps,  A::None,          false, u"",                u'{'},
        KeyCase{"FullWidthA",            u'ａ',   no,   no,    Caps,  A::None,          false, u"",                u'ａ'},
        KeyCase{"Accented",              u'é',    no,   no,    Caps,  A::None,          false, u"",                u'é'}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace quernel
