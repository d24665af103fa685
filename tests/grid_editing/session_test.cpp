// The main grid's editing session without a window: what the handlers remember between the
// grid's notifications, the snapshot the bulk edits take and the whole-grid undo restores, the
// drag selection, and the key-press rules as the window's wiring runs them.
#include "grid/grid_session.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "grid/navigation.h"
#include "grid/snapshot.h"
#include "grid_fixtures.h"

namespace quernel {
namespace {

using test::FakeClipboard;
using test::fillMarked;
using test::markedWith;
using Cell = std::pair<std::int32_t, std::int32_t>;
using Request = KeyPressResult::Request;

constexpr std::int32_t kCols = 6;
constexpr std::int32_t kRows = 12;

// The session with its grid's notifications wired as the main window wires them, and what the
// window would show recorded.
struct WiredSession {
    GridSession s;
    StringGrid& g = s.grid();
    KeyModifiers held;
    TypingOptions options;
    Text panel0 = u"unset";
    Text panel1 = u"unset";
    std::vector<Text> log;
    std::vector<Request> requests;

    WiredSession() {
        g.onClick = [this] { panel0 = s.click(); };
        g.onSelectCell = [this](std::int32_t col, std::int32_t) {
            if (const auto note = s.selectCell(col)) panel1 = *note;
        };
        g.onSetEditText = [this](std::int32_t c, std::int32_t r, const Text&) {
            s.setEditText(c, r);
        };
        g.onGetEditText = [this](std::int32_t c, std::int32_t r) { s.getEditText(c, r); };
        g.onKeyPress = [this](char16_t& ch) {
            KeyPressResult r = s.keyPress(ch, held, options);
            log.insert(log.end(), r.logLines.begin(), r.logLines.end());
            if (r.request != Request::None) requests.push_back(r.request);
        };
    }
};

// The selection snapshot set to rect the way the click handler sets it: rect was the edit
// selection of a grid large enough to hold it.
void rememberSelection(GridSession& s, const GridRect& rect) {
    StringGrid& g = s.grid();
    g.setColCount(std::max(g.colCount(), rect.Right + 1));
    g.setRowCount(std::max(g.rowCount(), rect.Bottom + 1));
    g.setSelection(rect);
    s.setEditText(rect.Right, rect.Bottom);
    g.setSelection({1, 1, 1, 1});
    s.click();
    ASSERT_EQ(s.selectionSnapshot(), rect);
}

// ---- at start ------------------------------------------------------------------------------

TEST(GridSession, StartsWithTheDefaultGridAndNothingRemembered) {
    GridSession s;
    EXPECT_EQ(s.grid().colCount(), 5);
    EXPECT_EQ(s.grid().rowCount(), 5);
    EXPECT_EQ(s.grid().fixedCols(), 1);
    EXPECT_EQ(s.grid().fixedRows(), 1);
    EXPECT_EQ(s.snapshotGrid().rowCount(), 5);
    EXPECT_EQ(s.startCol(), -1);
    EXPECT_EQ(s.startRow(), -1);
    for (std::int32_t v : {s.moveCol(), s.moveRow(), s.clickCol(), s.edtCol(), s.edtRow(),
                           s.edtColOld(), s.edtRowOld()})
        EXPECT_EQ(v, 0);
    EXPECT_EQ(s.selectionSnapshot(), (GridRect{0, 0, 0, 0}));
    EXPECT_EQ(s.editSelection(), (GridRect{0, 0, 0, 0}));
    EXPECT_EQ(s.undoCells().Count(), 0);
}

// ---- click, select, edit and load notifications ----------------------------------------------

TEST(GridSession, SelectNoteChangesOnlyWhenTheColumnChanges) {
    GridSession s;
    s.grid().setObject(2, 3, 99);
    EXPECT_EQ(s.selectCell(2), std::optional<Text>(u""));
    EXPECT_EQ(s.selectCell(2), std::nullopt);
    EXPECT_EQ(s.selectCell(3), std::optional<Text>(kNoNewTextNote));
    EXPECT_EQ(s.clickCol(), 3);
    EXPECT_EQ(s.selectCell(3), std::nullopt);
    EXPECT_EQ(s.selectCell(1), std::optional<Text>(u"新規作成不可"));
}

TEST(GridSession, StatusPanelsFollowTheCurrentCell) {
    // Column 1 has a drawing text in row 1 only, column 2 none, column 3 a large id.
    WiredSession w;
    w.g.setColCount(4);
    w.g.setRowCount(3);
    w.g.setObject(1, 1, 31);
    w.g.setObject(3, 1, 0x123456789);
    const struct {
        std::int32_t col, row;
        const char16_t* panel0;
        const char16_t* panel1;
    } steps[] = {
        {1, 2, u"", u""},
        {1, 1, u" ID = 0000001F", u""},
        {2, 1, u"", u"新規作成不可"},
        {2, 2, u"", u"新規作成不可"},  // within the column: unchanged
        {3, 1, u" ID = 123456789", u""},
    };
    for (const auto& step : steps) {
        w.g.setCol(step.col);
        w.g.setRow(step.row);
        EXPECT_EQ(w.panel0, step.panel0) << step.col << step.row;
        EXPECT_EQ(w.panel1, step.panel1) << step.col << step.row;
    }
}

TEST(GridSession, EditAndLoadNotificationsAreRemembered) {
    WiredSession w;
    w.g.setCell(1, 1, u"old");
    w.g.keyPress(u'x');  // opens the editor with x as its text
    w.g.editorChanged(u"xy");
    EXPECT_EQ(w.g.cell(1, 1), u"xy");
    // One opening of the editor, recorded with the text it loaded.
    ASSERT_EQ(w.s.undoCells().Count(), 1);
    EXPECT_EQ(w.s.edtCol(), 1);
    EXPECT_EQ(w.s.edtRow(), 1);
    EXPECT_EQ(w.s.editSelection(), (GridRect{1, 1, 1, 1}));
    const auto undone = w.s.undoCellEdit();
    EXPECT_EQ(w.g.cell(1, 1), u"old");
    // The button says what it took back; with nothing left, that it took back nothing.
    ASSERT_TRUE(undone.has_value());
    EXPECT_EQ(undone->col, 1);
    EXPECT_EQ(undone->row, 1);
    EXPECT_EQ(undone->text, u"old");
    // The editor, still open, loaded the text put back and so recorded one entry more.
    w.g.closeEditor();
    EXPECT_TRUE(w.s.undoCellEdit().has_value());
    EXPECT_FALSE(w.s.undoCellEdit().has_value());
}

// Whether the whole-grid undo has anything to take back, as its menu entry shows it.
TEST(GridSession, TheWholeGridUndoKnowsWhetherItWouldChangeAnything) {
    WiredSession w;
    w.g.setCell(1, 1, u"a");
    copyGrid(w.g, w.s.snapshotGrid());
    EXPECT_FALSE(w.s.wholeGridUndoChangesCells());
    w.g.setSelection({1, 1, 1, 1});
    w.s.clearSelection();
    EXPECT_TRUE(w.s.wholeGridUndoChangesCells());
    w.s.undoWholeGrid();
    EXPECT_FALSE(w.s.wholeGridUndoChangesCells());
    w.g.setRowCount(7);  // a grid of another shape
    EXPECT_TRUE(w.s.wholeGridUndoChangesCells());
}

// A cell of several lines is one cell to both undos: each gives back all of its lines.
TEST(GridSession, BothUndosTreatACellOfSeveralLinesAsOneCell) {
    WiredSession w;
    w.g.setCell(1, 1, u"name\nsize\nnote");
    w.g.setCell(2, 1, u"other");
    w.g.setSelection({1, 1, 2, 1});
    w.s.clearSelection();
    EXPECT_EQ(w.g.cell(1, 1), u"");
    w.s.undoWholeGrid();
    EXPECT_EQ(w.g.cell(1, 1), u"name\nsize\nnote");

    w.g.setSelection({1, 1, 1, 1});
    w.g.keyPress(u'x');  // the editor opens on the cell, with its lines recorded
    w.g.editorChanged(u"x");
    ASSERT_EQ(w.s.undoCells().Count(), 1);
    w.s.undoCellEdit();
    EXPECT_EQ(w.g.cell(1, 1), u"name\nsize\nnote");
    EXPECT_EQ(w.g.cell(2, 1), u"other");
}

TEST(GridSession, TypedTextReachesTheSnapshotGridAtTheSecondClick) {
    WiredSession w;
    w.g.keyPress(u'n');
    w.g.editorChanged(u"new");
    w.g.keyDown(KeyRight, {});  // closes the editor (anchor still on (1, 1)); first click
    EXPECT_EQ(w.s.snapshotGrid().cell(1, 1), u"");
    EXPECT_EQ(w.s.edtColOld(), 1);
    EXPECT_EQ(w.s.selectionSnapshot(), (GridRect{1, 1, 2, 1}));
    w.g.keyDown(KeyRight, {});  // second click
    EXPECT_EQ(w.s.snapshotGrid().cell(1, 1), u"new");

    // So a whole-grid undo keeps it.
    w.s.undoWholeGrid();
    EXPECT_EQ(w.g.cell(1, 1), u"new");
}

TEST(GridSession, ClickCopiesOnlyADifferingText) {
    GridSession s;
    s.grid().setCell(2, 3, u"typed");
    s.grid().setObject(2, 3, 5);
    s.snapshotGrid().setCell(2, 3, u"old");
    s.setEditText(2, 3);
    s.click();
    EXPECT_EQ(s.snapshotGrid().cell(2, 3), u"old");  // not yet: the cell is still being typed in
    s.click();
    EXPECT_EQ(s.snapshotGrid().cell(2, 3), u"typed");
    EXPECT_EQ(s.snapshotGrid().object(2, 3), 0);
}

TEST(GridSession, ClickLeavesHeaderAndMissingCellsAlone) {
    GridSession s;
    s.grid().setCell(0, 3, u"h");
    s.grid().setCell(2, 0, u"h");
    for (const Cell& cell : {Cell{0, 3}, Cell{2, 0}}) {
        s.setEditText(cell.first, cell.second);
        s.click();
        s.click();
    }
    EXPECT_EQ(s.snapshotGrid().cell(0, 3), u"");
    EXPECT_EQ(s.snapshotGrid().cell(2, 0), u"");
    // A cell remembered from a larger table.
    s.setEditText(7, 8);
    s.click();
    EXPECT_NO_THROW(s.click());
    s.snapshotGrid().setRowCount(3);
    s.grid().setCell(2, 4, u"x");
    s.setEditText(2, 4);
    s.click();
    EXPECT_NO_THROW(s.click());
}

// ---- typed characters ----------------------------------------------------------------------

TEST(GridSession, EscBeforeAnyEditorLogsTheFailedUndo) {
    WiredSession w;
    w.g.keyPress(u'\x1B');
    EXPECT_EQ(w.log, (std::vector<Text>{u"[ESC]", u"UNDO 失敗"}));
    EXPECT_FALSE(w.g.editorOpen());
}

TEST(GridSession, CtrlEnterAndCtrlSpaceAreLeftToTheWindow) {
    WiredSession w;
    w.held.ctrl = true;
    w.g.keyPress(u'\n');
    w.g.keyPress(u' ');
    EXPECT_EQ(w.requests, (std::vector<Request>{Request::RunUpdate, Request::ShowInputList}));
    EXPECT_EQ(w.log, (std::vector<Text>{u"[Ctrl]+[Enter]", u"[Ctrl]+[Space]"}));
    EXPECT_FALSE(w.g.editorOpen());  // consumed: the editor is not toggled
}

struct EnterCase {
    const char* name;
    bool right, down, shift;
    Cell start;
    Cell end;
    bool editorOpen;
    const char16_t* log;  // empty: none
};

class EnterMovement : public ::testing::TestWithParam<EnterCase> {};

TEST_P(EnterMovement, MovesAndTogglesTheEditor) {
    const EnterCase& c = GetParam();
    WiredSession w;  // the default grid: 5 x 5, one fixed row and column
    w.options.enterRight = c.right;
    w.options.enterDown = c.down;
    w.held.shift = c.shift;
    w.g.setCol(c.start.first);
    w.g.setRow(c.start.second);
    w.g.keyPress(u'\r');
    EXPECT_EQ((Cell{w.g.col(), w.g.row()}), c.end);
    EXPECT_EQ(w.g.editorOpen(), c.editorOpen);
    if (c.editorOpen) {
        EXPECT_EQ((Cell{w.g.editorCol(), w.g.editorRow()}), c.end);
    }
    EXPECT_EQ(w.log, Text(c.log).empty() ? std::vector<Text>{} : std::vector<Text>{c.log});
}

INSTANTIATE_TEST_SUITE_P(Cases, EnterMovement,
                         ::testing::Values(EnterCase{"RightFromTheLastCellWrapsAndOpensTheEditor",
                                                     true,
                                                     false,
                                                     false,
                                                     {4, 4},
                                                     {1, 1},
                                                     true,
                                                     u""},
                                           EnterCase{"DownFromTheLastRowGoesToTheNextColumnsTop",
                                                     false,
                                                     true,
                                                     false,
                                                     {2, 4},
                                                     {3, 1},
                                                     true,
                                                     u""},
                                           EnterCase{"ShiftEnterRightFromTheFirstCellWrapsBack",
                                                     true,
                                                     false,
                                                     true,
                                                     {1, 1},
                                                     {4, 4},
                                                     false,
                                                     u"[Shift]+[Enter]"},
                                           EnterCase{"ShiftEnterWithNoOptionOnlyLogs",
                                                     false,
                                                     false,
                                                     true,
                                                     {2, 2},
                                                     {2, 2},
                                                     false,
                                                     u"[Shift]+[Enter]"},
                                           EnterCase{"EnterWithNoOptionOnlyTogglesTheEditor",
                                                     false,
                                                     false,
                                                     false,
                                                     {2, 2},
                                                     {2, 2},
                                                     true,
                                                     u""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GridSession, CapitalsOptionTurnsSmallLettersIntoCapitals) {
    WiredSession w;
    w.options.capitals = true;
    char16_t ch = u'q';
    const KeyPressResult r = w.s.keyPress(ch, {}, w.options);
    EXPECT_EQ(ch, u'Q');
    EXPECT_EQ(r.request, Request::None);
    EXPECT_TRUE(r.logLines.empty());
}

// ---- drag selection ----------------------------------------------------------------------------

struct DragCase {
    const char* name;
    std::int32_t fixedRows;
    Cell start;                    // where the button went down
    std::optional<Cell> lastStep;  // a step before, if any
    Cell pointer;                  // the step under test
    std::optional<GridRect> rect;  // the selection it sets; none: it changes nothing
};

class DragSelection : public ::testing::TestWithParam<DragCase> {};

// A grid of 6 columns and 8 rows, one fixed column.
TEST_P(DragSelection, RectangleFromTheStartClampedAtTheHeader) {
    const DragCase& c = GetParam();
    GridSession s;
    StringGrid& g = s.grid();
    g.setColCount(6);
    g.setRowCount(8);
    g.setFixedRows(c.fixedRows);
    s.mouseDown(c.start.first, c.start.second);
    if (c.lastStep) s.mouseMove(c.lastStep->first, c.lastStep->second);
    const GridRect before = g.selection();
    const Cell moveBefore{s.moveCol(), s.moveRow()};
    s.mouseMove(c.pointer.first, c.pointer.second);
    if (!c.rect) {
        EXPECT_EQ(g.selection(), before);
        EXPECT_EQ((Cell{s.moveCol(), s.moveRow()}), moveBefore);
        return;
    }
    // The anchor stays on the start cell, the current cell goes to the far corner.
    EXPECT_EQ((Cell{g.anchorCol(), g.anchorRow()}), c.start);
    EXPECT_EQ((Cell{g.col(), g.row()}), (Cell{c.rect->Right, c.rect->Bottom}));
    EXPECT_EQ((Cell{s.moveCol(), s.moveRow()}), c.pointer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DragSelection,
    ::testing::Values(
        DragCase{"DownRight", 1, {2, 3}, std::nullopt, {4, 5}, GridRect{2, 3, 4, 5}},
        DragCase{"UpLeftNotNormalised", 1, {3, 4}, std::nullopt, {1, 2}, GridRect{3, 4, 1, 2}},
        DragCase{"IntoTheCorner", 1, {3, 4}, Cell{4, 5}, {0, 0}, GridRect{3, 4, 1, 1}},
        // The cell of the last step is remembered from the start (0, 0) and across drags.
        DragCase{"OntoTheCellOfAnEarlierStep", 1, {3, 4}, std::nullopt, {0, 0}, std::nullopt},
        DragCase{"IntoTheHeaderRow", 1, {3, 4}, std::nullopt, {2, 0}, GridRect{3, 4, 2, 1}},
        DragCase{"IntoTwoFixedRows", 2, {3, 4}, std::nullopt, {4, 1}, GridRect{3, 4, 4, 2}},
        DragCase{"NoDrag", 1, {-1, -1}, std::nullopt, {4, 5}, std::nullopt},
        DragCase{"PointerOffTheCells", 1, {2, 3}, std::nullopt, {-1, 5}, std::nullopt},
        DragCase{"BackOnTheStartCell", 1, {2, 3}, Cell{4, 5}, {2, 3}, std::nullopt},
        DragCase{"SameAsLastStep", 1, {2, 3}, Cell{4, 5}, {4, 5}, std::nullopt},
        DragCase{"PointerBeyondTheGrid", 1, {2, 3}, std::nullopt, {6, 3}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GridSession, DragStartsOnlyOutsideTheHeaderAndEndsOnRelease) {
    GridSession s;
    s.grid().setFixedCols(2);
    const struct {
        Cell cell;
        bool starts;
    } presses[] = {{{0, 2}, false}, {{1, 2}, false}, {{3, 0}, false},
                   {{2, 1}, true},  {{5, 1}, false}, {{-1, -1}, false}};
    for (const auto& p : presses) {
        SCOPED_TRACE(testing::Message() << p.cell.first << "," << p.cell.second);
        s.mouseDown(p.cell.first, p.cell.second);
        EXPECT_EQ((Cell{s.startCol(), s.startRow()}), (p.starts ? p.cell : Cell{-1, -1}));
        s.mouseUp();
        EXPECT_EQ((Cell{s.startCol(), s.startRow()}), (Cell{-1, -1}));
    }
}

// ---- snapshot, clear, paste, replace, convert ------------------------------------------------

TEST(GridSession, TakeSnapshotRemembersTheSelectionThenCopies) {
    GridSession s;
    fillMarked(s.grid(), kCols, kRows);
    s.grid().setSelection(GridRect{4, 5, 2, 1});
    s.takeSnapshot();
    EXPECT_EQ(s.selectionSnapshot(), (GridRect{2, 1, 4, 5}));
    EXPECT_EQ(test::allTexts(s.snapshotGrid()), markedWith(kCols, kRows, {}));
    EXPECT_TRUE(test::objectsUntouched(s.snapshotGrid()));
    EXPECT_EQ(s.snapshotGrid().selection(), (GridRect{1, 1, 1, 1}));
}

TEST(GridSession, ClearSelectionTakesASnapshotThenEmptiesTextsKeepingObjects) {
    GridSession s;
    StringGrid& g = s.grid();
    fillMarked(g, kCols, kRows);
    g.setSelection({2, 3, 3, 4});
    s.clearSelection();

    EXPECT_EQ(s.selectionSnapshot(), (GridRect{2, 3, 3, 4}));
    EXPECT_EQ(test::allTexts(s.snapshotGrid()), markedWith(kCols, kRows, {}));
    EXPECT_EQ(test::allTexts(g),
              markedWith(kCols, kRows, {{2, 3, u""}, {3, 3, u""}, {2, 4, u""}, {3, 4, u""}}));
    EXPECT_TRUE(test::objectsUntouched(g));
}

TEST(GridSession, ClearSelectionEmptiesTheCellUnderAnOpenEditor) {
    GridSession s;
    StringGrid& g = s.grid();
    g.setCell(1, 1, u"abc");
    g.setCell(2, 1, u"def");
    g.openEditor();  // on (1, 1)
    g.setSelection({1, 1, 2, 1});
    s.clearSelection();
    EXPECT_EQ(g.cell(1, 1), u"");
    EXPECT_EQ(g.cell(2, 1), u"");
    EXPECT_EQ(g.editorText(), u"");
}

TEST(GridSession, PasteClipboardSnapshotsThenPastes) {
    GridSession s;
    StringGrid& g = s.grid();
    fillMarked(g, kCols, kRows);
    g.setSelection({1, 1, 1, 3});
    FakeClipboard clip;
    clip.stored = u"p\r\nq\r\n";
    s.pasteClipboard(clip);

    EXPECT_EQ(s.selectionSnapshot(), (GridRect{1, 1, 1, 3}));
    EXPECT_EQ(test::allTexts(s.snapshotGrid()), markedWith(kCols, kRows, {}));
    EXPECT_EQ(test::allTexts(g),
              markedWith(kCols, kRows, {{1, 1, u"p"}, {1, 2, u"q"}, {1, 3, u"p"}}));
}

TEST(GridSession, PasteOfNoTextStillTakesTheSnapshot) {
    GridSession s;
    StringGrid& g = s.grid();
    fillMarked(g, kCols, kRows);
    g.setCell(2, 2, u"new");
    g.setSelection({2, 2, 3, 3});
    FakeClipboard clip;
    s.pasteClipboard(clip);
    EXPECT_EQ(s.selectionSnapshot(), (GridRect{2, 2, 3, 3}));
    EXPECT_EQ(s.snapshotGrid().cell(2, 2), u"new");
    EXPECT_EQ(test::allTexts(g), markedWith(kCols, kRows, {{2, 2, u"new"}}));
}

TEST(GridSession, PasteReadErrorAfterTheSnapshotChangesNoCell) {
    GridSession s;
    StringGrid& g = s.grid();
    fillMarked(g, kCols, kRows);
    g.setSelection({1, 1, 2, 2});
    FakeClipboard clip;
    clip.stored = u"p\tq";
    clip.throwOnGet = true;
    EXPECT_THROW(s.pasteClipboard(clip), std::runtime_error);
    EXPECT_EQ(s.selectionSnapshot(), (GridRect{1, 1, 2, 2}));
    EXPECT_EQ(s.snapshotGrid().rowCount(), kRows);
    EXPECT_EQ(test::allTexts(g), markedWith(kCols, kRows, {}));
}

TEST(GridSession, ReplaceSnapshotsFirstSoTheUndoRestores) {
    GridSession s;
    fillMarked(s.grid(), 4, 4);
    s.grid().setSelection({1, 1, 2, 1});
    s.replaceSelection(u".", u"", false);
    EXPECT_EQ(s.selectionSnapshot(), (GridRect{1, 1, 2, 1}));
    EXPECT_EQ(test::allTexts(s.snapshotGrid()), markedWith(4, 4, {}));
    EXPECT_EQ(test::allTexts(s.grid()), markedWith(4, 4, {{1, 1, u""}, {2, 1, u""}}));
}

TEST(GridSession, ReplaceWithAnEmptySearchChangesNothingButTakesTheSnapshot) {
    GridSession s;
    fillMarked(s.grid(), 4, 4);
    s.grid().setSelection({1, 1, 3, 3});
    s.replaceSelection(u"", u"x", true);
    EXPECT_EQ(s.selectionSnapshot(), (GridRect{1, 1, 3, 3}));
    EXPECT_EQ(s.snapshotGrid().colCount(), 4);
    EXPECT_EQ(test::allTexts(s.grid()), markedWith(4, 4, {}));
}

TEST(GridSession, ConvertCopiesTheGridButKeepsTheSelectionSnapshot) {
    GridSession s;
    rememberSelection(s, GridRect{2, 2, 2, 2});
    fillMarked(s.grid(), 4, 4);
    s.grid().setSelection({1, 1, 2, 1});
    s.convertSelection([](const Text& t) { return t + u"!"; });
    EXPECT_EQ(s.selectionSnapshot(), (GridRect{2, 2, 2, 2}));
    EXPECT_EQ(test::allTexts(s.snapshotGrid()), markedWith(4, 4, {}));
    EXPECT_EQ(test::allTexts(s.grid()), markedWith(4, 4, {{1, 1, u".!"}, {2, 1, u".!"}}));
    EXPECT_TRUE(test::objectsUntouched(s.grid()));
}

// ---- whole-grid undo -------------------------------------------------------------------------

struct UndoCase {
    const char* name;
    GridRect selSnapshot;
    GridRect endSelection;
    std::vector<Cell> selectNotifications;
};

class UndoWholeGrid : public ::testing::TestWithParam<UndoCase> {};

TEST_P(UndoWholeGrid, RestoresCellsAndEndsOnOneCell) {
    const UndoCase& c = GetParam();
    GridSession s;
    StringGrid& g = s.grid();
    rememberSelection(s, c.selSnapshot);
    // The table then in the grid, copied into the snapshot grid as an acquisition does.
    fillMarked(g, kCols, kRows);
    copyGrid(g, s.snapshotGrid());
    // A bulk edit after the snapshot: texts and objects differ, and the grid grew.
    g.setRowCount(kRows + 3);
    g.setCell(2, 2, u"changed");
    g.setObject(2, 2, 0);
    g.setSelection({4, 9, 5, 10});

    std::vector<Cell> selects;
    int clicks = 0;
    g.onSelectCell = [&](std::int32_t col, std::int32_t row) { selects.emplace_back(col, row); };
    g.onClick = [&] { ++clicks; };
    s.undoWholeGrid();

    EXPECT_EQ(test::allTexts(g), markedWith(kCols, kRows, {}));
    EXPECT_TRUE(test::objectsUntouched(g));
    EXPECT_EQ(g.selection(), c.endSelection);
    EXPECT_EQ(g.col(), c.endSelection.Left);
    EXPECT_EQ(g.row(), c.endSelection.Top);
    EXPECT_EQ(selects, c.selectNotifications);
    EXPECT_EQ(clicks, static_cast<int>(c.selectNotifications.size()));

    // The snapshot grid is left as it was, so a second undo restores the same once more.
    g.setCell(1, 1, u"again");
    s.undoWholeGrid();
    EXPECT_EQ(test::allTexts(g), markedWith(kCols, kRows, {}));
    EXPECT_EQ(g.selection(), c.endSelection);
}

INSTANTIATE_TEST_SUITE_P(
    EndStates, UndoWholeGrid,
    ::testing::Values(
        // More than one column: collapses to the bottom-left cell by the column move.
        UndoCase{"SeveralColumns", {1, 2, 3, 4}, {1, 4, 1, 4}, {{1, 4}}},
        // One column: the row move goes to its top cell.
        UndoCase{"OneColumn", {2, 1, 2, 3}, {2, 1, 2, 1}, {{2, 1}}},
        UndoCase{"OneCell", {3, 3, 3, 3}, {3, 3, 3, 3}, {}},
        // Nothing edited since start: the header corner becomes current.
        UndoCase{"NeverSet", {0, 0, 0, 0}, {0, 0, 0, 0}, {}},
        // Cells of a larger table acquired earlier: pulled onto the grid.
        UndoCase{"OutsideASmallerGrid", {4, 20, 9, 30}, {4, 11, 4, 11}, {{4, 11}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- painting ----------------------------------------------------------------------------------

TEST(GridSession, DrawingTextAnswerFollowsTheGrid) {
    GridSession s;
    StringGrid& g = s.grid();
    EXPECT_FALSE(s.columnHasDrawingText(2));
    g.setObject(2, 3, 7);
    EXPECT_TRUE(s.columnHasDrawingText(2));
    EXPECT_FALSE(s.columnHasDrawingText(3));
    g.setObject(2, 3, 0);
    g.setObject(3, 1, 8);
    EXPECT_FALSE(s.columnHasDrawingText(2));
    EXPECT_TRUE(s.columnHasDrawingText(3));
    {
        // While repainting is held the grid's count stands still; the answer still follows.
        const StringGrid::UpdateHold hold(g);
        g.setObject(3, 1, 0);
        EXPECT_FALSE(s.columnHasDrawingText(3));
    }
    EXPECT_FALSE(s.columnHasDrawingText(3));
    g.setColCount(9);
    g.setObject(8, 4, 1);
    EXPECT_TRUE(s.columnHasDrawingText(8));
    EXPECT_FALSE(s.columnHasDrawingText(9));
    EXPECT_FALSE(s.columnHasDrawingText(-1));
}

}  // namespace
}  // namespace quernel
