// The cell edit history: every load of the cell editor records the cell and the text it had,
// and Undo puts the newest record of a grid back, newest first, across all cells.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/text.h"
#include "grid/string_grid.h"

namespace quernel {

// One recorded cell. The grid is referenced, not owned.
class TUndoCell {
  public:
    StringGrid* Grid() const { return FGrid; }
    void SetGrid(StringGrid* value) { FGrid = value; }
    const quernel::Text& Text() const { return FText; }
    void SetText(quernel::Text value) { FText = std::move(value); }
    std::int32_t X() const { return FX; }
    void SetX(std::int32_t value) { FX = value; }
    std::int32_t Y() const { return FY; }
    void SetY(std::int32_t value) { FY = value; }
    // The entry's place among the entries of its grid: 0 for the oldest, higher for newer.
    std::int32_t UndoLevel() const { return FUndoLevel; }
    void SetUndoLevel(std::int32_t value) { FUndoLevel = value; }

  private:
    StringGrid* FGrid = nullptr;
    quernel::Text FText;
    std::int32_t FX = 0;
    std::int32_t FY = 0;
    std::int32_t FUndoLevel = 0;
};

// The history: entries in the order they were added, owned.
class TUndoCells {
  public:
    TUndoCells() = default;
    virtual ~TUndoCells();
    TUndoCells(const TUndoCells&) = delete;
    TUndoCells& operator=(const TUndoCells&) = delete;

    // Entries of all grids together.
    std::int32_t Count() const { return static_cast<std::int32_t>(FList.size()); }
    // The most entries kept for one grid; 0 (or less) means no limit.
    std::int32_t UndoLevels() const { return FUndoLevels; }
    void SetUndoLevels(std::int32_t value) { FUndoLevels = value; }

    // Records cell (ACol, ARow) of aGrid with its present text. The entry stays owned by the
    // history. A cell outside the grid raises GridIndexError and records nothing.
    TUndoCell* Add(StringGrid* aGrid, std::int32_t ACol, std::int32_t ARow);
    // Puts the newest entry of aGrid back into its cell and makes that cell current.
    void Undo(StringGrid* aGrid);
    // The entry Undo would put back next; null when aGrid has none.
    const TUndoCell* Newest(const StringGrid* aGrid) const { return LatestOf(aGrid); }
    void Clear();

  private:
    TUndoCell* GetItem(std::int32_t X) const { return FList.at(static_cast<std::size_t>(X)).get(); }
    std::int32_t RemoveOldest(const StringGrid* aGrid);
    TUndoCell* FirstOf(const StringGrid* aGrid) const;
    TUndoCell* LatestOf(const StringGrid* aGrid) const;
    std::unique_ptr<TUndoCell> Extract(const TUndoCell* entry);

    std::vector<std::unique_ptr<TUndoCell>> FList;
    std::int32_t FUndoLevels = 0;
    // The entry Undo is writing back, while its write may record new entries.
    TUndoCell* FUndoing = nullptr;
};

}  // namespace quernel
