/*
 * Holds a grid of text cells with its sizes, selection, scroll position and one in-place editor,
 * and turns keys and presses into changes of these. Each cell is an index into a list of entries,
 * and unused cells share entry 0. Input ends in moveCurrent or the editor methods, and the editor
 * writes back through storeText, which tells the cell listener. Pixel questions go to an Axis
 * built on the spot for columns or rows. Scroll limits derive from counts, sizes and the client
 * area, so clampPositions has to follow a change of these. Changes end in invalidate, which
 * repaints at once unless an update is open.
 */
#include "grid/string_grid.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace quernel {

namespace {

constexpr std::int32_t kLine = StringGrid::GridLineWidth;

// Zero is a valid size: a column or row can be closed completely and still keep its place.
std::int32_t clampSize(std::int32_t v) {
    return std::clamp<std::int32_t>(v, 0, StringGrid::MaxCellSize);
}

// Extents are summed in 64 bits, since many large cells can pass the 32-bit range; a sum beyond it
// stops at the largest value instead of wrapping to a negative position.
std::int32_t toPixel(std::int64_t v) {
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(v, std::numeric_limits<std::int32_t>::max()));
}

// One axis of the grid as the view sees it: fixed cells first, then the scrollable ones from
// `first` on. Columns and rows share this arithmetic.
struct Axis {
    // A reference, so an Axis has to be used up before the vector is resized or goes away; the
    // methods below build one for a single question.
    const std::vector<std::int32_t>& sizes;
    std::int32_t fixed;
    std::int32_t first;
    std::int32_t client;

    std::int32_t count() const { return static_cast<std::int32_t>(sizes.size()); }

    // The trailing line of the last fixed cell is included, so this is also where the first
    // scrollable cell begins.
    std::int64_t fixedExtent() const {
        std::int64_t e = 0;
        for (std::int32_t i = 0; i < fixed; ++i)
            e += sizes[i] + kLine;
        return e;
    }

    // Fully visible scrollable cells from `from`, at least 1 (a cell wider than the view still
    // counts as shown when it is the first).
    std::int32_t fullVisibleFrom(std::int32_t from) const {
        // Without a view there is nothing to measure; 1 keeps paging and the last-visible
        // arithmetic from stepping by zero.
        if (client <= 0) return 1;
        std::int64_t pos = fixedExtent();
        std::int32_t n = 0;
        // Only the cell itself has to fit, not the line after it.
        for (std::int32_t i = from; i < count() && pos + sizes[i] <= client; ++i) {
            pos += sizes[i] + kLine;
            ++n;
        }
        return std::max(n, 1);
    }

    // The furthest useful scroll position: walks back from the last cell while one more still fits
    // beside it. With five cells of 50, one of them fixed, lines of 1 and a client of 160, 109
    // pixels remain; cells 4 and 3 take 101 and a third would need 152, so the result is 3. The
    // result is at least fixed, which the clamps in the grid rely on as their upper bound.
    std::int32_t maxFirst() const {
        const std::int32_t last = count() - 1;
        // With no client area the limit is the last cell, so a grid that is not laid out yet keeps
        // its scroll position when clamped.
        if (client <= 0) return std::max(last, fixed);
        const std::int64_t avail = client - fixedExtent();
        std::int32_t i = last;
        std::int64_t used = sizes[last];
        while (i - 1 >= fixed && used + kLine + sizes[i - 1] <= avail) {
            used += kLine + sizes[i - 1];
            --i;
        }
        return std::max(i, fixed);
    }

    // Gives -1 both for an index outside the axis and for a cell scrolled away before first. A
    // cell after the view still gets its position, which may lie beyond client.
    std::int32_t position(std::int32_t idx) const {
        if (idx < 0 || idx >= count()) return -1;
        std::int64_t pos = 0;
        if (idx < fixed) {
            for (std::int32_t i = 0; i < idx; ++i)
                pos += sizes[i] + kLine;
            return toPixel(pos);
        }
        if (idx < first) return -1;
        pos = fixedExtent();
        for (std::int32_t i = first; i < idx; ++i)
            pos += sizes[i] + kLine;
        return toPixel(pos);
    }

    // A grid line belongs to the cell before it: with sizes 20 and 30 and lines of 1, coordinate
    // 20 is cell 0 and 21 is cell 1. Past the last cell the answer is -1.
    std::int32_t at(std::int32_t coord) const {
        if (coord < 0) return -1;
        std::int64_t pos = 0;
        for (std::int32_t i = 0; i < fixed; ++i) {
            pos += sizes[i] + kLine;
            if (coord < pos) return i;
        }
        for (std::int32_t i = first; i < count() && pos <= coord; ++i) {
            pos += sizes[i] + kLine;
            if (coord < pos) return i;
        }
        return -1;
    }

    // The last shown cell whose trailing line lies within the margin of coord; the last one, so
    // that a cell dragged down to nothing can be pulled open again.
    std::int32_t borderAt(std::int32_t coord) const {
        const std::int32_t m = StringGrid::SizingMargin;
        std::int32_t found = -1;
        std::int64_t pos = 0;
        auto probe = [&](std::int32_t i) {
            const std::int64_t line = pos + sizes[i];
            // Later hits overwrite earlier ones. A cell of size 0 has its line right after the
            // previous cell's, so both are within the margin and the closed cell wins.
            if (coord >= line - m && coord <= line + m) found = i;
            pos = line + kLine;
        };
        for (std::int32_t i = 0; i < fixed; ++i)
            probe(i);
        // Runs on until a cell starts more than the margin after coord, because a border slightly
        // ahead of the pointer counts too.
        for (std::int32_t i = first; i < count() && pos <= std::int64_t{coord} + m; ++i)
            probe(i);
        return found;
    }
};

}  // namespace

// Every cell starts at index 0, the one shared entry with neither text nor object, so an empty
// grid costs only its index table.
StringGrid::StringGrid()
    : cells_(static_cast<std::size_t>(cols_) * rows_, 0),
      entries_(1),
      colWidths_(cols_, defaultColWidth_),
      rowHeights_(rows_, defaultRowHeight_) {}

// ---- shape ----------------------------------------------------------------------------------

void StringGrid::resize(std::int32_t cols, std::int32_t rows) {
    // At least one column and one row remain, because Axis reads the size of the last cell without
    // asking whether there is one.
    cols = std::max(cols, 1);
    rows = std::max(rows, 1);
    if (cols == cols_ && rows == rows_) return;
    // Multiplied in 64 bits and checked before any member changes, so a refused size leaves the
    // grid as it was.
    if (std::int64_t{cols} * rows > MaxCells) throw std::length_error("Grid too large");

    const std::size_t total = static_cast<std::size_t>(cols) * rows;
    std::vector<std::uint32_t> cells(total, 0);
    const std::int32_t keepCols = std::min(cols, cols_);
    const std::int32_t keepRows = std::min(rows, rows_);
    // Counts the kept cells that own an entry. With 100 of them the list is compacted once it
    // holds more than 1224 entries, so small cuts don't pay for a rebuild.
    std::size_t live = 0;
    for (std::int32_t r = 0; r < keepRows; ++r) {
        const auto from = cells_.begin() + static_cast<std::ptrdiff_t>(index(0, r));
        // The old and new tables have different row lengths, so each row is copied to its own new
        // start. index still uses the old cols_ here, which is why cols_ changes only after the
        // loop.
        const auto to = cells.begin() + static_cast<std::ptrdiff_t>(r) * cols;
        std::copy(from, from + keepCols, to);
        live += static_cast<std::size_t>(keepCols - std::count(to, to + keepCols, 0u));
    }
    cells_ = std::move(cells);
    // The entries of the cells cut off go once they would be most of them.
    if (entries_.size() > 2 * live + 1024) compactEntries();
    const bool newRows = rows != rows_;
    cols_ = cols;
    rows_ = rows;
    colWidths_.resize(cols_, defaultColWidth_);
    rowHeights_.resize(rows_, defaultRowHeight_);
    // Merged areas don't survive a change of shape; a caller that wants them sets them again
    // afterwards, as copyGrid does.
    merged_.clear();
    // The pair -1, -1 tells the listener that any cell may have changed.
    cellsChanged(-1, -1);
    if (newRows && onRowHeightChanged) onRowHeightChanged(-1);
    // At least one scrollable column has to remain: cutting the grid to one column leaves no fixed
    // ones.
    if (fixedCols_ >= cols_) fixedCols_ = cols_ - 1;
    if (fixedRows_ >= rows_) fixedRows_ = rows_ - 1;
    // Dropped rather than closed, because closeEditor would store into a cell that is no longer in
    // the table.
    if (editorOpen_ && (editorCol_ >= cols_ || editorRow_ >= rows_)) dropEditor();
    // Comes after the fixed counts are cut, since they are the lower bounds of the scroll
    // positions.
    clampPositions();
    invalidate();
}

void StringGrid::setColCount(std::int32_t n) {
    resize(n, rows_);
}

void StringGrid::setRowCount(std::int32_t n) {
    resize(cols_, n);
}

void StringGrid::setFixedCols(std::int32_t n) {
    // One column has to stay scrollable, so n equal to the column count is refused as well.
    if (n < 0 || n >= cols_) throw std::invalid_argument("Fixed column count too big");
    if (n == fixedCols_) return;
    fixedCols_ = n;
    dropEditor();
    // The current cell, the anchor and the scroll position all return to the first data cell, on
    // both axes, so none of them is left inside the new header. This happens only when the count
    // really changes.
    curCol_ = anchorCol_ = leftCol_ = fixedCols_;
    curRow_ = anchorRow_ = topRow_ = fixedRows_;
    invalidate();
}

void StringGrid::setFixedRows(std::int32_t n) {
    if (n < 0 || n >= rows_) throw std::invalid_argument("Fixed row count too big");
    if (n == fixedRows_) return;
    fixedRows_ = n;
    dropEditor();
    curCol_ = anchorCol_ = leftCol_ = fixedCols_;
    curRow_ = anchorRow_ = topRow_ = fixedRows_;
    invalidate();
}

// The current cell and the anchor may lie in the header, so they are held only to the grid; the
// scroll positions have to stay between the fixed count and the last useful position.
void StringGrid::clampPositions() {
    curCol_ = std::clamp(curCol_, 0, cols_ - 1);
    curRow_ = std::clamp(curRow_, 0, rows_ - 1);
    anchorCol_ = std::clamp(anchorCol_, 0, cols_ - 1);
    anchorRow_ = std::clamp(anchorRow_, 0, rows_ - 1);
    leftCol_ = std::clamp(leftCol_, fixedCols_, maxLeftCol());
    topRow_ = std::clamp(topRow_, fixedRows_, maxTopRow());
}

// ---- cells ----------------------------------------------------------------------------------

std::size_t StringGrid::index(std::int32_t c, std::int32_t r) const {
    // Row by row, widened before the multiplication so that the product is not formed in 32 bits.
    return static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_) +
           static_cast<std::size_t>(c);
}

void StringGrid::checkCell(std::int32_t c, std::int32_t r) const {
    if (c < 0 || r < 0 || c >= cols_ || r >= rows_) throw GridIndexError();
}

// An unused cell reads the shared empty entry. The result is a reference into the storage, so a
// caller that needs the old text after writing the cell takes a copy first.
const Text& StringGrid::cell(std::int32_t col, std::int32_t row) const {
    checkCell(col, row);
    return entries_[cells_[index(col, row)]].text;
}

void StringGrid::setCell(std::int32_t col, std::int32_t row, Text text) {
    checkCell(col, row);
    storeText(col, row, std::move(text));
    // An open editor would otherwise keep the old text and write it back over the new one on
    // closing.
    if (editorOpen_ && col == editorCol_ && row == editorRow_) loadEditor();
    invalidate();
}

std::int64_t StringGrid::object(std::int32_t col, std::int32_t row) const {
    checkCell(col, row);
    return entries_[cells_[index(col, row)]].object;
}

void StringGrid::setObject(std::int32_t col, std::int32_t row, std::int64_t value) {
    checkCell(col, row);
    const std::size_t i = index(col, row);
    // Compared first, so setting 0 on an unused cell does not create an entry for it.
    if (entries_[cells_[i]].object != value) {
        entry(i).object = value;
        cellsChanged(col, row);
    }
    invalidate();
}

void StringGrid::clearAllCells() {
    // All indexes go back to 0 before the list is emptied, and entry 0 is put back at once,
    // because every cell now reads it. Shape, sizes and merged areas stay.
    std::fill(cells_.begin(), cells_.end(), 0u);
    entries_.clear();
    entries_.emplace_back();  // entry 0: no text, no object
    cellsChanged(-1, -1);
    if (editorOpen_) loadEditor();
    invalidate();
}

// ---- merged cells ---------------------------------------------------------------------------

Text leftOutLine(const LeftOutTexts& leftOut) {
    // An empty result means there is nothing to report. Otherwise the line gives the count and the
    // row and column of the first text left out.
    if (leftOut.count == 0) return Text();
    return u"結合セルの左上以外に当たる文字 " + decText(leftOut.count) +
           u" 件は入れませんでした (最初は Row= " + decText(leftOut.row) + u", Col= " +
           decText(leftOut.col) + u").";
}

void StringGrid::setMergedAreas(std::vector<GridRect> areas) {
    if (areas.empty() && merged_.empty()) return;
    merged_.assign(std::move(areas), cols_, rows_);
    // The new areas may cover the cell being edited, and a covered cell is not one the editor
    // opens on.
    if (editorOpen_ && covered(editorCol_, editorRow_)) dropEditor();
    invalidate();
}

GridRect StringGrid::areaOf(std::int32_t col, std::int32_t row) const {
    return merged_.areaOf(col, row);
}

// True for a cell of a merged area other than its top-left one. This counts on areaOf giving a
// cell outside any merged area as an area of its own.
bool StringGrid::covered(std::int32_t col, std::int32_t row) const {
    if (merged_.empty()) return false;
    const GridRect a = merged_.areaOf(col, row);
    return col != a.Left || row != a.Top;
}

void StringGrid::redirectToArea(std::int32_t& c, std::int32_t& r) const {
    const GridRect a = areaOf(c, r);
    // An area that begins in the header is not followed, or the current cell and the editor would
    // land on a fixed cell.
    if (a.Left < fixedCols_ || a.Top < fixedRows_) return;
    c = a.Left;
    r = a.Top;
}

// ---- cell storage ---------------------------------------------------------------------------

StringGrid::CellEntry& StringGrid::entry(std::size_t i) {
    // Entry 0 is shared by all unused cells and must never be written, so the first write gives
    // the cell an entry of its own. The index is taken before the append, when the size is the new
    // entry's position.
    if (cells_[i] == 0) {
        cells_[i] = static_cast<std::uint32_t>(entries_.size());
        entries_.emplace_back();
    }
    return entries_[cells_[i]];
}

void StringGrid::storeText(std::int32_t c, std::int32_t r, Text text) {
    const std::size_t i = index(c, r);
    // Only a listener needs to know whether the text is another; without one nothing compares.
    if (onCellChanged && entries_[cells_[i]].text == text) return;
    // Empty text in an unused cell needs no entry. A cell that has one keeps it even when its text
    // becomes empty, because the entry may still hold an object.
    if (cells_[i] != 0 || !text.empty()) entry(i).text = std::move(text);
    cellsChanged(c, r);
}

void StringGrid::cellsChanged(std::int32_t c, std::int32_t r) {
    if (onCellChanged) onCellChanged(c, r);
}

void StringGrid::compactEntries() {
    // Slot 0 is again the shared empty entry, and the others follow in cell order: indexes 0, 5, 3
    // become 0, 1, 2. Moving is possible because no two cells share an entry other than 0.
    ChunkedList<CellEntry> kept(1);
    for (std::uint32_t& c : cells_) {
        if (c == 0) continue;
        kept.push_back(std::move(entries_[c]));
        c = static_cast<std::uint32_t>(kept.size() - 1);
    }
    entries_ = std::move(kept);
}

// ---- sizes ----------------------------------------------------------------------------------

void StringGrid::setDefaultColWidth(std::int32_t w) {
    defaultColWidth_ = clampSize(w);
    // Overwrites widths set for single columns too, not only those still at the old default.
    std::fill(colWidths_.begin(), colWidths_.end(), defaultColWidth_);
    clampPositions();
    invalidate();
}

void StringGrid::setDefaultRowHeight(std::int32_t h) {
    defaultRowHeight_ = clampSize(h);
    std::fill(rowHeights_.begin(), rowHeights_.end(), defaultRowHeight_);
    // -1 stands for all rows.
    if (onRowHeightChanged) onRowHeightChanged(-1);
    clampPositions();
    invalidate();
}

std::int32_t StringGrid::colWidth(std::int32_t col) const {
    if (col < 0 || col >= cols_) throw GridIndexError();
    return colWidths_[col];
}

void StringGrid::setColWidth(std::int32_t col, std::int32_t w) {
    if (col < 0 || col >= cols_) throw GridIndexError();
    colWidths_[col] = clampSize(w);
    // Other widths change how many columns fit, and with that the furthest scroll position.
    clampPositions();
    invalidate();
}

std::int32_t StringGrid::rowHeight(std::int32_t row) const {
    if (row < 0 || row >= rows_) throw GridIndexError();
    return rowHeights_[row];
}

void StringGrid::setRowHeight(std::int32_t row, std::int32_t h) {
    if (row < 0 || row >= rows_) throw GridIndexError();
    const std::int32_t height = clampSize(h);
    // The listener hears only of real changes, judged after clamping, while the repaint below
    // happens either way.
    if (height != rowHeights_[row]) {
        rowHeights_[row] = height;
        if (onRowHeightChanged) onRowHeightChanged(row);
    }
    clampPositions();
    invalidate();
}

// ---- current cell, anchor, selection --------------------------------------------------------

GridRect StringGrid::selection() const {
    // Puts the corners in order whichever way the selection was drawn: anchor column 5, row 2 and
    // current column 3, row 4 give Left 3, Top 2, Right 5, Bottom 4.
    return GridRect{std::min(anchorCol_, curCol_), std::min(anchorRow_, curRow_),
                    std::max(anchorCol_, curCol_), std::max(anchorRow_, curRow_)};
}

void StringGrid::setSelection(const GridRect& rect) {
    // Both corners are checked before anything is assigned. The bottom-right corner becomes the
    // current cell; there is no scrolling, no select or click notification, and an open editor
    // stays where it is.
    checkCell(rect.Left, rect.Top);
    checkCell(rect.Right, rect.Bottom);
    anchorCol_ = rect.Left;
    anchorRow_ = rect.Top;
    curCol_ = rect.Right;
    curRow_ = rect.Bottom;
    invalidate();
}

void StringGrid::setCol(std::int32_t c) {
    if (c < 0 || c >= cols_) throw GridIndexError();
    if (c == curCol_) return;
    moveCurrent(c, curRow_, true, true);
    if (onClick) onClick();
}

void StringGrid::setRow(std::int32_t r) {
    if (r < 0 || r >= rows_) throw GridIndexError();
    if (r == curRow_) return;
    moveCurrent(curCol_, r, true, true);
    if (onClick) onClick();
}

// The order matters to the window's handlers: the edit notification raised by closing the
// editor must still see the old anchor, so the selection it records spans the old anchor to
// the new current cell.
void StringGrid::moveCurrent(std::int32_t c, std::int32_t r, bool moveAnchor, bool show) {
    checkCell(c, r);
    // Moving to the current cell does nothing at all: the editor stays open and the anchor stays
    // put, even when moveAnchor is set.
    if (c == curCol_ && r == curRow_) return;
    // Raised before the fields change, so a handler still reads the old current cell and gets the
    // new one as arguments.
    if (onSelectCell) onSelectCell(c, r);
    curCol_ = c;
    curRow_ = r;
    closeEditor();
    if (moveAnchor) {
        anchorCol_ = curCol_;
        anchorRow_ = curRow_;
    }
    if (show) scrollIntoView(curCol_, curRow_);
    invalidate();
}

// ---- scrolling ------------------------------------------------------------------------------

void StringGrid::setLeftCol(std::int32_t c) {
    // The upper bound is the position at which the last column just fits, so scrolling further
    // leaves no empty space that an earlier column could fill.
    const std::int32_t v = std::clamp(c, fixedCols_, maxLeftCol());
    if (v == leftCol_) return;
    leftCol_ = v;
    invalidate();
}

void StringGrid::setTopRow(std::int32_t r) {
    const std::int32_t v = std::clamp(r, fixedRows_, maxTopRow());
    if (v == topRow_) return;
    topRow_ = v;
    invalidate();
}

void StringGrid::setClientSize(std::int32_t width, std::int32_t height) {
    clientWidth_ = std::max(width, 0);
    clientHeight_ = std::max(height, 0);
    // A larger view lowers the furthest scroll position, so the grid may scroll back to fill it.
    clampPositions();
    invalidate();
}

std::int32_t StringGrid::maxLeftCol() const {
    // maxFirst does not read first, so the current scroll position can be passed even while it is
    // out of range and about to be clamped.
    return Axis{colWidths_, fixedCols_, leftCol_, clientWidth_}.maxFirst();
}

std::int32_t StringGrid::maxTopRow() const {
    return Axis{rowHeights_, fixedRows_, topRow_, clientHeight_}.maxFirst();
}

std::int32_t StringGrid::visibleColCount() const {
    return Axis{colWidths_, fixedCols_, leftCol_, clientWidth_}.fullVisibleFrom(leftCol_);
}

std::int32_t StringGrid::visibleRowCount() const {
    return Axis{rowHeights_, fixedRows_, topRow_, clientHeight_}.fullVisibleFrom(topRow_);
}

std::int32_t StringGrid::lastFullVisibleCol() const {
    // Never before leftCol_, as the visible count is at least 1.
    return std::min(leftCol_ + visibleColCount() - 1, cols_ - 1);
}

std::int32_t StringGrid::lastFullVisibleRow() const {
    return std::min(topRow_ + visibleRowCount() - 1, rows_ - 1);
}

void StringGrid::scrollIntoView(std::int32_t c, std::int32_t r) {
    if (clientWidth_ <= 0 || clientHeight_ <= 0) return;
    // Fixed columns are shown at every scroll position, so a cell in one of them leaves the
    // horizontal scroll alone.
    if (c >= fixedCols_) {
        if (c < leftCol_) {
            leftCol_ = c;
        } else if (c > lastFullVisibleCol()) {
            // The leftmost column from which c is still fully visible.
            Axis a{colWidths_, fixedCols_, leftCol_, clientWidth_};
            std::int32_t first = c;
            std::int64_t used = colWidths_[c];
            const std::int64_t avail = clientWidth_ - a.fixedExtent();
            // Walks back from c as maxFirst does from the last cell. With columns of 50, lines of
            // 1, nothing fixed and a client of 160, c = 5 takes 50, then 101, then 152; a fourth
            // would need 203, so column 3 becomes the leftmost. A column wider than the view
            // becomes the leftmost itself.
            while (first - 1 >= fixedCols_ && used + kLine + colWidths_[first - 1] <= avail) {
                used += kLine + colWidths_[first - 1];
                --first;
            }
            leftCol_ = first;
        }
    }
    // The two axes are independent, so a cell off both edges scrolls both ways in one call.
    if (r >= fixedRows_) {
        if (r < topRow_) {
            topRow_ = r;
        } else if (r > lastFullVisibleRow()) {
            Axis a{rowHeights_, fixedRows_, topRow_, clientHeight_};
            std::int32_t first = r;
            std::int64_t used = rowHeights_[r];
            const std::int64_t avail = clientHeight_ - a.fixedExtent();
            while (first - 1 >= fixedRows_ && used + kLine + rowHeights_[first - 1] <= avail) {
                used += kLine + rowHeights_[first - 1];
                --first;
            }
            topRow_ = first;
        }
    }
}

// ---- geometry -------------------------------------------------------------------------------

std::int32_t StringGrid::colLeft(std::int32_t col) const {
    return Axis{colWidths_, fixedCols_, leftCol_, clientWidth_}.position(col);
}

std::int32_t StringGrid::rowTop(std::int32_t row) const {
    return Axis{rowHeights_, fixedRows_, topRow_, clientHeight_}.position(row);
}

std::int32_t StringGrid::fixedWidth() const {
    return toPixel(Axis{colWidths_, fixedCols_, leftCol_, clientWidth_}.fixedExtent());
}

std::int32_t StringGrid::fixedHeight() const {
    return toPixel(Axis{rowHeights_, fixedRows_, topRow_, clientHeight_}.fixedExtent());
}

std::int32_t StringGrid::colAt(std::int32_t x) const {
    return Axis{colWidths_, fixedCols_, leftCol_, clientWidth_}.at(x);
}

std::int32_t StringGrid::rowAt(std::int32_t y) const {
    return Axis{rowHeights_, fixedRows_, topRow_, clientHeight_}.at(y);
}

GridSizingHit StringGrid::sizingAt(std::int32_t x, std::int32_t y) const {
    // Column borders are taken only inside the header rows and row borders only inside the header
    // columns. In the corner, where both apply, the column border wins.
    if (fixedRows_ > 0 && y >= 0 && y < fixedHeight()) {
        const std::int32_t c = Axis{colWidths_, fixedCols_, leftCol_, clientWidth_}.borderAt(x);
        if (c >= 0) return GridSizingHit{GridSizingHit::Column, c};
    }
    if (fixedCols_ > 0 && x >= 0 && x < fixedWidth()) {
        const std::int32_t r = Axis{rowHeights_, fixedRows_, topRow_, clientHeight_}.borderAt(y);
        if (r >= 0) return GridSizingHit{GridSizingHit::Row, r};
    }
    return {};
}

// ---- cell editor ----------------------------------------------------------------------------

// Loading replaces the editor's text from outside, which (as for an edit control given a new
// window text) also resets what its undo goes back to.
void StringGrid::loadEditor() {
    // Reads the entry directly and copies it, so the editor's text is separate from the cell until
    // it is written back.
    editorText_ = entries_[cells_[index(editorCol_, editorRow_)]].text;
    editorUndoText_ = editorText_;
    // Marks the loaded text as the one to go back to; the first change after a load must not
    // replace it.
    editorHasUndo_ = true;
    invalidate();
    if (onGetEditText) onGetEditText(editorCol_, editorRow_);
}

void StringGrid::openEditor() {
    if (editorOpen_) return;
    // Header cells are not edited, so a caller has to look at editorOpen_ to learn whether the
    // editor opened.
    if (curCol_ < fixedCols_ || curRow_ < fixedRows_) return;
    std::int32_t c = curCol_, r = curRow_;
    redirectToArea(c, r);
    // Stays set when the editor closes; editorUndo asks for it, not for an open editor.
    editorCreated_ = true;
    editorOpen_ = true;
    editorCol_ = c;
    editorRow_ = r;
    loadEditor();
}

void StringGrid::closeEditor() {
    if (!editorOpen_) return;
    // Kept aside because the editor's position is reset before the text is stored and the
    // listeners are told.
    const std::int32_t c = editorCol_;
    const std::int32_t r = editorRow_;
    // Marked closed before the notification so that a handler that moves the grid does not
    // close it a second time.
    editorOpen_ = false;
    editorCol_ = -1;
    editorRow_ = -1;
    storeText(c, r, editorText_);
    invalidate();
    // Raised last, when the cell already holds the text, and also when the text was never edited.
    if (onSetEditText) onSetEditText(c, r, editorText_);
}

// Closes without storing and without the edit notification. Changes that came through
// editorChanged are already in the cell, because writeEditorText stores each of them at once.
void StringGrid::dropEditor() {
    if (!editorOpen_) return;
    editorOpen_ = false;
    editorCol_ = -1;
    editorRow_ = -1;
    invalidate();
}

void StringGrid::writeEditorText(Text text) {
    editorText_ = std::move(text);
    // With the editor closed only its own text changes, no cell; editorUndo can come here that
    // way.
    if (!editorOpen_) return;
    storeText(editorCol_, editorRow_, editorText_);
    invalidate();
    if (onSetEditText) onSetEditText(editorCol_, editorRow_, editorText_);
}

void StringGrid::editorChanged(Text text) {
    if (!editorOpen_) return;
    // A run of changes after a load or an undo is taken back as a whole.
    if (!editorHasUndo_) {
        editorUndoText_ = editorText_;
        editorHasUndo_ = true;
    }
    writeEditorText(std::move(text));
}

bool StringGrid::editorUndo() {
    if (!editorCreated_) return false;
    // Nothing differs, so nothing is written or notified, but the request still counts as handled.
    if (editorText_ == editorUndoText_) return true;
    Text previous = editorText_;
    // The two texts change places, so a second undo brings back what the first one took away.
    Text reverted = std::exchange(editorUndoText_, std::move(previous));
    editorHasUndo_ = false;
    writeEditorText(std::move(reverted));
    return true;
}

// ---- input ----------------------------------------------------------------------------------

char16_t StringGrid::keyPress(char16_t ch) {
    if (onKeyPress) onKeyPress(ch);
    // Tested after the notification: a zero character has nothing left to handle. The return value
    // follows the same rule, with 0 for a character used up here and anything else left for the
    // editor to insert.
    if (ch == 0) return 0;
    // Enter toggles: it stores and closes an open editor, or opens one on the current cell with
    // its text.
    if (ch == u'\r') {
        if (editorOpen_) {
            closeEditor();
        } else {
            openEditor();
        }
        return 0;
    }
    if (!editorOpen_) {
        if (isPrintable(ch)) {
            openEditor();
            // The typed character replaces the whole text, as typing over a selected text.
            if (editorOpen_) editorChanged(Text(1, ch));
        }
        // Control characters without an editor are used up as well, so nothing reaches an editor
        // that is not open.
        return 0;
    }
    switch (ch) {
        case u'\t':
        case 0x1B:
            return 0;
        case 0x1A:
            editorUndo();
            return 0;
        default:
            return ch;
    }
}

// Works out a target from the key, clamps it to the data cells and moves there once. True means
// the key was used, even if the current cell could not move; false leaves it to the caller.
bool StringGrid::keyDown(int key, KeyModifiers mods) {
    std::int32_t c = curCol_;
    std::int32_t r = curRow_;
    std::int32_t top = topRow_;
    bool moveAnchor = !mods.shift;
    // An arrow leaves a merged cell from its far side.
    const GridRect here = areaOf(c, r);
    switch (key) {
        case KeyUp:
            r = here.Top - 1;
            break;
        case KeyDown:
            r = here.Bottom + 1;
            break;
        case KeyLeft:
            c = here.Left - 1;
            break;
        case KeyRight:
            c = here.Right + 1;
            break;
        case KeyPageDown:
            // The row and the top row move by the same number, so the current cell keeps its place
            // in the view. The count is at least 1, so a page is never an empty step.
            r += visibleRowCount();
            top += visibleRowCount();
            break;
        case KeyPageUp:
            r -= visibleRowCount();
            top -= visibleRowCount();
            break;
        case KeyHome:
            c = fixedCols_;
            if (mods.ctrl) r = fixedRows_;
            break;
        case KeyEnd:
            c = cols_ - 1;
            if (mods.ctrl) r = rows_ - 1;
            break;
        case KeyTab: {
            // Declined, so the caller can treat Alt+Tab as it likes.
            if (mods.alt) return false;
            // Shift only reverses the direction here, so Tab never extends the selection.
            moveAnchor = true;
            const auto step = [&] {
                if (mods.shift) {
                    // Steps run along the row and wrap to the next one, and from the last data
                    // cell to the first. With one fixed column and four in all, Tab from column 3
                    // goes to column 1 of the next row.
                    if (--c < fixedCols_) {
                        c = cols_ - 1;
                        if (--r < fixedRows_) r = rows_ - 1;
                    }
                } else {
                    if (++c >= cols_) {
                        c = fixedCols_;
                        if (++r >= rows_) r = fixedRows_;
                    }
                }
            };
            step();
            // Covered cells are stepped over; the walk meets each merged cell at its top-left.
            if (!merged_.empty()) {
                const std::int32_t firstC = c, firstR = r;
                // The counter ends the walk after as many steps as the grid has cells, in case
                // every data cell is covered, as when one area reaching in from the header takes
                // them all.
                for (std::int64_t left = std::int64_t{cols_} * rows_; covered(c, r) && left > 0;
                     --left)
                    step();
                // No uncovered cell was found, so the plain single step stands.
                if (covered(c, r)) c = firstC, r = firstR;
            }
            break;
        }
        case KeyF2:
            openEditor();
            return true;
        default:
            return false;
    }
    // Scrolled before the move, so that scrollIntoView usually finds the new row in view and does
    // not shift it again. setTopRow does the clamping.
    if (key == KeyPageDown || key == KeyPageUp) setTopRow(top);
    // Stops the arrows and pages at the edges and keeps the keyboard out of the header.
    c = std::clamp(c, fixedCols_, cols_ - 1);
    r = std::clamp(r, fixedRows_, rows_ - 1);
    // With an area over columns 2 to 3 and rows 1 to 2, Right from column 1, row 2 aims at column
    // 2, row 2 and lands on row 1. Tab has already chosen its cell.
    if (key != KeyTab) redirectToArea(c, r);
    if (c != curCol_ || r != curRow_) {
        moveCurrent(c, r, moveAnchor, true);
        if (onClick) onClick();
    }
    return true;
}

void StringGrid::keyUp(int key, KeyModifiers mods) {
    if (onKeyUp) onKeyUp(key, mods);
}

void StringGrid::leftPressOnCell(std::int32_t col, std::int32_t row) {
    checkCell(col, row);
    if (col < fixedCols_ || row < fixedRows_) return;
    redirectToArea(col, row);
    // Closed first, so the text is stored before either branch. A press on the cell being edited
    // therefore reopens it with a fresh undo text.
    closeEditor();
    if (col == curCol_ && row == curRow_) {
        openEditor();
    } else {
        moveCurrent(col, row, true, true);
    }
    // One click per press: the move itself does not raise it, as a program move does.
    if (onClick) onClick();
}

void StringGrid::fixedCellClicked(std::int32_t col, std::int32_t row) {
    checkCell(col, row);
    // A cell is fixed if either its column or its row is, so the corner counts too.
    if (col >= fixedCols_ && row >= fixedRows_) return;
    if (onFixedCellClick) onFixedCellClick(col, row);
}

// ---- batching and repaint -------------------------------------------------------------------

void StringGrid::beginUpdate() {
    // Updates nest; only the outermost end repaints.
    ++updateDepth_;
}

void StringGrid::endUpdate() {
    // An end without a beginning is ignored, so the depth cannot go below zero and hold back later
    // repaints.
    if (updateDepth_ == 0) return;
    if (--updateDepth_ > 0) return;
    // Repaints even if nothing changed in between, since invalidate keeps no note of what it
    // skipped.
    ++repaints_;
    if (onRepaint) onRepaint();
}

void StringGrid::invalidate() {
    if (updateDepth_ > 0) return;
    ++repaints_;
    if (onRepaint) onRepaint();
}

namespace {

// Grows the rows that forEachRow hands to its argument, as growRowsToLines says.
template <class ForEachRow>
void growRows(StringGrid& grid, std::int32_t lineHeight, ForEachRow forEachRow) {
    // Nothing to grow costs no repaint: the window calls this after every repaint.
    std::vector<std::pair<std::int32_t, std::int32_t>> grown;
    // Three lines of 16 need 52 pixels. The 64-bit product is cut to the 32-bit range, so the
    // casts below cannot overflow.
    const auto neededFor = [lineHeight](std::int64_t lines) {
        return std::min<std::int64_t>(lines * lineHeight + 4,
                                      std::numeric_limits<std::int32_t>::max());
    };
    forEachRow([&](std::int32_t r) {
        std::int64_t lines = 1;
        for (std::int32_t c = 0; c < grid.colCount(); ++c) {
            const Text& text = grid.cell(c, r);
            // A single-line text never makes a row grow, and a covered cell's text does not count,
            // so a merged cell is measured once, at its top-left cell.
            if (text.find(u'\n') == Text::npos || grid.covered(c, r)) continue;
            const std::int64_t n = std::count(text.begin(), text.end(), u'\n') + 1;
            const GridRect area = grid.areaOf(c, r);
            if (area.Top == area.Bottom) {
                lines = std::max(lines, n);
                continue;
            }
            // A merged cell of several rows: its bottom row takes what they lack together.
            std::int64_t have = std::int64_t{area.Bottom - area.Top} * StringGrid::GridLineWidth;
            for (std::int32_t k = area.Top; k <= area.Bottom; ++k)
                have += grid.rowHeight(k);
            const std::int64_t needed = neededFor(n);
            if (have < needed) {
                const std::int64_t h = grid.rowHeight(area.Bottom) + (needed - have);
                grown.emplace_back(area.Bottom, static_cast<std::int32_t>(std::min<std::int64_t>(
                                                    h, std::numeric_limits<std::int32_t>::max())));
            }
        }
        // Rows without a text of several lines keep their height, even one lower than a single
        // line needs.
        if (lines == 1) return;
        const std::int64_t needed = neededFor(lines);
        if (grid.rowHeight(r) < needed) grown.emplace_back(r, static_cast<std::int32_t>(needed));
    });
    if (grown.empty()) return;
    // A row named twice (its own lines, a merged cell above it) takes the larger height.
    if (!grid.mergedAreas().empty()) std::sort(grown.begin(), grown.end());
    const StringGrid::UpdateHold hold(grid);
    for (std::size_t i = 0; i < grown.size(); ++i) {
        // Sorted pairs put a row's entries side by side with the largest height last: of (4, 30)
        // and (4, 52) only the second is applied.
        if (i + 1 < grown.size() && grown[i + 1].first == grown[i].first) continue;
        grid.setRowHeight(grown[i].first, grown[i].second);
    }
}

}  // namespace

// Passes every row, header rows included, to growRows, which only enlarges and never shrinks them.
void growRowsToLines(StringGrid& grid, std::int32_t lineHeight) {
    growRows(grid, lineHeight, [&](const auto& fit) {
        for (std::int32_t r = 0; r < grid.rowCount(); ++r)
            fit(r);
    });
}

void growRowsToLines(StringGrid& grid, const std::vector<std::int32_t>& rows,
                     std::int32_t lineHeight) {
    growRows(grid, lineHeight, [&](const auto& fit) {
        for (const std::int32_t r : rows) {
            // Rows outside the grid are skipped, and a row listed twice does no harm. A merged
            // cell is fitted only if its top row is listed, because its other rows see it as
            // covered.
            if (r >= 0 && r < grid.rowCount()) fit(r);
        }
    });
}

}  // namespace quernel
