// The main grid's editing session: the grid the user edits, its snapshot grid and selection
// snapshot (what the whole-grid undo goes back to), the cell edit history, and what the grid's
// handlers remember between notifications (the cells of the last edit and click, the drag under
// way). It holds no toolkit: the main window owns one, forwards its grid handlers to it and
// shows what it returns; tests drive it directly.
//
// Everything that needs this state lives here. Rules that need only a grid (Enter movement,
// header clicks, spinners, clipboard text, paste tiling, find and replace, candidates) stay free
// functions in their own headers and take session.grid().
//
// How the window uses it, in the order a user meets it:
// - grid notifications: click() -> status panel 0, selectCell() -> panel 1, setEditText(),
//   getEditText(), keyPress() -> log lines and what else the window must do, mouseDown(),
//   mouseMove(), mouseUp();
// - commands that change many cells take a snapshot first: clearSelection(),
//   pasteClipboard(), replaceSelection(), convertSelection(); undoWholeGrid() goes back;
// - undoCellEdit() is the "UNDO" button's step back through the cell edit history;
// - columnHasDrawingText() answers the cell painting, cached until the grid changes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "common/text.h"
#include "grid/clipboard.h"
#include "grid/string_grid.h"
#include "grid/undo_cells.h"

namespace quernel {

// The window's options that typing depends on, read when the character is typed.
struct TypingOptions {
    bool enterRight = false;  // "Enter:[→]"; decides when both are set
    bool enterDown = false;   // "Enter:[↓]"
    bool capitals = false;    // "a -> A"
};

// What a typed character leaves to the window once the session has done its part (moved the
// current cell, undone the editor's last change).
struct KeyPressResult {
    enum class Request {
        None,
        RunUpdate,      // Ctrl+Enter: the write-back, when the update button is enabled
        ShowInputList,  // Ctrl+Space: the candidates popup
    };
    Request request = Request::None;
    std::vector<Text> logLines;  // to append, in this order, before the request runs
};

class GridSession {
  public:
    // A grid of the toolkit's default shape, an empty snapshot grid and history, no drag
    // (startCol, startRow = -1), every other remembered cell 0, both rectangles (0, 0, 0, 0).
    GridSession() = default;
    GridSession(const GridSession&) = delete;
    GridSession& operator=(const GridSession&) = delete;

    // ---- what it holds ------------------------------------------------------------------
    StringGrid& grid() { return grid_; }  // StringGrid1's cells
    const StringGrid& grid() const { return grid_; }
    // StringGrid2: a copy of the main grid that the user never sees.
    StringGrid& snapshotGrid() { return snapshot_; }
    const StringGrid& snapshotGrid() const { return snapshot_; }
    // The selection the whole-grid undo goes back to.
    const GridRect& selectionSnapshot() const { return selectionSnapshot_; }
    // The main grid's selection at the last edit notification.
    const GridRect& editSelection() const { return editSelection_; }
    // The cell edit history; every load of the cell editor adds to it.
    TUndoCells& undoCells() { return FUndoCells; }
    const TUndoCells& undoCells() const { return FUndoCells; }

    // The cell where a left-button drag began; -1 when no drag is under way.
    std::int32_t startCol() const { return startCol_; }
    std::int32_t startRow() const { return startRow_; }
    // The cell under the pointer at the last drag step that changed the selection.
    std::int32_t moveCol() const { return moveCol_; }
    std::int32_t moveRow() const { return moveRow_; }
    // The column of the last select notification.
    std::int32_t clickCol() const { return clickCol_; }
    // The cell of the last edit notification, and what it was at the last click notification.
    std::int32_t edtCol() const { return edtCol_; }
    std::int32_t edtRow() const { return edtRow_; }
    std::int32_t edtColOld() const { return edtColOld_; }
    std::int32_t edtRowOld() const { return edtRowOld_; }

    // ---- the main grid's notifications (the window's StringGrid1... handlers) ----------------
    // Click: brings the snapshot grid's copy of the cell typed in before the last click up to
    // date, remembers the cell typed in now, sets the selection snapshot to the edit selection
    // (outside the header) and returns status panel 0's text for the current cell.
    Text click();
    // Select: status panel 1's new text when col is not the column of the last select
    // notification (the note when it has no drawing text, else empty); nothing otherwise.
    std::optional<Text> selectCell(std::int32_t col);
    // Edit: remembers the cell and the selection.
    void setEditText(std::int32_t col, std::int32_t row);
    // Load: records the cell and its text in the cell edit history.
    void getEditText(std::int32_t col, std::int32_t row);
    // A typed character, with the keys held and the options as they are now: may change or
    // consume it (0), moves the current cell for Enter and Shift+Enter, undoes the editor's last
    // change for Esc, and says what else the window must do.
    KeyPressResult keyPress(char16_t& key, KeyModifiers held, const TypingOptions& options);
    // The left button pressed on (col, row): starts a drag there unless it is a header cell.
    void mouseDown(std::int32_t col, std::int32_t row);
    // The pointer over (col, row), -1 outside the cells: during a drag, selects from the start
    // cell to there (not into the header area) when that cell differs from the start and from
    // the last step's.
    void mouseMove(std::int32_t col, std::int32_t row);
    // Any button released: the drag ends.
    void mouseUp();

    // ---- commands ------------------------------------------------------------------------
    // The selection snapshot becomes the selection, then the grid is copied into the snapshot
    // grid.
    void takeSnapshot();
    // Snapshot, then every selected cell's text emptied; attached objects stay, so the next
    // update deletes those drawing texts.
    void clearSelection();
    // Snapshot, then the clipboard's text pasted over the selection (pasteText). A clipboard
    // without text pastes nothing; an error reading it leaves the snapshot taken and no cell
    // changed.
    // What fell on covered cells of merged areas is left out and returned.
    LeftOutTexts pasteClipboard(ClipboardPort& clipboard);
    // The snapshot grid copied back, the selection snapshot selected and the current cell moved
    // to its left column, then to the top row of the selection as it then stands (program
    // moves, so the grid raises its select and click notifications). Selection snapshots of a
    // larger table acquired before are pulled onto the nearest cells.
    void undoWholeGrid();
    // The replace command once the dialog said OK: the grid copied into the snapshot grid, the
    // selection snapshot set to the selection, then every occurrence replaced over the
    // selection (replaceInSelection). Returns how many cells' texts changed.
    std::int32_t replaceSelection(TextView search, TextView replacement, bool ignoreCase);
    // A width conversion: the grid copied into the snapshot grid (the selection snapshot stays
    // as it is), then every selected cell converted (convertSelection).
    void convertSelection(const std::function<Text(const Text&)>& convert);
    // A whole table read from elsewhere (a workbook), as one step the whole-grid undo takes back:
    // the selection snapshot set to the selection and the grid copied into the snapshot grid,
    // then every data cell (row and column from 1) that `rows` reach given its text; rows[0] and
    // each row's first cell are the header's and are not written. Returns the cells whose text
    // changed.
    // A merged cell takes the text of its top-left cell: the non-empty texts of its other cells
    // are left out and counted in leftOut.
    std::int32_t replaceDataCells(const std::vector<std::vector<Text>>& rows,
                                  LeftOutTexts* leftOut = nullptr);
    // What the "UNDO" button took back: the cell and the text it had when its editor opened.
    struct CellEditUndone {
        std::int32_t col = 0;
        std::int32_t row = 0;
        Text text;
    };
    // The "UNDO" button: the newest entry of the cell edit history back into its cell, which
    // becomes current. Nothing when the history has no entry for the grid.
    std::optional<CellEditUndone> undoCellEdit();
    // Whether the whole-grid undo would change any cell's text (or the grid's shape): whether
    // there is something for it to take back.
    bool wholeGridUndoChangesCells() const;

    // columnHasDrawingText of the main grid for painting: asked for every cell painted, the
    // answer is kept per column until the grid next changes.
    bool columnHasDrawingText(std::int32_t col);

  private:
    void syncSnapshotCell(std::int32_t col, std::int32_t row);

    // Declared before the history, whose entries name the grid, so that it goes after it.
    StringGrid grid_;
    StringGrid snapshot_;
    GridRect selectionSnapshot_;
    GridRect editSelection_;
    TUndoCells FUndoCells;
    std::int32_t startCol_ = -1, startRow_ = -1;
    std::int32_t moveCol_ = 0, moveRow_ = 0, clickCol_ = 0;
    std::int32_t edtCol_ = 0, edtRow_ = 0, edtColOld_ = 0, edtRowOld_ = 0;
    // The painting cache: the grid's repaint count it is valid for, and per column -1 (not
    // known yet), 0 or 1.
    std::uint64_t drawingTextGeneration_ = 0;
    std::vector<signed char> drawingTextColumns_;
};

}  // namespace quernel
