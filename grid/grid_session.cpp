#include "grid/grid_session.h"

#include <algorithm>

#include "grid/convert_cells.h"
#include "grid/navigation.h"
#include "grid/replace.h"
#include "grid/snapshot.h"

namespace quernel {

namespace {

bool insideGrid(const StringGrid& grid, std::int32_t col, std::int32_t row) {
    return col >= 0 && row >= 0 && col < grid.colCount() && row < grid.rowCount();
}

// Every corner moved onto the nearest cell of the grid.
GridRect clampToGrid(const StringGrid& grid, const GridRect& rect) {
    const auto clampCol = [&](std::int32_t c) { return std::clamp(c, 0, grid.colCount() - 1); };
    const auto clampRow = [&](std::int32_t r) { return std::clamp(r, 0, grid.rowCount() - 1); };
    return GridRect{clampCol(rect.Left), clampRow(rect.Top), clampCol(rect.Right),
                    clampRow(rect.Bottom)};
}

}  // namespace

// ---- notifications ---------------------------------------------------------------------------

Text GridSession::click() {
    const std::int64_t object = grid_.object(grid_.col(), grid_.row());
    if (edtColOld_ > 0 && edtRowOld_ > 0) syncSnapshotCell(edtColOld_, edtRowOld_);
    edtColOld_ = edtCol_;
    edtRowOld_ = edtRow_;
    if (grid_.col() > 0 && grid_.row() > 0) selectionSnapshot_ = editSelection_;
    return objectIdStatusText(object);
}

// Only the text: the snapshot grid keeps its attached object.
void GridSession::syncSnapshotCell(std::int32_t col, std::int32_t row) {
    // The remembered cell may belong to a larger table acquired before.
    if (!insideGrid(grid_, col, row) || !insideGrid(snapshot_, col, row)) return;
    if (snapshot_.cell(col, row) != grid_.cell(col, row))
        snapshot_.setCell(col, row, grid_.cell(col, row));
}

std::optional<Text> GridSession::selectCell(std::int32_t col) {
    std::optional<Text> note;
    if (col != clickCol_)
        note = quernel::columnHasDrawingText(grid_, col) ? Text() : kNoNewTextNote;
    clickCol_ = col;
    return note;
}

void GridSession::setEditText(std::int32_t col, std::int32_t row) {
    edtCol_ = col;
    edtRow_ = row;
    editSelection_ = grid_.selection();
}

void GridSession::getEditText(std::int32_t col, std::int32_t row) {
    FUndoCells.Add(&grid_, col, row);
}

KeyPressResult GridSession::keyPress(char16_t& key, KeyModifiers held,
                                     const TypingOptions& options) {
    const KeyPressDecision d = decideKeyPress(key, held.ctrl, held.shift, options.capitals);
    key = d.character;
    KeyPressResult result;
    if (!d.logLine.empty()) result.logLines.push_back(d.logLine);
    switch (d.action) {
        case KeyPressAction::None:
            break;
        case KeyPressAction::RunUpdate:
            result.request = KeyPressResult::Request::RunUpdate;
            break;
        case KeyPressAction::ShowInputList:
            result.request = KeyPressResult::Request::ShowInputList;
            break;
        case KeyPressAction::MoveBackward:
            moveBackward(grid_, enterOption(options.enterRight, options.enterDown));
            break;
        case KeyPressAction::MoveForward:
            moveForward(grid_, enterOption(options.enterRight, options.enterDown));
            break;
        case KeyPressAction::UndoEditor:
            if (!grid_.editorUndo()) result.logLines.push_back(kEditorUndoFailed);
            break;
    }
    return result;
}

void GridSession::mouseDown(std::int32_t col, std::int32_t row) {
    if (!insideGrid(grid_, col, row) || col < grid_.fixedCols() || row < grid_.fixedRows()) return;
    startCol_ = col;
    startRow_ = row;
}

void GridSession::mouseMove(std::int32_t col, std::int32_t row) {
    if (startCol_ < 0 || startRow_ < 0 || col < 0 || row < 0) return;
    if (col == startCol_ && row == startRow_) return;
    if (col == moveCol_ && row == moveRow_) return;
    // The grid may have been rebuilt smaller while the button was held.
    if (!insideGrid(grid_, startCol_, startRow_) || !insideGrid(grid_, col, row)) return;
    // Not normalised: the anchor stays on the start cell and the current cell goes to the far
    // corner, which may lie left of or above the start; the far corner stays out of the header.
    grid_.setSelection(GridRect{startCol_, startRow_, std::max(col, grid_.fixedCols()),
                                std::max(row, grid_.fixedRows())});
    grid_.invalidate();
    moveCol_ = col;
    moveRow_ = row;
}

void GridSession::mouseUp() {
    startCol_ = -1;
    startRow_ = -1;
    grid_.invalidate();
}

// ---- commands --------------------------------------------------------------------------------

void GridSession::takeSnapshot() {
    selectionSnapshot_ = grid_.selection();
    copyGrid(grid_, snapshot_);
}

void GridSession::clearSelection() {
    takeSnapshot();
    emptyCells(grid_, grid_.selection());
}

LeftOutTexts GridSession::pasteClipboard(ClipboardPort& clipboard) {
    takeSnapshot();
    const GridRect rect = grid_.selection();
    const Text text = clipboard.getText();
    return pasteText(grid_, rect, text);
}

void GridSession::undoWholeGrid() {
    // A copy: the click notifications of the moves below rewrite the selection snapshot.
    const GridRect wanted = selectionSnapshot_;
    copyGrid(snapshot_, grid_);
    // The selection snapshot may name cells of a larger table acquired earlier; selecting them
    // would leave the current cell outside the grid, so it is pulled onto the nearest cells.
    const GridRect rect = clampToGrid(grid_, wanted);
    grid_.setSelection(rect);
    grid_.setCol(rect.Left);
    grid_.setRow(grid_.selection().Top);
}

std::int32_t GridSession::replaceSelection(TextView search, TextView replacement, bool ignoreCase) {
    copyGrid(grid_, snapshot_);
    selectionSnapshot_ = grid_.selection();
    return replaceInSelection(grid_, grid_.selection(), search, replacement, ignoreCase);
}

void GridSession::convertSelection(const std::function<Text(const Text&)>& convert) {
    copyGrid(grid_, snapshot_);
    quernel::convertSelection(grid_, grid_.selection(), convert);
}

std::int32_t GridSession::replaceDataCells(const std::vector<std::vector<Text>>& rows,
                                           LeftOutTexts* leftOut) {
    takeSnapshot();
    const StringGrid::UpdateHold hold(grid_);
    std::int32_t changed = 0;
    const auto rowCount = std::min<std::size_t>(rows.size(), grid_.rowCount());
    for (std::size_t r = 1; r < rowCount; ++r) {
        const auto colCount = std::min<std::size_t>(rows[r].size(), grid_.colCount());
        for (std::size_t c = 1; c < colCount; ++c) {
            const auto col = static_cast<std::int32_t>(c), row = static_cast<std::int32_t>(r);
            if (grid_.covered(col, row)) {
                if (leftOut && !rows[r][c].empty()) leftOut->add(col, row);
                continue;
            }
            if (grid_.cell(col, row) == rows[r][c]) continue;
            grid_.setCell(col, row, rows[r][c]);
            ++changed;
        }
    }
    return changed;
}

std::optional<GridSession::CellEditUndone> GridSession::undoCellEdit() {
    const TUndoCell* newest = FUndoCells.Newest(&grid_);
    if (newest == nullptr) return std::nullopt;
    CellEditUndone undone{newest->X(), newest->Y(), newest->Text()};
    FUndoCells.Undo(&grid_);
    return undone;
}

bool GridSession::wholeGridUndoChangesCells() const {
    if (grid_.colCount() != snapshot_.colCount() || grid_.rowCount() != snapshot_.rowCount())
        return true;
    for (std::int32_t r = 0; r < grid_.rowCount(); ++r) {
        for (std::int32_t c = 0; c < grid_.colCount(); ++c) {
            if (grid_.cell(c, r) != snapshot_.cell(c, r)) return true;
        }
    }
    return false;
}

bool GridSession::columnHasDrawingText(std::int32_t col) {
    if (grid_.updating() || col < 0 || col >= grid_.colCount())
        return quernel::columnHasDrawingText(grid_, col);
    // Every change of the grid counts as a repaint request, so the count tells a stale cache.
    if (drawingTextGeneration_ != grid_.repaintCount() ||
        drawingTextColumns_.size() != static_cast<std::size_t>(grid_.colCount())) {
        drawingTextColumns_.assign(static_cast<std::size_t>(grid_.colCount()), -1);
        drawingTextGeneration_ = grid_.repaintCount();
    }
    signed char& known = drawingTextColumns_[static_cast<std::size_t>(col)];
    if (known < 0) known = quernel::columnHasDrawingText(grid_, col) ? 1 : 0;
    return known == 1;
}

}  // namespace quernel
