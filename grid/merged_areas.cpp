/*
 * Turns a list of merged rectangles into column spans per row, so that finding a cell's area takes
 * one binary search. assign does its checking and building on locals and moves them into the
 * members last, so a throw leaves the old index whole. find depends on what assign enforced: the
 * spans of a row are sorted and disjoint.
 */
#include "grid/merged_areas.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace quernel {

void MergedAreaIndex::assign(std::vector<GridRect> areas, std::int32_t cols, std::int32_t rows) {
    std::vector<std::vector<Span>> byRow;
    if (!areas.empty()) byRow.resize(static_cast<std::size_t>(std::max(rows, 0)));
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const GridRect& a = areas[i];
        // Passing this test keeps the byRow subscript below in range; with zero or negative rows
        // no area passes.
        if (a.Left < 0 || a.Top < 0 || a.Right >= cols || a.Bottom >= rows || a.Left > a.Right ||
            a.Top > a.Bottom || (a.Left == a.Right && a.Top == a.Bottom)) {
            throw std::invalid_argument("Merged area outside the grid or of one cell");
        }
        for (std::int32_t r = a.Top; r <= a.Bottom; ++r)
            byRow[static_cast<std::size_t>(r)].push_back(
                Span{a.Left, a.Right, static_cast<std::uint32_t>(i)});
    }
    for (auto& spans : byRow) {
        std::sort(spans.begin(), spans.end(),
                  [](const Span& a, const Span& b) { return a.left < b.left; });
        // Once sorted, neighbours are enough to compare: columns 0-2 and 2-4 throw, since 2 <= 2.
        for (std::size_t k = 1; k < spans.size(); ++k) {
            if (spans[k].left <= spans[k - 1].right)
                throw std::invalid_argument("Merged areas overlap");
        }
    }
    areas_ = std::move(areas);
    rows_ = std::move(byRow);
}

void MergedAreaIndex::clear() {
    areas_.clear();
    rows_.clear();
}

std::int32_t MergedAreaIndex::find(std::int32_t col, std::int32_t row) const {
    if (rows_.empty() || row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return -1;
    const std::vector<Span>& spans = rows_[static_cast<std::size_t>(row)];
    // Only the span before the first one starting right of col can hold it. With spans 1-2 and
    // 5-6, column 3 lands on 1-2 and gives -1.
    const auto it = std::upper_bound(spans.begin(), spans.end(), col,
                                     [](std::int32_t v, const Span& s) { return v < s.left; });
    if (it == spans.begin()) return -1;
    const Span& s = *(it - 1);
    return col <= s.right ? static_cast<std::int32_t>(s.area) : -1;
}

}  // namespace quernel
