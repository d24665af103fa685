#include "grid/undo_cells.h"

#include <algorithm>
#include <stdexcept>

namespace quernel {

TUndoCells::~TUndoCells() {
    Clear();
}

TUndoCell* TUndoCells::Add(StringGrid* aGrid, std::int32_t ACol, std::int32_t ARow) {
    if (aGrid == nullptr) throw std::invalid_argument("TUndoCells::Add: no grid");
    auto entry = std::make_unique<TUndoCell>();
    entry->SetText(aGrid->cell(ACol, ARow));
    entry->SetX(ACol);
    entry->SetY(ARow);
    entry->SetGrid(aGrid);

    std::int32_t level = 0;
    if (const TUndoCell* last = LatestOf(aGrid)) {
        level = last->UndoLevel() + 1;
        // The limit is checked only once the grid has an entry: the (k + 1)-th one pushes out
        // the oldest and takes the top level of the renumbered rest.
        if (FUndoLevels > 0 && level > FUndoLevels - 1) level = RemoveOldest(aGrid);
    }
    entry->SetUndoLevel(level);
    FList.push_back(std::move(entry));
    return FList.back().get();
}

void TUndoCells::Undo(StringGrid* aGrid) {
    TUndoCell* latest = LatestOf(aGrid);
    if (latest == nullptr) return;
    const std::int32_t x = latest->X();
    const std::int32_t y = latest->Y();
    // A later acquisition may have made the grid smaller than the recorded cell. Such an entry
    // leaves the history without writing anything, and its cell is not made current either:
    // that move could only fail.
    const bool inside = x >= 0 && y >= 0 && x < aGrid->colCount() && y < aGrid->rowCount();
    if (inside) {
        // Writing may reload an open cell editor, which records a new entry while this one is
        // still listed; with a limit that Add may even push this one out (RemoveOldest then
        // forgets it here).
        FUndoing = latest;
        try {
            aGrid->setCell(x, y, latest->Text());
        } catch (...) {
            FUndoing = nullptr;
            throw;
        }
        latest = FUndoing;
        FUndoing = nullptr;
    }
    const std::unique_ptr<TUndoCell> entry = Extract(latest);
    if (inside) {
        aGrid->setCol(x);
        aGrid->setRow(y);
    }
}

void TUndoCells::Clear() {
    FUndoing = nullptr;
    FList.clear();
}

std::int32_t TUndoCells::RemoveOldest(const StringGrid* aGrid) {
    const TUndoCell* oldest = FirstOf(aGrid);
    if (oldest == nullptr) return 0;
    if (oldest == FUndoing) FUndoing = nullptr;
    Extract(oldest);
    std::int32_t level = 0;
    for (const auto& e : FList) {
        if (e->Grid() == aGrid) e->SetUndoLevel(level++);
    }
    return level;
}

TUndoCell* TUndoCells::FirstOf(const StringGrid* aGrid) const {
    for (const auto& e : FList) {
        if (e->Grid() == aGrid) return e.get();
    }
    return nullptr;
}

TUndoCell* TUndoCells::LatestOf(const StringGrid* aGrid) const {
    TUndoCell* best = nullptr;
    for (const auto& e : FList) {
        // Strictly greater: among equal levels the first in list order wins.
        if (e->Grid() == aGrid && (best == nullptr || e->UndoLevel() > best->UndoLevel())) {
            best = e.get();
        }
    }
    return best;
}

std::unique_ptr<TUndoCell> TUndoCells::Extract(const TUndoCell* entry) {
    if (entry == nullptr) return nullptr;
    const auto it = std::find_if(FList.begin(), FList.end(),
                                 [entry](const auto& e) { return e.get() == entry; });
    if (it == FList.end()) return nullptr;
    std::unique_ptr<TUndoCell> owned = std::move(*it);
    FList.erase(it);
    return owned;
}

}  // namespace quernel
