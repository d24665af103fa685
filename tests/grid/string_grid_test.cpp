/*
 * Pins down how StringGrid moves its current cell, selects, edits, takes keys and clicks, changes
 * shape, batches repaints and lays out its cells. Recorder hooks the grid's notifications and
 * writes each as a line of text with the state seen inside the callback, so a comparison checks
 * the order of events and how far the move had got. A selection has an anchor and a current cell,
 * while the editor has a cell of its own and need not follow them. Program moves and arrow keys
 * notify in one order, mouse presses in another, and setSelection() and shape changes are silent.
 * Setup events are dropped with take() before the step under test.
 */
#include "grid/string_grid.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace quernel {
namespace {

std::string str(const Text& t) {
    return toUtf8(t);
}

// Prints in the field order Left, Top, Right, Bottom, so "1,1,1,20" is column 1, rows 1 to 20.
std::string rect(const GridRect& r) {
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) +
           "," + std::to_string(r.Bottom);
}

// Records every notification with the grid state that the window's handlers would see.
struct Recorder {
    StringGrid& g;
    std::vector<std::string> events;

    // The handlers capture this recorder's address and stay set in the grid. It must therefore not
    // be copied or moved, and must live as long as the grid can still notify.
    explicit Recorder(StringGrid& grid) : g(grid) {
        g.onSelectCell = [this](std::int32_t c, std::int32_t r) {
            // The arguments are the cell being moved to, while "cur" is read from the grid at that
            // moment. A difference between them shows that the notification comes before the move.
            events.push_back("select " + std::to_string(c) + "," + std::to_string(r) +
                             " cur=" + std::to_string(g.col()) + "," + std::to_string(g.row()));
        };
        g.onClick = [this] {
            events.push_back("click sel=" + rect(g.selection()) +
                             " top=" + std::to_string(g.topRow()));
        };
        g.onSetEditText = [this](std::int32_t c, std::int32_t r, const Text& t) {
            events.push_back("edit " + std::to_string(c) + "," + std::to_string(r) + " '" + str(t) +
                             "' sel=" + rect(g.selection()));
        };
        g.onGetEditText = [this](std::int32_t c, std::int32_t r) {
            events.push_back("load " + std::to_string(c) + "," + std::to_string(r) + " '" +
                             str(g.editorText()) + "'");
        };
        g.onFixedCellClick = [this](std::int32_t c, std::int32_t r) {
            events.push_back("fixed " + std::to_string(c) + "," + std::to_string(r));
        };
    }
    // Hands over the events and leaves the list empty, so each comparison covers what happened
    // since the last call.
    std::vector<std::string> take() { return std::exchange(events, {}); }
};

using Events = std::vector<std::string>;

// The pixel sums in later tests rest on these defaults: with its one-pixel line a column takes 41
// pixels and a row 21.
TEST(StringGridShape, DefaultIsFiveByFiveWithOneFixedRowAndColumn) {
    StringGrid g;
    EXPECT_EQ(g.colCount(), 5);
    EXPECT_EQ(g.rowCount(), 5);
    EXPECT_EQ(g.fixedCols(), 1);
    EXPECT_EQ(g.fixedRows(), 1);
    EXPECT_EQ(g.col(), 1);
    EXPECT_EQ(g.row(), 1);
    EXPECT_EQ(g.selection(), (GridRect{1, 1, 1, 1}));
    EXPECT_EQ(g.defaultColWidth(), 40);
    EXPECT_EQ(g.defaultRowHeight(), 20);
    for (std::int32_t r = 0; r < 5; ++r) {
        EXPECT_EQ(g.rowHeight(r), 20);
        for (std::int32_t c = 0; c < 5; ++c) {
            EXPECT_TRUE(g.cell(c, r).empty());
            EXPECT_EQ(g.object(c, r), 0);
            EXPECT_EQ(g.colWidth(c), 40);
        }
    }
    EXPECT_FALSE(g.editorOpen());
    EXPECT_FALSE(g.editorCreated());
}

// ---- program moves --------------------------------------------------------------------------

TEST(StringGridMove, ProgramMoveRaisesSelectThenEditWithOldAnchorThenClick) {
    StringGrid g;
    g.setRowCount(30);
    // 105 is 5 x 21: the header row and four data rows. Row 20 is therefore brought into view with
    // row 17 on top, as rows 17 to 20 fill the four places.
    g.setClientSize(300, 105);  // header + 4 data rows fully visible
    Recorder rec(g);
    g.openEditor();
    g.editorChanged(T("ab"));
    rec.take();

    g.setRow(20);
    // The three events catch the move at different stages. At "select" nothing has moved; at
    // "edit" the current row is already 20 but the anchor is still (1, 1); at "click" the anchor
    // has followed and the view has scrolled. Handlers that read the selection depend on this
    // order.
    EXPECT_EQ(rec.take(), (Events{
                              "select 1,20 cur=1,1",
                              "edit 1,1 'ab' sel=1,1,1,20",
                              "click sel=1,20,1,20 top=17",
                          }));
    EXPECT_FALSE(g.editorOpen());
    EXPECT_EQ(g.cell(1, 1), T("ab"));

    g.setCol(3);
    // The editor was closed by the first move, so no "edit" comes between the two events this
    // time.
    EXPECT_EQ(rec.take(), (Events{"select 3,20 cur=1,20", "click sel=3,20,3,20 top=17"}));
}

TEST(StringGridMove, MovingToThePresentValueDoesNothing) {
    StringGrid g;
    Recorder rec(g);
    g.openEditor();
    g.setSelection(GridRect{1, 1, 3, 3});
    rec.take();
    const auto repaints = g.repaintCount();
    // The value is compared with the current cell, (3, 3) here, not with the anchor. A move
    // carried out anyway would collapse the selection to one cell and close the editor.
    g.setCol(3);
    g.setRow(3);
    EXPECT_TRUE(rec.take().empty());
    EXPECT_EQ(g.repaintCount(), repaints);
    EXPECT_TRUE(g.editorOpen());
    EXPECT_EQ(g.selection(), (GridRect{1, 1, 3, 3}));
}

TEST(StringGridMove, ProgramMayPutTheCurrentCellInTheFixedArea) {
    StringGrid g;
    g.setCol(0);
    g.setRow(0);
    EXPECT_EQ(g.col(), 0);
    EXPECT_EQ(g.row(), 0);
    EXPECT_EQ(g.selection(), (GridRect{0, 0, 0, 0}));
    // The first scrolled column stays at the first one that is not fixed, even with the current
    // cell in the header.
    EXPECT_EQ(g.leftCol(), 1);
    g.openEditor();  // fixed cells are never edited
    EXPECT_FALSE(g.editorOpen());
}

TEST(StringGridMove, OutsideTheGridRaisesAndChangesNothing) {
    StringGrid g;
    Recorder rec(g);
    g.setCell(2, 2, T("x"));
    rec.take();
    EXPECT_THROW(g.setCol(-1), GridIndexError);
    EXPECT_THROW(g.setCol(5), GridIndexError);
    EXPECT_THROW(g.setRow(-1), GridIndexError);
    EXPECT_THROW(g.setRow(5), GridIndexError);
    EXPECT_THROW(g.cell(5, 0), GridIndexError);
    EXPECT_THROW(g.cell(0, -1), GridIndexError);
    EXPECT_THROW(g.setCell(0, 5, T("y")), GridIndexError);
    EXPECT_THROW(g.object(-1, 0), GridIndexError);
    EXPECT_THROW(g.setObject(5, 5, 1), GridIndexError);
    // The anchor given here is valid and only the right edge is outside. The selection found
    // unchanged below shows that the whole rectangle is checked before either end is stored.
    EXPECT_THROW(g.setSelection(GridRect{1, 1, 5, 2}), GridIndexError);
    EXPECT_THROW(g.setSelection(GridRect{-1, 1, 2, 2}), GridIndexError);
    EXPECT_THROW(g.leftPressOnCell(7, 1), GridIndexError);
    EXPECT_THROW(g.colWidth(5), GridIndexError);
    EXPECT_THROW(g.setRowHeight(-1, 3), GridIndexError);
    EXPECT_TRUE(rec.take().empty());
    EXPECT_EQ(g.selection(), (GridRect{1, 1, 1, 1}));
    EXPECT_EQ(g.cell(2, 2), T("x"));
}

TEST(StringGridSelection, SetSelectionPutsAnchorTopLeftAndCurrentBottomRightSilently) {
    StringGrid g;
    g.setRowCount(40);
    g.setClientSize(200, 100);
    Recorder rec(g);
    g.openEditor();
    rec.take();
    g.setSelection(GridRect{3, 30, 2, 4});  // a drag up and to the left
    EXPECT_TRUE(rec.take().empty());
    // Left and Top become the anchor and Right and Bottom the current cell, in whatever order they
    // come. selection() sorts them: {3, 30, 2, 4} reads back as {2, 4, 3, 30}. Code that needs the
    // direction of a drag must ask for the anchor and the current cell.
    EXPECT_EQ(g.anchorCol(), 3);
    EXPECT_EQ(g.anchorRow(), 30);
    EXPECT_EQ(g.col(), 2);
    EXPECT_EQ(g.row(), 4);
    EXPECT_EQ(g.selection(), (GridRect{2, 4, 3, 30}));
    EXPECT_EQ(g.topRow(), 1);  // nothing scrolls
    // The editor belongs to its cell, not to the current cell.
    EXPECT_TRUE(g.editorOpen());
    EXPECT_EQ(g.editorCol(), 1);
    EXPECT_EQ(g.editorRow(), 1);
}

// ---- mouse ----------------------------------------------------------------------------------

TEST(StringGridMouse, LeftPressOnAnotherCellMovesThenClicksOnce) {
    StringGrid g;
    Recorder rec(g);
    g.openEditor();
    rec.take();
    g.leftPressOnCell(3, 2);
    // A mouse press closes the editor before it moves, so "edit" comes first and still sees the
    // old selection. In a program move "select" comes first.
    EXPECT_EQ(rec.take(), (Events{
                              "edit 1,1 '' sel=1,1,1,1",
                              "select 3,2 cur=1,1",
                              "click sel=3,2,3,2 top=1",
                          }));
    EXPECT_FALSE(g.editorOpen());
}

TEST(StringGridMouse, LeftPressOnTheCurrentCellOpensTheEditor) {
    StringGrid g;
    Recorder rec(g);
    g.setCell(1, 1, T("v"));
    g.leftPressOnCell(1, 1);
    // The current cell does not change, so there is no "select". The text is loaded before the
    // click is reported, so a click handler already finds the editor open.
    EXPECT_EQ(rec.take(), (Events{"load 1,1 'v'", "click sel=1,1,1,1 top=1"}));
    EXPECT_TRUE(g.editorOpen());

    // Pressed again while it is open: closed, then opened afresh.
    g.leftPressOnCell(1, 1);
    EXPECT_EQ(rec.take(),
              (Events{"edit 1,1 'v' sel=1,1,1,1", "load 1,1 'v'", "click sel=1,1,1,1 top=1"}));
    EXPECT_TRUE(g.editorOpen());
}

TEST(StringGridMouse, LeftPressOnAFixedCellDoesNothing) {
    StringGrid g;
    Recorder rec(g);
    // A press in the header column or header row moves nothing and reports no click. Fixed cells
    // have their own path, fixedCellClicked().
    g.leftPressOnCell(0, 3);
    g.leftPressOnCell(2, 0);
    EXPECT_TRUE(rec.take().empty());
    EXPECT_EQ(g.selection(), (GridRect{1, 1, 1, 1}));
}

TEST(StringGridMouse, FixedCellClickIsReportedOnlyForFixedCells) {
    StringGrid g;
    Recorder rec(g);
    g.fixedCellClicked(3, 0);
    g.fixedCellClicked(0, 0);
    // A cell in the data area is ignored without an error, while a position outside the grid
    // throws, even when its column is a fixed one, as with (0, 9) below.
    g.fixedCellClicked(2, 2);
    EXPECT_EQ(rec.take(), (Events{"fixed 3,0", "fixed 0,0"}));
    EXPECT_THROW(g.fixedCellClicked(0, 9), GridIndexError);
}

// ---- cell editor ----------------------------------------------------------------------------

TEST(StringGridEditor, OpenLoadsEditWritesAtOnceCloseNotifiesAgain) {
    StringGrid g;
    Recorder rec(g);
    g.setCell(1, 1, T("abc"));
    g.openEditor();
    EXPECT_TRUE(g.editorOpen());
    EXPECT_TRUE(g.editorCreated());
    EXPECT_EQ(g.editorText(), T("abc"));
    g.openEditor();  // open already: no second load
    g.editorChanged(T("abcd"));
    EXPECT_EQ(g.cell(1, 1), T("abcd"));
    g.closeEditor();
    g.closeEditor();
    // The change gives the first "edit" and closing gives the second with the same text, so a
    // handler must cope with being told twice. The second closeEditor() finds nothing open and
    // adds no event.
    EXPECT_EQ(rec.take(), (Events{"load 1,1 'abc'", "edit 1,1 'abcd' sel=1,1,1,1",
                                  "edit 1,1 'abcd' sel=1,1,1,1"}));
    EXPECT_FALSE(g.editorOpen());
    // With the editor closed its column reads -1, which is no valid column.
    EXPECT_EQ(g.editorCol(), -1);
    EXPECT_EQ(g.cell(1, 1), T("abcd"));
    g.editorChanged(T("late"));  // nothing is edited while it is closed
    EXPECT_EQ(g.cell(1, 1), T("abcd"));
    EXPECT_TRUE(rec.take().empty());
}

// Clearing every cell at once leaves what clearing each would: no text, no object, the open
// editor reloaded once, and cells that take new texts and objects as before.
TEST(StringGridEditor, ClearingAllCellsEmptiesEachAndReloadsTheEditor) {
    StringGrid g;
    g.setCell(1, 1, T("edited"));
    g.setCell(3, 2, T("x"));
    g.setObject(3, 2, 7);
    g.setObject(4, 4, 9);
    Recorder rec(g);
    g.openEditor();
    rec.take();
    g.clearAllCells();
    // Clearing reaches the open editor as a reload, not as an edit, and as one event although 25
    // cells are emptied.
    EXPECT_EQ(rec.take(), (Events{"load 1,1 ''"}));
    EXPECT_EQ(g.editorText(), T(""));
    for (std::int32_t r = 0; r < g.rowCount(); ++r) {
        for (std::int32_t c = 0; c < g.colCount(); ++c) {
            EXPECT_TRUE(g.cell(c, r).empty()) << c << "," << r;
            EXPECT_EQ(g.object(c, r), 0) << c << "," << r;
        }
    }
    g.setCell(3, 2, T("again"));
    g.setObject(2, 3, 5);
    EXPECT_EQ(g.cell(3, 2), T("again"));
    EXPECT_EQ(g.object(3, 2), 0);
    EXPECT_EQ(g.object(2, 3), 5);
    EXPECT_TRUE(g.cell(2, 3).empty());
}

TEST(StringGridEditor, SettingTheEditedCellReloadsTheEditor) {
    StringGrid g;
    Recorder rec(g);
    g.openEditor();
    g.editorChanged(T("typed"));
    rec.take();
    // Only a write to the editor's own cell reloads it. A write elsewhere must leave the text
    // being typed alone.
    g.setCell(2, 2, T("elsewhere"));
    EXPECT_TRUE(rec.take().empty());
    g.setCell(1, 1, T("program"));
    EXPECT_EQ(rec.take(), (Events{"load 1,1 'program'"}));
    EXPECT_EQ(g.editorText(), T("program"));
    // The reload is the new starting point of the editor's undo.
    g.editorChanged(T("program!"));
    // Undo returns to "program", not to "typed" or the empty text first loaded, because the reload
    // replaced the text that undo goes back to.
    EXPECT_TRUE(g.editorUndo());
    EXPECT_EQ(g.cell(1, 1), T("program"));
}

TEST(StringGridEditor, SetObjectNeverTouchesTextAndSetCellNeverTouchesObject) {
    StringGrid g;
    // The value needs more than 32 bits, so it also shows that objects are kept at full width.
    g.setObject(2, 3, 0x1234567890LL);
    g.setCell(2, 3, T("t"));
    EXPECT_EQ(g.object(2, 3), 0x1234567890LL);
    g.setObject(2, 3, -7);
    EXPECT_EQ(g.cell(2, 3), T("t"));
    EXPECT_EQ(g.object(2, 3), -7);
}

TEST(StringGridEditor, UndoFailsBeforeAnEditorWasEverCreated) {
    StringGrid g;
    Recorder rec(g);
    // The result is false because there is no editor to ask, not because there is nothing to undo.
    // One that exists answers true even with no change to take back.
    EXPECT_FALSE(g.editorUndo());
    EXPECT_TRUE(rec.take().empty());
    g.openEditor();
    g.closeEditor();
    EXPECT_TRUE(g.editorUndo());  // created once: the hidden editor still answers
}

TEST(StringGridEditor, UndoTogglesBetweenTheLoadedTextAndTheChange) {
    StringGrid g;
    Recorder rec(g);
    g.setCell(1, 1, T("old"));
    g.openEditor();
    g.editorChanged(T("ol"));
    g.editorChanged(T("olX"));
    rec.take();
    // Both changes since the load count as one run, so a single undo goes from "olX" past "ol" to
    // "old". It writes the cell and notifies like typing, and it swaps the two texts, so the next
    // undo brings "olX" back.
    ASSERT_TRUE(g.editorUndo());
    EXPECT_EQ(g.editorText(), T("old"));
    EXPECT_EQ(g.cell(1, 1), T("old"));
    EXPECT_EQ(rec.take(), (Events{"edit 1,1 'old' sel=1,1,1,1"}));
    ASSERT_TRUE(g.editorUndo());
    EXPECT_EQ(g.cell(1, 1), T("olX"));
    ASSERT_TRUE(g.editorUndo());
    EXPECT_EQ(g.cell(1, 1), T("old"));
    // Typing after an undo starts a new run: undo goes back to where it began.
    g.editorChanged(T("oldY"));
    // The other text held for undo was "olX". Had typing not started a new run from "old", this
    // undo would bring "olX" back instead.
    ASSERT_TRUE(g.editorUndo());
    EXPECT_EQ(g.cell(1, 1), T("old"));
}

TEST(StringGridEditor, UndoWithNothingChangedChangesNothing) {
    StringGrid g;
    Recorder rec(g);
    g.setCell(1, 1, T("same"));
    g.openEditor();
    rec.take();
    // True means the editor took the request. With both texts alike, the cell is not written and
    // no "edit" is raised.
    EXPECT_TRUE(g.editorUndo());
    EXPECT_TRUE(rec.take().empty());
    EXPECT_EQ(g.cell(1, 1), T("same"));
}

// ---- keys -----------------------------------------------------------------------------------

TEST(StringGridKeys, PrintableCharacterOpensTheEditorAndReplacesTheText) {
    StringGrid g;
    Recorder rec(g);
    g.setCell(1, 1, T("before"));
    rec.take();
    // Zero means the grid has used the character. A character that comes back unchanged or altered
    // is for the caller to pass to the open editor.
    EXPECT_EQ(g.keyPress(u'x'), 0);
    EXPECT_TRUE(g.editorOpen());
    EXPECT_EQ(g.cell(1, 1), T("x"));
    // The old text is loaded before the typed character replaces it. That is what lets the undo
    // below restore "before".
    EXPECT_EQ(rec.take(), (Events{"load 1,1 'before'", "edit 1,1 'x' sel=1,1,1,1"}));
    EXPECT_TRUE(g.editorUndo());
    EXPECT_EQ(g.cell(1, 1), T("before"));
    // Open now: the character is left for the editor to insert where its caret is.
    EXPECT_EQ(g.keyPress(u'y'), u'y');
    EXPECT_EQ(g.keyPress(0x08), 0x08);
}

TEST(StringGridKeys, KeyPressNotificationMayChangeOrConsumeTheCharacter) {
    StringGrid g;
    // The handler gets the character by reference and runs before the grid acts on it. Setting it
    // to 0 swallows it, whether the editor is open or closed.
    g.onKeyPress = [](char16_t& ch) {
        if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - u'a' + u'A');
        if (ch == u' ') ch = 0;
    };
    EXPECT_EQ(g.keyPress(u' '), 0);
    EXPECT_FALSE(g.editorOpen());
    // With the editor closed, 'a' becomes 'A' and is written to the cell, so 0 comes back. The
    // next one, 'b', meets an open editor and is handed back as 'B'.
    EXPECT_EQ(g.keyPress(u'a'), 0);
    EXPECT_EQ(g.cell(1, 1), T("A"));
    EXPECT_EQ(g.keyPress(u'b'), u'B');
    EXPECT_EQ(g.keyPress(u' '), 0);
}

TEST(StringGridKeys, EnterTogglesTheEditorAndControlCharactersGoNoFurther) {
    StringGrid g;
    Recorder rec(g);
    EXPECT_EQ(g.keyPress(u'\r'), 0);
    EXPECT_TRUE(g.editorOpen());
    // Esc and Tab arriving as characters are swallowed while the editor is open and do not close
    // it. Enter does.
    EXPECT_EQ(g.keyPress(0x1B), 0);
    EXPECT_EQ(g.keyPress(u'\t'), 0);
    EXPECT_TRUE(g.editorOpen());
    EXPECT_EQ(g.keyPress(u'\r'), 0);
    EXPECT_FALSE(g.editorOpen());
    EXPECT_EQ(rec.take(), (Events{"load 1,1 ''", "edit 1,1 '' sel=1,1,1,1"}));
    // Closed: control characters (Esc, Ctrl+letters, LF, Backspace) open nothing.
    for (char16_t ch :
         {char16_t{0x1B}, char16_t{0x03}, char16_t{0x0A}, char16_t{0x08}, char16_t{0x7F}}) {
        EXPECT_EQ(g.keyPress(ch), 0) << int(ch);
        EXPECT_FALSE(g.editorOpen()) << int(ch);
    }
}

TEST(StringGridKeys, CtrlZInTheOpenEditorIsItsUndo) {
    StringGrid g;
    g.setCell(1, 1, T("a"));
    g.openEditor();
    g.editorChanged(T("ab"));
    // Ctrl+Z arrives as the control character 0x1A. It comes back as 0 because the grid runs the
    // undo itself and leaves nothing for the editor to insert.
    EXPECT_EQ(g.keyPress(0x1A), 0);
    EXPECT_EQ(g.cell(1, 1), T("a"));
}

// One key press from a single selected cell. The name becomes part of the test's name, so it must
// be unique and made of letters and digits.
struct NavCase {
    const char* name;
    int key;
    KeyModifiers mods;
    std::int32_t fromCol, fromRow;
    GridRect expected;  // anchor (Left, Top) and current (Right, Bottom), not normalised
};

class StringGridNavigation : public ::testing::TestWithParam<NavCase> {};

TEST_P(StringGridNavigation, MovesWithinTheNonFixedArea) {
    const NavCase& k = GetParam();
    StringGrid g;  // 5 x 5, fixed 1 and 1
    // The grid takes 205 x 105 pixels and fits whole, so scrolling plays no part and the page keys
    // run into the first or last data row.
    g.setClientSize(400, 400);
    g.setSelection(GridRect{k.fromCol, k.fromRow, k.fromCol, k.fromRow});
    // The key counts as used even where the move stops at an edge and the cell stays the same.
    EXPECT_TRUE(g.keyDown(k.key, k.mods));
    EXPECT_EQ(g.anchorCol(), k.expected.Left);
    EXPECT_EQ(g.anchorRow(), k.expected.Top);
    EXPECT_EQ(g.col(), k.expected.Right);
    EXPECT_EQ(g.row(), k.expected.Bottom);
}

constexpr KeyModifiers kNone{};
constexpr KeyModifiers kShift{true, false, false};
constexpr KeyModifiers kCtrl{false, true, false};

// Without Shift the anchor follows the current cell; with Shift and an arrow it stays, so
// ShiftLeftExtends gives anchor (3, 2) and current (2, 2). Targets are limited to the data area,
// which is why Left from fixed column 0 ends on column 1. Tab runs row by row: from (4, 2) to (1,
// 3), and from the last cell (4, 4) back to (1, 1). Shift+Tab runs the same path backwards without
// extending the selection.
INSTANTIATE_TEST_SUITE_P(
    Keys, StringGridNavigation,
    ::testing::Values(NavCase{"Right", KeyRight, kNone, 2, 2, {3, 2, 3, 2}},
                      NavCase{"LeftStopsAtFixed", KeyLeft, kNone, 1, 2, {1, 2, 1, 2}},
                      NavCase{"UpStopsAtFixed", KeyUp, kNone, 2, 1, {2, 1, 2, 1}},
                      NavCase{"DownStopsAtLast", KeyDown, kNone, 2, 4, {2, 4, 2, 4}},
                      NavCase{"ShiftDownExtends", KeyDown, kShift, 2, 2, {2, 2, 2, 3}},
                      NavCase{"ShiftLeftExtends", KeyLeft, kShift, 3, 2, {3, 2, 2, 2}},
                      NavCase{"FromFixedCellInward", KeyLeft, kNone, 0, 2, {1, 2, 1, 2}},
                      NavCase{"Home", KeyHome, kNone, 3, 3, {1, 3, 1, 3}},
                      NavCase{"End", KeyEnd, kNone, 2, 3, {4, 3, 4, 3}},
                      NavCase{"CtrlHome", KeyHome, kCtrl, 3, 3, {1, 1, 1, 1}},
                      NavCase{"CtrlEnd", KeyEnd, kCtrl, 2, 2, {4, 4, 4, 4}},
                      NavCase{"Tab", KeyTab, kNone, 2, 2, {3, 2, 3, 2}},
                      NavCase{"TabWrapsToNextRow", KeyTab, kNone, 4, 2, {1, 3, 1, 3}},
                      NavCase{"TabWrapsToTop", KeyTab, kNone, 4, 4, {1, 1, 1, 1}},
                      NavCase{"ShiftTabBack", KeyTab, kShift, 2, 2, {1, 2, 1, 2}},
                      NavCase{"ShiftTabWrapsUp", KeyTab, kShift, 1, 3, {4, 2, 4, 2}},
                      NavCase{"ShiftTabWrapsToEnd", KeyTab, kShift, 1, 1, {4, 4, 4, 4}},
                      NavCase{"PageDownStopsAtLast", KeyPageDown, kNone, 2, 1, {2, 4, 2, 4}},
                      NavCase{"PageUpStopsAtFirst", KeyPageUp, kNone, 2, 4, {2, 1, 2, 1}}),
    [](const ::testing::TestParamInfo<NavCase>& i) { return std::string(i.param.name); });

TEST(StringGridKeys, ArrowMoveFollowsTheProgramMoveOrder) {
    StringGrid g;
    Recorder rec(g);
    g.keyPress(u'q');
    rec.take();
    EXPECT_TRUE(g.keyDown(KeyDown, kShift));
    // Events come as in setRow(), but Shift keeps the anchor, so the click still sees rows 1 to 2
    // selected. Up without Shift then collapses the selection to the new cell.
    EXPECT_EQ(rec.take(), (Events{"select 1,2 cur=1,1", "edit 1,1 'q' sel=1,1,1,2",
                                  "click sel=1,1,1,2 top=1"}));
    EXPECT_TRUE(g.keyDown(KeyUp, kNone));
    EXPECT_TRUE(g.keyDown(KeyUp, kNone));  // at the edge: no move, no notification
    EXPECT_EQ(rec.take(), (Events{"select 1,1 cur=1,2", "click sel=1,1,1,1 top=1"}));
}

TEST(StringGridKeys, PageDownScrollsByAPage) {
    StringGrid g;
    g.setRowCount(100);
    g.setClientSize(200, 21 * 5);  // header + 4 data rows
    ASSERT_EQ(g.visibleRowCount(), 4);
    g.keyDown(KeyPageDown, kNone);
    // Current cell and top row both move by the four visible rows, from 1 to 5. Scrolling just far
    // enough to show row 5 would have left row 2 on top.
    EXPECT_EQ(g.row(), 5);
    EXPECT_EQ(g.topRow(), 5);
    g.keyDown(KeyPageUp, kNone);
    EXPECT_EQ(g.row(), 1);
    EXPECT_EQ(g.topRow(), 1);
}

TEST(StringGridKeys, F2OpensTheEditorAndOtherKeysAreNotUsed) {
    StringGrid g;
    EXPECT_TRUE(g.keyDown(KeyF2, kNone));
    EXPECT_TRUE(g.editorOpen());
    // False leaves the key to the caller. Tab is also left alone when the third modifier is set,
    // though plain Tab moves the current cell.
    EXPECT_FALSE(g.keyDown(KeyDelete, kNone));
    EXPECT_FALSE(g.keyDown('A', kCtrl));
    EXPECT_FALSE(g.keyDown(KeyTab, KeyModifiers{false, false, true}));
    EXPECT_EQ(g.selection(), (GridRect{1, 1, 1, 1}));
}

TEST(StringGridKeys, KeyUpIsPassedOn) {
    StringGrid g;
    std::vector<std::pair<int, bool>> got;
    g.onKeyUp = [&](int key, KeyModifiers m) { got.emplace_back(key, m.ctrl); };
    // Delete is not used by keyDown(), yet its release is still reported, together with the
    // modifiers.
    g.keyUp(KeyDelete, kNone);
    g.keyUp('C', kCtrl);
    EXPECT_EQ(got, (std::vector<std::pair<int, bool>>{{KeyDelete, false}, {'C', true}}));
}

// ---- shape changes --------------------------------------------------------------------------

TEST(StringGridShape, FixedCountsMoveTheCurrentCellSilently) {
    StringGrid g;
    g.setColCount(6);
    g.setRowCount(6);
    g.setClientSize(100, 60);
    g.setSelection(GridRect{2, 2, 4, 5});
    g.setTopRow(4);
    g.openEditor();  // on (4, 5)
    Recorder rec(g);
    g.setFixedRows(3);
    // The editor is closed by the change of shape, but without the "edit" that closeEditor()
    // raises. Handlers cannot rely on hearing of it.
    EXPECT_TRUE(rec.take().empty());
    EXPECT_EQ(g.fixedRows(), 3);
    // Changing the fixed rows sends anchor and current cell to the first data cell on both axes:
    // column 4 goes back to 1 although the columns did not change. The top row follows from 4 to
    // 3.
    EXPECT_EQ(g.selection(), (GridRect{1, 3, 1, 3}));
    EXPECT_EQ(g.topRow(), 3);
    EXPECT_EQ(g.leftCol(), 1);
    EXPECT_FALSE(g.editorOpen());
    g.setFixedCols(2);
    EXPECT_EQ(g.selection(), (GridRect{2, 3, 2, 3}));
    EXPECT_TRUE(rec.take().empty());

    // The present value changes nothing.
    g.setSelection(GridRect{3, 4, 3, 4});
    // Setting the same count again must skip that reset, or the selection would jump to (2, 3).
    g.setFixedCols(2);
    EXPECT_EQ(g.selection(), (GridRect{3, 4, 3, 4}));
}

TEST(StringGridShape, FixedCountMustStayBelowTheCount) {
    StringGrid g;
    // At least one column must stay unfixed, so with five columns the highest fixed count is 4.
    EXPECT_THROW(g.setFixedCols(5), std::invalid_argument);
    EXPECT_THROW(g.setFixedRows(-1), std::invalid_argument);
    g.setFixedRows(4);
    EXPECT_EQ(g.fixedRows(), 4);
    g.setFixedRows(0);
    EXPECT_EQ(g.fixedRows(), 0);
    // With no fixed rows the first data row is 0. The column stays at 1 because one column is
    // still fixed.
    EXPECT_EQ(g.selection(), (GridRect{1, 0, 1, 0}));
}

TEST(StringGridShape, ResizingKeepsTheCellsThatStay) {
    StringGrid g;
    for (std::int32_t r = 0; r < 5; ++r) {
        for (std::int32_t c = 0; c < 5; ++c) {
            // The text is column times ten plus row, so each cell differs: column 2, row 4 holds
            // "24" and object 124. Cells must still be found by column and row after the row
            // length has changed from 5 to 3.
            g.setCell(c, r, decText(c * 10 + r));
            g.setObject(c, r, c * 10 + r + 100);
        }
    }
    g.setColWidth(2, 77);
    g.setColCount(3);
    g.setRowCount(8);
    EXPECT_EQ(g.colCount(), 3);
    EXPECT_EQ(g.rowCount(), 8);
    EXPECT_EQ(g.cell(2, 4), T("24"));
    EXPECT_EQ(g.object(2, 4), 124);
    EXPECT_EQ(g.cell(0, 0), T("0"));
    EXPECT_TRUE(g.cell(2, 7).empty());
    EXPECT_EQ(g.object(1, 6), 0);
    EXPECT_EQ(g.colWidth(2), 77);
    EXPECT_EQ(g.rowHeight(7), 20);
    g.setColCount(5);
    // Growing again makes new empty cells with the default width and does not bring back what
    // shrinking dropped.
    EXPECT_TRUE(g.cell(4, 4).empty());  // gone for good
    EXPECT_EQ(g.object(4, 4), 0);
    EXPECT_EQ(g.colWidth(4), 40);
}

TEST(StringGridShape, ShrinkingPullsPositionsInAndLowersFixedCounts) {
    StringGrid g;
    g.setFixedCols(3);
    g.setSelection(GridRect{3, 1, 4, 4});
    g.keyPress(u'z');  // editor on (4, 4)
    Recorder rec(g);
    g.setColCount(3);
    // Three fixed columns cannot stand in a grid of three, so the count drops to 2. Column 2 is
    // then the one data column, and the current cell from 4 and the anchor from 3 both land there.
    EXPECT_EQ(g.fixedCols(), 2);
    EXPECT_EQ(g.col(), 2);
    EXPECT_EQ(g.anchorCol(), 2);
    EXPECT_FALSE(g.editorOpen());  // its cell is gone
    g.setRowCount(0);
    // A count of 0 is raised to 1, so the grid keeps at least one row. No fixed row fits beside
    // it, and the current row becomes 0.
    EXPECT_EQ(g.rowCount(), 1);
    EXPECT_EQ(g.fixedRows(), 0);
    EXPECT_EQ(g.row(), 0);
    EXPECT_TRUE(rec.take().empty());
}

TEST(StringGridShape, ResizingKeepsTheEditorWhoseCellStays) {
    StringGrid g;
    g.keyPress(u'k');
    g.setRowCount(3);
    g.setColCount(9);
    // The editor is on (1, 1), which lies inside both new shapes, so the resize leaves it open.
    EXPECT_TRUE(g.editorOpen());
    EXPECT_EQ(g.editorCol(), 1);
}

TEST(StringGridShape, AHugeShapeIsRefusedAndTheGridKept) {
    StringGrid g;
    g.setCell(1, 1, T("kept"));
    EXPECT_THROW(g.setRowCount(std::numeric_limits<std::int32_t>::max()), std::length_error);
    g.setRowCount(100000);
    // 100000 rows of 5 columns, 500,000 cells, are accepted; with 1000 columns it would be
    // 100,000,000 and is refused. The check must come before anything changes, since the counts
    // and texts are expected intact afterwards.
    EXPECT_THROW(g.setColCount(1000), std::length_error);
    EXPECT_EQ(g.rowCount(), 100000);
    EXPECT_EQ(g.colCount(), 5);
    EXPECT_EQ(g.cell(1, 1), T("kept"));
}

TEST(StringGridShape, SizesAreClamped) {
    StringGrid g;
    g.setColWidth(1, -5);
    g.setRowHeight(1, std::numeric_limits<std::int32_t>::max());
    // A negative width becomes 0, which collapses the column, and too large a height becomes
    // MaxCellSize. Neither raises an error.
    EXPECT_EQ(g.colWidth(1), 0);
    EXPECT_EQ(g.rowHeight(1), StringGrid::MaxCellSize);
    g.setDefaultColWidth(64);
    // A new default width also replaces widths set by hand: column 1 goes from 0 to 64. Setting
    // one row's height, by contrast, leaves the default for new rows at 20.
    EXPECT_EQ(g.colWidth(1), 64);
    EXPECT_EQ(g.defaultColWidth(), 64);
    g.setRowCount(7);
    EXPECT_EQ(g.rowHeight(6), 20);
}

// ---- repaint batching -----------------------------------------------------------------------

TEST(StringGridUpdate, NestedUpdatesRepaintOnceAtTheEnd) {
    StringGrid g;
    int repaints = 0;
    g.onRepaint = [&] { ++repaints; };
    g.setCell(1, 1, T("a"));
    EXPECT_EQ(repaints, 1);
    g.beginUpdate();
    g.beginUpdate();
    g.setCell(1, 2, T("b"));
    g.setRowCount(9);
    g.endUpdate();
    // Closing the inner update must not paint yet, as the outer one is still open. The cell write
    // and the new row count then share one repaint.
    EXPECT_EQ(repaints, 1);
    g.endUpdate();
    EXPECT_EQ(repaints, 2);
    g.endUpdate();  // unmatched
    // An end without a begin is ignored: it neither paints nor upsets the count for later updates.
    EXPECT_EQ(repaints, 2);
    EXPECT_EQ(g.repaintCount(), 2u);
}

TEST(StringGridUpdate, HoldRepaintsOnceWhenItsWorkThrows) {
    StringGrid g;
    int repaints = 0;
    g.onRepaint = [&] { ++repaints; };
    try {
        // Each hold ends its update when it goes out of scope, also while an exception unwinds.
        // The inner one ends first, and the outer one then paints the write to (1, 1) that was
        // done before the throw.
        const StringGrid::UpdateHold outer(g);
        const StringGrid::UpdateHold inner(g);
        g.setCell(1, 1, T("a"));
        g.setCell(9, 9, T("b"));  // outside: GridIndexError
    } catch (const GridIndexError&) {
    }
    EXPECT_EQ(repaints, 1);
    EXPECT_FALSE(g.updating());
    g.setCell(1, 2, T("c"));  // held no longer
    EXPECT_EQ(repaints, 2);
}

// ---- geometry and scrolling -----------------------------------------------------------------

TEST(StringGridGeometry, PositionsHitsAndBorders) {
    StringGrid g;  // widths 40, heights 20, one pixel line after each
    g.setColCount(10);
    g.setClientSize(150, 100);
    EXPECT_EQ(g.colLeft(0), 0);
    EXPECT_EQ(g.colLeft(1), 41);
    // Each column before it takes 40 pixels and its line, so column 3 starts at 3 x 41 = 123.
    EXPECT_EQ(g.colLeft(3), 123);
    EXPECT_EQ(g.rowTop(2), 42);
    EXPECT_EQ(g.fixedWidth(), 41);
    EXPECT_EQ(g.colAt(0), 0);
    EXPECT_EQ(g.colAt(40), 0);  // its own line
    EXPECT_EQ(g.colAt(41), 1);
    EXPECT_EQ(g.colAt(-1), -1);
    EXPECT_EQ(g.rowAt(104), 4);
    EXPECT_EQ(g.rowAt(105), -1);  // below the last row
    // Of 150 pixels the fixed column takes 41, leaving 109 for two whole columns of 41. A column
    // cut off at the edge is not counted. With ten columns the last two fill the view, so
    // scrolling stops at column 8.
    EXPECT_EQ(g.visibleColCount(), 2);
    EXPECT_EQ(g.maxLeftCol(), 8);

    g.setLeftCol(3);
    EXPECT_EQ(g.leftCol(), 3);
    // Columns 1 and 2 are scrolled out and have no position, which -1 stands for. Column 3 now
    // starts at 41, right behind the fixed column.
    EXPECT_EQ(g.colLeft(1), -1);
    EXPECT_EQ(g.colLeft(3), 41);
    EXPECT_EQ(g.colAt(45), 3);
    g.setLeftCol(99);
    // A scroll position out of range is limited, not refused: 99 gives 8, and 0 gives the first
    // data column.
    EXPECT_EQ(g.leftCol(), 8);
    g.setLeftCol(0);
    EXPECT_EQ(g.leftCol(), 1);

    // Column borders in the header row, row borders in the header column.
    EXPECT_EQ(g.sizingAt(80, 5), (GridSizingHit{GridSizingHit::Column, 1}));
    EXPECT_EQ(g.sizingAt(79, 5), (GridSizingHit{GridSizingHit::Column, 1}));
    EXPECT_EQ(g.sizingAt(78, 5), GridSizingHit{});
    EXPECT_EQ(g.sizingAt(80, 30), GridSizingHit{});  // a data row: no sizing
    EXPECT_EQ(g.sizingAt(10, 41), (GridSizingHit{GridSizingHit::Row, 1}));
    g.setColWidth(2, 0);  // collapsed: its border wins, so that it can be opened again
    // At width 0 the line of column 2 is at 82, next to that of column 1 at 81, and both are in
    // reach here.
    EXPECT_EQ(g.sizingAt(81, 5), (GridSizingHit{GridSizingHit::Column, 2}));
}

TEST(StringGridGeometry, ProgramMoveScrollsTheCurrentCellIntoView) {
    StringGrid g;
    g.setColCount(20);
    g.setRowCount(20);
    g.setClientSize(41 + 41 * 3, 21 + 21 * 3);  // three data columns and rows
    g.setCol(10);
    // The view scrolls no further than needed. Columns 8 to 10 put column 10 at the right edge,
    // while going back to 4 puts that column at the left edge.
    EXPECT_EQ(g.leftCol(), 8);
    g.setCol(4);
    EXPECT_EQ(g.leftCol(), 4);
    g.setRow(19);
    EXPECT_EQ(g.topRow(), 17);
    g.setCol(0);  // into the header: that axis does not scroll
    EXPECT_EQ(g.leftCol(), 4);
    // Without a view nothing scrolls.
    StringGrid hidden;
    hidden.setRowCount(50);
    hidden.setRow(40);
    EXPECT_EQ(hidden.topRow(), 1);
}

TEST(StringGridGeometry, GrowingTheViewPullsTheTopLeftBack) {
    StringGrid g;
    g.setRowCount(10);
    g.setClientSize(200, 60);
    g.setTopRow(9);
    // In 60 pixels the header leaves 39, enough for one whole row, so the last row may stand on
    // top.
    EXPECT_EQ(g.topRow(), 9);
    g.setClientSize(200, 1000);
    // All ten rows need 210 pixels and now fit, so the top row goes back to 1 instead of leaving
    // empty space below row 9.
    EXPECT_EQ(g.topRow(), 1);
}

}  // namespace
}  // namespace quernel
