/*
 * Judges each data cell by comparing its text with what the model's records say, and keeps a
 * running count of the cells that differ. cellChange is the one rule: countPendingCells applies it
 * to the whole grid, and PendingCells applies it, through isPending, to the cells a change log
 * names. The tracker holds one flag for each cell and their total, and its stale mark puts off a
 * full recount until count is called.
 */
#include "cadlink/pending.h"

#include <algorithm>

#include "cadlink/text_string.h"

namespace quernel {

namespace {

// Whether a cell of several texts that says `text` means, line by line, what its texts say: a
// TEXT's line as sameAsRecord judges it, an MTEXT's lines as they stand.
bool linesSameAsTexts(const DrawingModel& m, std::int64_t id, TextView text) {
    // Each record takes as many lines of the cell as its own text has, and from is where the next
    // one starts. For a cell of the lines A, B and C over records of one and two lines, from goes
    // 0, 2, 6; 6 is size + 1, so no line is left over.
    std::size_t from = 0;
    for (const std::int64_t part : cellTextIds(m, id)) {
        const std::int32_t i = m.texts.findTextIndex(part);
        if (i < 0) continue;
        const TQrnText& r = m.texts[static_cast<std::size_t>(i)];
        std::size_t end = from;
        const auto lines = std::count(r.sText.begin(), r.sText.end(), u'\n') + 1;
        for (std::ptrdiff_t k = 0; k < lines; ++k) {
            // end may equal the size, which is an empty last line; beyond that the cell has run
            // out of lines.
            if (end > text.size()) return false;
            end = std::min(text.find(u'\n', end), text.size()) + 1;
        }
        const Text line(text.substr(from, end - 1 - from));
        if (r.kind == TextKind::Text ? !sameAsRecord(m, r, line) : line != r.sText) return false;
        from = end;
    }
    return from == text.size() + 1;
}

}  // namespace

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
        if (i < 0 || sameAsRecord(model, model.texts[static_cast<std::size_t>(i)], text))
            return CellChange::None;
    } else {
        const std::optional<Text> shown = cellModelText(model, id);
        if (!shown || text == *shown) return CellChange::None;
        if (model.textCodes && linesSameAsTexts(model, id, text)) return CellChange::None;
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
    // Flags and total start from nothing together, because judge only adds the difference between
    // a cell's old flag and its new one.
    pending_.assign(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_), false);
    count_ = 0;
    for (std::int32_t r = 1; r < rows_; ++r) {
        for (std::int32_t c = 1; c < cols_; ++c)
            judge(c, r);
    }
    stale_ = false;
}

void PendingCells::judge(std::int32_t col, std::int32_t row) {
    // Keeps header cells and cells outside the last recount's shape from indexing pending_.
    if (col < 1 || row < 1 || col >= cols_ || row >= rows_) return;
    const bool now = isPending(col, row);
    const auto place = static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
                       static_cast<std::size_t>(col);
    // Only a flip moves the total, so a cell judged twice still counts once.
    if (pending_[place] == now) return;
    pending_[place] = now;
    count_ += now ? 1 : -1;
}

}  // namespace quernel
