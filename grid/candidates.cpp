#include "grid/candidates.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>

#include "grid/replace.h"

namespace quernel {

std::vector<Text> candidateTexts(const StringGrid& grid, std::int32_t col) {
    std::vector<Text> list;
    if (col < 0 || col >= grid.colCount()) return list;
    // An open-addressing table of the rows whose text is in the list, kept at most half full: a
    // node-based set allocates for every distinct text, and at a million of them that, not the
    // hashing, is where the time goes. Its texts are the grid's own cells, which nothing changes
    // while the list is built.
    struct Slot {
        std::uint32_t hash = 0;  // the hash's low half: enough to pass over most other texts
        std::int32_t row = -1;
    };
    std::vector<Slot> table(64);
    const auto place = [&](std::uint32_t h) {
        std::size_t i = h & (table.size() - 1);
        while (table[i].row >= 0)
            i = (i + 1) & (table.size() - 1);
        return i;
    };
    const std::hash<TextView> hasher;
    for (std::int32_t row = grid.fixedRows(); row < grid.rowCount(); ++row) {
        const Text& text = grid.cell(col, row);
        if (trimmed(text).empty()) continue;
        const auto h = static_cast<std::uint32_t>(hasher(TextView(text)));
        std::size_t i = h & (table.size() - 1);
        bool seen = false;
        for (; table[i].row >= 0; i = (i + 1) & (table.size() - 1)) {
            if (table[i].hash == h && grid.cell(col, table[i].row) == text) {
                seen = true;
                break;
            }
        }
        if (seen) continue;
        table[i] = Slot{h, row};
        list.push_back(text);
        if (2 * list.size() > table.size()) {
            std::vector<Slot> old(2 * table.size());
            old.swap(table);
            for (const Slot& s : old)
                if (s.row >= 0) table[place(s.hash)] = s;
        }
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
        return;
    }
    // Each text folded once, not at every comparison: caseInsensitiveLess is the plain order of
    // the folded texts. A text that folding leaves alone is compared where it stands.
    std::deque<Text> folded;
    std::vector<TextView> keys;
    keys.reserve(list.size());
    for (const Text& t : list) {
        const auto foldable =
            std::find_if(t.begin(), t.end(), [](char16_t c) { return foldLatinCase(c) != c; });
        if (foldable == t.end()) {
            keys.emplace_back(t);
            continue;
        }
        Text& f = folded.emplace_back(t);
        for (char16_t& c : f)
            c = foldLatinCase(c);
        keys.emplace_back(f);
    }
    std::vector<std::uint32_t> order(list.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<std::uint32_t>(i);
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    std::vector<Text> sorted;
    sorted.reserve(list.size());
    for (const std::uint32_t i : order)
        sorted.push_back(std::move(list[i]));
    list = std::move(sorted);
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
