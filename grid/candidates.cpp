#include "grid/candidates.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "grid/replace.h"

namespace quernel {

std::vector<Text> candidateTexts(const StringGrid& grid, std::int32_t col) {
    std::vector<Text> list;
    if (col < 0 || col >= grid.colCount()) return list;
    // Views into the grid's own cells: nothing changes them while the list is built.
    std::unordered_set<TextView> seen;
    seen.reserve(static_cast<std::size_t>(grid.rowCount()));
    for (std::int32_t row = grid.fixedRows(); row < grid.rowCount(); ++row) {
        const Text& text = grid.cell(col, row);
        if (trimmed(text).empty()) continue;
        if (seen.insert(TextView(text)).second) list.push_back(text);
    }
    return list;
}

bool caseInsensitiveLess(const Text& a, const Text& b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](char16_t x, char16_t y) { return foldLatinCase(x) < foldLatinCase(y); });
}

void sortCandidates(std::vector<Text>& list, const TextLess& less) {
    if (less) {
        std::sort(list.begin(), list.end(), less);
    } else {
        std::sort(list.begin(), list.end(), caseInsensitiveLess);
    }
}

namespace {

std::int32_t saturate(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

ScreenPoint cellPointInGrid(const StringGrid& grid, ScreenPoint origin) {
    std::int64_t x = origin.x;
    std::int64_t y = origin.y;
    for (std::int32_t c = grid.leftCol(); c < grid.col() && c < grid.colCount(); ++c) {
        x += grid.colWidth(c);
    }
    for (std::int32_t r = grid.topRow(); r < grid.row() && r < grid.rowCount(); ++r) {
        y += grid.rowHeight(r);
    }
    return ScreenPoint{saturate(x), saturate(y)};
}

ScreenPoint popupPosition(ScreenPoint cell, ScreenSize popup, ScreenArea area) {
    // 64-bit sums: a far-off point or a huge size must not wrap round onto the screen.
    std::int64_t left = std::int64_t{cell.x} + 40;
    std::int64_t top = std::int64_t{cell.y} - popup.height - 20;
    const std::int64_t right = std::int64_t{area.left} + area.width;
    const std::int64_t bottom = std::int64_t{area.top} + area.height;
    if (left + popup.width > right) left = right - popup.width;
    if (left < area.left) left = area.left;
    if (top + popup.height > bottom) top = bottom - popup.height;
    if (top < area.top) top = area.top;
    return ScreenPoint{saturate(left), saturate(top)};
}

}  // namespace quernel
