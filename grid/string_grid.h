// The string grid: a toolkit-free model of a spreadsheet-like grid with fixed (header) rows and
// columns that are ordinary cells, a current cell and an anchor, an in-place cell editor and the
// notifications that the window handlers rely on, raised in a fixed order.
//
// Qt's item views have neither header cells that are real cells nor this order of
// notifications, so the grid is ours; grid/qt/ paints it and feeds it input.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

#include "common/text.h"
#include "grid/chunked_list.h"
#include "grid/merged_areas.h"

namespace quernel {

// Raised when a cell outside the grid is made current or addressed.
class GridIndexError : public std::out_of_range {
  public:
    GridIndexError() : std::out_of_range("Grid index out of range") {}
};

// Keys the grid's keyboard navigation understands (Windows virtual-key values, so that the key
// release handler can compare with 'C', 'X', ... and VK_DELETE as the window code does).
enum GridKey : int {
    KeyTab = 0x09,
    KeyReturn = 0x0D,
    KeyEscape = 0x1B,
    KeyPageUp = 0x21,
    KeyPageDown = 0x22,
    KeyEnd = 0x23,
    KeyHome = 0x24,
    KeyLeft = 0x25,
    KeyUp = 0x26,
    KeyRight = 0x27,
    KeyDown = 0x28,
    KeyDelete = 0x2E,
    KeyF2 = 0x71,
};

struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// Which border the pointer is on in the header area, for resizing by dragging.
struct GridSizingHit {
    enum Kind { None, Column, Row };
    Kind kind = None;
    std::int32_t index = -1;  // the column (row) whose right (bottom) border it is
    friend bool operator==(const GridSizingHit&, const GridSizingHit&) = default;
};

// Texts that a paste or a file gave to covered cells of merged areas, which were left out: how
// many non-empty ones, and the first one's cell.
struct LeftOutTexts {
    std::int64_t count = 0;
    std::int32_t col = -1, row = -1;
    void add(std::int32_t c, std::int32_t r) {
        if (count++ == 0) col = c, row = r;
    }
};
// The log line that tells the user so; empty when nothing was left out.
Text leftOutLine(const LeftOutTexts& leftOut);

class StringGrid {
  public:
    // One pixel of grid line follows every cell, header cells included.
    static constexpr std::int32_t GridLineWidth = 1;
    // Widths and heights are kept in 0..MaxCellSize so that pixel sums never overflow.
    static constexpr std::int32_t MaxCellSize = 32767;
    // A shape with more cells is refused (std::length_error, grid unchanged) rather than
    // exhausting memory on a damaged drawing.
    static constexpr std::int64_t MaxCells = std::int64_t{1} << 24;
    // How close (pixels) the pointer must be to a header border to start a resize.
    static constexpr std::int32_t SizingMargin = 2;

    StringGrid();  // 5 x 5, one fixed row and one fixed column, all empty, current cell (1, 1)

    // ---- shape -------------------------------------------------------------------------
    std::int32_t colCount() const { return cols_; }
    std::int32_t rowCount() const { return rows_; }
    // Cells that stay in both shapes keep their text and object. Values below 1 count as 1; a
    // fixed count that no longer fits is lowered to count - 1. The current cell and the anchor
    // are pulled into the grid without notification. An open cell editor whose cell is gone
    // is dropped without notification (its text already is in the cell). Above MaxCells:
    // std::length_error.
    void setColCount(std::int32_t n);
    void setRowCount(std::int32_t n);
    std::int32_t fixedCols() const { return fixedCols_; }
    std::int32_t fixedRows() const { return fixedRows_; }
    // Must be 0 or more and below the column (row) count, else std::invalid_argument. A new
    // value makes the first non-fixed cell current, collapses the selection onto it, scrolls
    // to the top left and drops an open cell editor; no notification is raised. The present
    // value changes nothing.
    void setFixedCols(std::int32_t n);
    void setFixedRows(std::int32_t n);

    // ---- cells ---------------------------------------------------------------------------
    // Out of range: GridIndexError.
    const Text& cell(std::int32_t col, std::int32_t row) const;
    // Sets the text only (never the object). When the cell editor is open on that cell it loads
    // the new text, raising the load notification again.
    void setCell(std::int32_t col, std::int32_t row, Text text);
    std::int64_t object(std::int32_t col, std::int32_t row) const;
    void setObject(std::int32_t col, std::int32_t row, std::int64_t value);
    // Every cell's text and object emptied at once, as setCell and setObject on each would (the
    // open editor loads its cell's empty text), at the cost of the grid's size, not of its calls.
    void clearAllCells();

    // ---- merged cells ----------------------------------------------------------------------
    // Rectangles of cells shown and edited as one, as a spreadsheet's merged cells: the area's
    // top-left cell holds its text and object, its other cells are covered. A click, an arrow
    // key or the editor that reaches a covered cell goes to the top-left one instead (unless that
    // one is fixed), and Tab steps over covered cells; program moves (setCol, setRow,
    // setSelection) and the cells' texts are not redirected. A grid without areas behaves as it
    // always has. Each area lies in the grid and spans two cells at least, and no two overlap;
    // else std::invalid_argument and the areas stay as they were. A new shape drops them all.
    void setMergedAreas(std::vector<GridRect> areas);
    const std::vector<GridRect>& mergedAreas() const { return merged_.areas(); }
    // The merged area that holds the cell; the cell alone when none does (also outside the grid).
    GridRect areaOf(std::int32_t col, std::int32_t row) const;
    // A cell of a merged area other than its top-left one.
    bool covered(std::int32_t col, std::int32_t row) const;

    // ---- sizes (pixels) ----------------------------------------------------------------
    std::int32_t defaultColWidth() const { return defaultColWidth_; }
    std::int32_t defaultRowHeight() const { return defaultRowHeight_; }
    // Sizes outside 0..MaxCellSize are clamped into it.
    void setDefaultColWidth(std::int32_t w);   // resets every column to w
    void setDefaultRowHeight(std::int32_t h);  // resets every row to h
    std::int32_t colWidth(std::int32_t col) const;
    void setColWidth(std::int32_t col, std::int32_t w);
    std::int32_t rowHeight(std::int32_t row) const;
    void setRowHeight(std::int32_t row, std::int32_t h);

    // ---- current cell, anchor, selection -----------------------------------------------
    std::int32_t col() const { return curCol_; }
    std::int32_t row() const { return curRow_; }
    // A program move: does nothing when the value is unchanged; otherwise, in this order:
    // select notification, the new cell becomes current, the cell editor closes (its edit
    // notification sees the old anchor), the anchor moves onto the current cell, the current
    // cell is scrolled into view, click notification. Outside the grid: GridIndexError.
    void setCol(std::int32_t c);
    void setRow(std::int32_t r);
    std::int32_t anchorCol() const { return anchorCol_; }
    std::int32_t anchorRow() const { return anchorRow_; }
    GridRect selection() const;  // normalised
    // Anchor at (Left, Top), current cell at (Right, Bottom); no scrolling, no notification.
    // Outside the grid: GridIndexError.
    void setSelection(const GridRect& rect);

    // ---- scrolling ---------------------------------------------------------------------
    // First visible scrollable column and row.
    std::int32_t leftCol() const { return leftCol_; }
    std::int32_t topRow() const { return topRow_; }
    // Clamped into fixed count .. maxLeftCol() (maxTopRow()).
    void setLeftCol(std::int32_t c);
    void setTopRow(std::int32_t r);
    // The size of the area the view shows, in pixels; used to scroll the current cell into view.
    // While either is 0 (no view) nothing scrolls by itself, as a grid without a window.
    void setClientSize(std::int32_t width, std::int32_t height);
    std::int32_t clientWidth() const { return clientWidth_; }
    std::int32_t clientHeight() const { return clientHeight_; }
    // The largest leftCol (topRow) that still fills the view: the last column (row) is then
    // the last one fully visible. Without a view the last column (row).
    std::int32_t maxLeftCol() const;
    std::int32_t maxTopRow() const;
    // Scrollable columns (rows) fully visible from leftCol (topRow); at least 1.
    std::int32_t visibleColCount() const;
    std::int32_t visibleRowCount() const;

    // ---- geometry in client pixels (what the view paints and hit-tests) ---------------------
    // Left (top) edge of a column (row); -1 when it is scrolled out of view, or out of range.
    // A shown column beyond the client area still gets its position.
    std::int32_t colLeft(std::int32_t col) const;
    std::int32_t rowTop(std::int32_t row) const;
    // Fixed columns' (rows') width (height) with their grid lines.
    std::int32_t fixedWidth() const;
    std::int32_t fixedHeight() const;
    // The column (row) under an x (y); a cell's own trailing grid line belongs to it; -1 beyond
    // the last cell or at a negative coordinate.
    std::int32_t colAt(std::int32_t x) const;
    std::int32_t rowAt(std::int32_t y) const;
    // A column border within SizingMargin of x while y lies in the fixed rows, else a row border
    // near y while x lies in the fixed columns.
    GridSizingHit sizingAt(std::int32_t x, std::int32_t y) const;

    // ---- cell editor ---------------------------------------------------------------------
    bool editorOpen() const { return editorOpen_; }
    bool editorCreated() const { return editorCreated_; }
    // The cell the open editor belongs to; -1 while it is closed.
    std::int32_t editorCol() const { return editorCol_; }
    std::int32_t editorRow() const { return editorRow_; }
    const Text& editorText() const { return editorText_; }
    // Opens the editor on the current cell (not on a fixed cell): loads the cell's text, which
    // raises the load notification. Does nothing when it is open already.
    void openEditor();
    // Closes it: the editor's text is written into its cell and the edit notification raised.
    void closeEditor();
    // A change typed in the editor: written into the cell at once, then the edit notification.
    void editorChanged(Text text);
    // The editor's own one-step undo (undo twice gives the change back, as an edit control
    // does): it swaps the editor's text with the text before the latest run of changes (the
    // text at load, until an undo starts a new run). False when no editor has ever been
    // created; the reverted text reaches the cell like any change (while the editor is closed
    // it stays in the editor).
    bool editorUndo();

    // ---- input from the view -------------------------------------------------------------
    // A character typed in the grid or its editor. The key-press notification runs first and
    // may change it or consume it (set it to 0). Returns what is left for the open editor to
    // process as an edit control would (0 when nothing). Enter toggles the editor; another
    // printable character with the editor closed opens it on the current cell with that
    // character as its whole text; with the editor open, Tab and Esc go no further and Ctrl+Z
    // (U+001A) is the editor's undo.
    char16_t keyPress(char16_t ch);
    // A navigation key pressed (arrows, Tab, Home, End, PageUp, PageDown, F2). Moves as a
    // program move would, never into the fixed area; with Shift held (all but Tab) the anchor
    // stays and the selection grows. Tab walks row by row and wraps; Shift+Tab walks back.
    // Ctrl+Home and Ctrl+End go to the first and the last cell. Returns true when the key was
    // one of these.
    bool keyDown(int key, KeyModifiers mods);
    // A key released: passes it to the key-release notification.
    void keyUp(int key, KeyModifiers mods);
    // The left button pressed on a non-fixed cell: the editor closes, then the cell becomes
    // current with the anchor on it (a program move without its own click) or, when it already
    // was current, the editor opens; then one click notification. Fixed cells: nothing here.
    void leftPressOnCell(std::int32_t col, std::int32_t row);
    // A click on a fixed cell: raises the fixed-cell click notification (a non-fixed cell:
    // nothing). Out of range: GridIndexError.
    void fixedCellClicked(std::int32_t col, std::int32_t row);

    // ---- batching and repaint ------------------------------------------------------------
    void beginUpdate();
    void endUpdate();  // the last one repaints once; an unmatched one does nothing
    // Holds the grid's repainting for its lifetime: the grid repaints once when the outermost
    // hold ends, also when the work in between throws.
    class UpdateHold {
      public:
        explicit UpdateHold(StringGrid& grid) : grid_(grid) { grid_.beginUpdate(); }
        ~UpdateHold() { grid_.endUpdate(); }
        UpdateHold(const UpdateHold&) = delete;
        UpdateHold& operator=(const UpdateHold&) = delete;

      private:
        StringGrid& grid_;
    };
    bool updating() const { return updateDepth_ > 0; }
    // Count of repaint requests raised so far (each change outside an update, each final
    // endUpdate); lets tests see that a build repaints once.
    std::uint64_t repaintCount() const { return repaints_; }
    void invalidate();  // a repaint request (held back during an update)

    // ---- notifications -------------------------------------------------------------------
    std::function<void(std::int32_t col, std::int32_t row)> onSelectCell;
    std::function<void()> onClick;
    std::function<void(std::int32_t col, std::int32_t row, const Text& text)> onSetEditText;
    std::function<void(std::int32_t col, std::int32_t row)> onGetEditText;
    std::function<void(std::int32_t col, std::int32_t row)> onFixedCellClick;
    std::function<void(char16_t& ch)> onKeyPress;
    std::function<void(int key, KeyModifiers mods)> onKeyUp;
    // For the view: something changed that must be painted (also every change of the editor's
    // state or text, so that the view can follow it).
    std::function<void()> onRepaint;
    // For what follows the cells instead of reading the whole grid after every repaint (a count
    // of pending cells, row heights; see grid_changes.h): cell (col, row) now holds another text
    // or object; (-1, -1) when any cell may (a new shape, every cell emptied). Raised as soon as
    // the cell holds it, before what else the change raises. Setting what a cell holds already
    // raises nothing.
    std::function<void(std::int32_t col, std::int32_t row)> onCellChanged;
    // Row `row` now has another height; -1 when any row may have.
    std::function<void(std::int32_t row)> onRowHeightChanged;

  private:
    std::size_t index(std::int32_t c, std::int32_t r) const;
    void checkCell(std::int32_t c, std::int32_t r) const;
    void moveCurrent(std::int32_t c, std::int32_t r, bool moveAnchor, bool show);
    void scrollIntoView(std::int32_t c, std::int32_t r);
    void clampPositions();
    void loadEditor();
    void dropEditor();
    void resize(std::int32_t cols, std::int32_t rows);
    void writeEditorText(Text text);
    std::int32_t lastFullVisibleCol() const;
    std::int32_t lastFullVisibleRow() const;
    // Where user input that reaches (c, r) goes: the top-left cell of its area, unless that one
    // is fixed; the cell itself otherwise.
    void redirectToArea(std::int32_t& c, std::int32_t& r) const;

    struct CellEntry {
        Text text;
        std::int64_t object = 0;
    };
    CellEntry& entry(std::size_t i);
    void storeText(std::int32_t c, std::int32_t r, Text text);
    void cellsChanged(std::int32_t c, std::int32_t r);
    void compactEntries();

    std::int32_t cols_ = 5, rows_ = 5, fixedCols_ = 1, fixedRows_ = 1;
    // Each cell is the number of its entry, 0 while it holds no text and no object (entry 0
    // stays so): a large grid that is mostly empty costs four bytes a cell. An entry keeps its
    // place until the shape changes, so a text found in a cell stays where it was found.
    std::vector<std::uint32_t> cells_;
    ChunkedList<CellEntry> entries_;
    std::int32_t defaultColWidth_ = 40, defaultRowHeight_ = 20;
    std::vector<std::int32_t> colWidths_, rowHeights_;
    std::int32_t curCol_ = 1, curRow_ = 1, anchorCol_ = 1, anchorRow_ = 1;
    std::int32_t leftCol_ = 1, topRow_ = 1;
    std::int32_t clientWidth_ = 0, clientHeight_ = 0;
    bool editorOpen_ = false, editorCreated_ = false, editorHasUndo_ = false;
    std::int32_t editorCol_ = -1, editorRow_ = -1;
    Text editorText_, editorUndoText_;
    int updateDepth_ = 0;
    std::uint64_t repaints_ = 0;
    MergedAreaIndex merged_;
};

// Rows holding a cell of several lines grow to show them all: lineHeight pixels a line and 4 of
// margin. Rows of single lines, and rows tall enough already, keep their height.
void growRowsToLines(StringGrid& grid, std::int32_t lineHeight);
// The same for these rows only; rows outside the grid are passed over.
void growRowsToLines(StringGrid& grid, const std::vector<std::int32_t>& rows,
                     std::int32_t lineHeight);

}  // namespace quernel
