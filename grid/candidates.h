// The candidates list: the distinct non-blank texts of a column, sorted, and where the popup
// that offers them goes on the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/text.h"
#include "grid/string_grid.h"

namespace quernel {

// The texts of the column from the first non-fixed row to the last, in row order: blank ones
// (empty once code units up to U+0020 are trimmed from both ends) skipped, each distinct text
// once (exact, case-sensitive, untrimmed comparison), kept as they stand. A column outside the
// grid gives none.
std::vector<Text> candidateTexts(const StringGrid& grid, std::int32_t col);

using TextLess = std::function<bool(const Text&, const Text&)>;

// Case-insensitive order for Latin letters (half- and full-width), otherwise by code unit; the
// window uses the user locale's collation instead.
bool caseInsensitiveLess(const Text& a, const Text& b);

// Ascending by less (caseInsensitiveLess when empty); entries that compare equal keep no
// particular order.
void sortCandidates(std::vector<Text>& list, const TextLess& less = {});

struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct ScreenSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The point of the current cell that the popup is placed from, in the grid's client
// coordinates: origin (the grid's position within the main window) plus the widths of the
// columns from the first visible scrollable column up to the one before the current column,
// and likewise the row heights. Header cells and grid lines are not counted.
ScreenPoint cellPointInGrid(const StringGrid& grid, ScreenPoint origin);

// A rectangle of the desktop in screen pixels: a screen's area that windows may use (without
// its task bar and panels).
struct ScreenArea {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The popup's top-left corner: 40 right of the cell point and its outer height + 20 above it;
// then moved into the area: left so that it ends at the area's right edge, down when it starts
// above it, up when it ends below it, right when it starts left of it. A popup larger than the
// area keeps its top-left corner inside.
ScreenPoint popupPosition(ScreenPoint cell, ScreenSize popup, ScreenArea area);

}  // namespace quernel
