#include "cadlink/pending.h"

namespace quernel {

CellChange cellChange(const StringGrid& grid, const DrawingModel& model, std::int32_t col,
                      std::int32_t row) {
    if (col < 1 || row < 1 || col >= grid.colCount() || row >= grid.rowCount())
        return CellChange::None;
    // A merged cell is written from its top-left cell alone.
    if (grid.covered(col, row)) return CellChange::None;
    const Text& text = grid.cell(col, row);
    const std::int64_t id = grid.object(col, row);
    if (id == 0) return text.empty() ? CellChange::None : CellChange::Add;
    // A cell whose texts have no record is passed over by the write-back, so it is not pending.
    if (model.cellTexts.empty() || !model.cellTexts.contains(id)) {
        const std::int32_t i = model.texts.findTextIndex(id);
        if (i < 0 || text == model.texts[static_cast<std::size_t>(i)].sText)
            return CellChange::None;
    } else {
        const std::optional<Text> shown = cellModelText(model, id);
        if (!shown || text == *shown) return CellChange::None;
    }
    return text.empty() ? CellChange::Delete : CellChange::Edit;
}

std::int32_t countPendingCells(const StringGrid& grid, const DrawingModel& model) {
    std::int32_t n = 0;
    for (std::int32_t r = 1; r < grid.rowCount(); ++r) {
        for (std::int32_t c = 1; c < grid.colCount(); ++c) {
            if (cellChange(grid, model, c, r) != CellChange::None) ++n;
        }
    }
    return n;
}

void PendingCells::cellsChanged(const GridChangeLog& changes) {
    if (stale_) return;
    if (changes.allCells() || grid_.colCount() != cols_ || grid_.rowCount() != rows_) {
        stale_ = true;
        return;
    }
    for (const GridCell& cell : changes.cells())
        judge(cell.col, cell.row);
}

std::int32_t PendingCells::count() {
    if (stale_) recount();
    return count_;
}

void PendingCells::recount() {
    cols_ = grid_.colCount();
    rows_ = grid_.rowCount();
    pending_.assign(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_), false);
    count_ = 0;
    for (std::int32_t r = 1; r < rows_; ++r) {
        for (std::int32_t c = 1; c < cols_; ++c)
            judge(c, r);
    }
    stale_ = false;
}

void PendingCells::judge(std::int32_t col, std::int32_t row) {
    if (col < 1 || row < 1 || col >= cols_ || row >= rows_) return;
    const bool now = isPending(col, row);
    const auto place = static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
                       static_cast<std::size_t>(col);
    if (pending_[place] == now) return;
    pending_[place] = now;
    count_ += now ? 1 : -1;
}

}  // namespace quernel
