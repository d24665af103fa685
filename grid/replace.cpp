/*
 * Replaces text in one string and, through that, in the cells of a rectangle of a StringGrid. A
 * search that ignores case runs over folded copies of both strings, while the result is cut from
 * the original text, so the parts between matches keep their own case. The rectangle form clips
 * its bounds to the grid, passes each cell through the string form and counts the texts that
 * differ.
 */
#include "grid/replace.h"

#include <algorithm>

namespace quernel {

char16_t foldLatinCase(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + (u'a' - u'A'));
    if (c >= u'Ａ' && c <= u'Ｚ') return static_cast<char16_t>(c + (u'ａ' - u'Ａ'));
    return c;
}

namespace {

Text folded(TextView text) {
    Text out(text);
    for (char16_t& c : out)
        c = foldLatinCase(c);
    return out;
}

}  // namespace

Text replaceAll(TextView text, TextView search, TextView replacement, bool ignoreCase) {
    if (search.empty() || text.empty()) return Text(text);
    // Folding maps one code unit to one code unit, so positions found in the folded text are
    // positions in the original.
    Text foldedText, foldedSearch;
    TextView hay = text;
    TextView needle = search;
    if (ignoreCase) {
        foldedText = folded(text);
        foldedSearch = folded(search);
        hay = foldedText;
        needle = foldedSearch;
    }
    std::size_t found = hay.find(needle);
    if (found == TextView::npos) return Text(text);
    Text out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (found != TextView::npos) {
        // Replacing "b" by "xx" in "abcabc" finds 1 and then 4: "a" and "xx", "ca" and "xx", then
        // the tail "c".
        out.append(text.substr(pos, found - pos));
        out.append(replacement);
        pos = found + needle.size();
        found = hay.find(needle, pos);
    }
    out.append(text.substr(pos));
    return out;
}

std::int32_t replaceInSelection(StringGrid& grid, const GridRect& rect, TextView search,
                                TextView replacement, bool ignoreCase) {
    // A rectangle wholly outside the grid ends up with left above right or top above bottom, so
    // the loops do nothing.
    const std::int32_t left = std::max(rect.Left, 0);
    const std::int32_t top = std::max(rect.Top, 0);
    const std::int32_t right = std::min(rect.Right, grid.colCount() - 1);
    const std::int32_t bottom = std::min(rect.Bottom, grid.rowCount() - 1);
    // Own copies: a caller may hand in views of cells that this loop rewrites.
    const Text what(search);
    const Text with(replacement);
    const StringGrid::UpdateHold hold(grid);
    std::int32_t changed = 0;
    for (std::int32_t row = top; row <= bottom; ++row) {
        for (std::int32_t col = left; col <= right; ++col) {
            Text text = replaceAll(grid.cell(col, row), what, with, ignoreCase);
            // Compared before the write, because text is moved from just below.
            changed += text != grid.cell(col, row) ? 1 : 0;
            grid.setCell(col, row, std::move(text));
        }
    }
    return changed;
}

}  // namespace quernel
