/*
 * Converts a grid to escaped tab-separated text and back, and puts edited rows into a grid.
 * TsvTable holds the text whole with the place of each line, and splits or unescapes cells only on
 * request. Rows already split, such as those of a CSV file, are turned into the same text first,
 * so shapeMismatch and applyCells have one implementation each. applyCells does not check the
 * shape itself: a caller that wants a misfit refused calls shapeMismatch first.
 */
#include "tablefile/tsv.h"

#include <algorithm>

namespace quernel::tablefile {

// Escaping the backslash as well keeps the form reversible: a cell holding a backslash and a t is
// written with two backslashes, and so is not read back as a tab.
std::string escapeCell(TextView cell) {
    std::string utf8 = toUtf8(cell);
    // Nearly every cell has nothing to escape.
    if (utf8.find_first_of("\t\n\r\\") == std::string::npos) return utf8;
    std::string out;
    out.reserve(utf8.size());
    for (char ch : utf8) {
        switch (ch) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                out += ch;
        }
    }
    return out;
}

Text unescapeCell(std::string_view s) {
    if (s.find('\\') == std::string_view::npos) return fromUtf8(s);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A backslash that ends the cell has nothing to escape and is kept; this test also keeps
        // s[i + 1] within the string.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        switch (s[i + 1]) {
            case 't':
                out += '\t';
                ++i;
                break;
            case 'n':
                out += '\n';
                ++i;
                break;
            case 'r':
                out += '\r';
                ++i;
                break;
            case '\\':
                out += '\\';
                ++i;
                break;
            default:
                // The index is not moved past the next character, which the following round
                // copies: \x stays \x.
                out += '\\';  // not an escape: the backslash stands for itself
        }
    }
    return fromUtf8(out);
}

void appendGridTexts(const StringGrid& grid, std::string& out, const Pieces& pieces) {
    appendGridRecords(
        grid, [&](std::int32_t c, std::int32_t r) { return escapeCell(grid.cell(c, r)); }, '\t',
        "\n", out, pieces);
}

// With no Pieces to empty the buffer, out ends up holding the whole grid.
std::string gridTexts(const StringGrid& grid) {
    std::string out;
    appendGridTexts(grid, out, {});
    return out;
}

void appendGridObjects(const StringGrid& grid, char separator, std::string_view lineEnd,
                       std::string& out, const Pieces& pieces) {
    appendGridRecords(
        grid,
        [&](std::int32_t c, std::int32_t r) {
            // The cast to unsigned makes a negative id print as its 64-bit two's complement
            // pattern.
            return toUtf8(hexUpper(static_cast<std::uint64_t>(grid.object(c, r)), 1));
        },
        separator, lineEnd, out, pieces);
}

std::string gridObjects(const StringGrid& grid, char separator, std::string_view lineEnd) {
    std::string out;
    appendGridObjects(grid, separator, lineEnd, out, {});
    return out;
}

TsvTable::TsvTable(std::string content) : content_(std::move(content)) {
    // The view is taken from the member, since the parameter has been moved from. Line starts are
    // offsets into content_, so the three bytes of a byte-order mark are stepped over, not
    // removed.
    const std::string_view all = content_;
    std::size_t at = all.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (at < all.size()) {
        std::size_t end = all.find('\n', at);
        if (end == std::string_view::npos) end = all.size();
        std::size_t length = end - at;
        // One CR before the line end is dropped: a, tab, b, CR, LF gives a length of 3. An empty
        // line is kept with length 0.
        if (length > 0 && all[at + length - 1] == '\r') --length;
        lines_.push_back({at, length});
        // A final LF leaves at equal to the size, so it does not start another row.
        at = end + 1;
    }
}

std::vector<std::string_view> TsvTable::row(std::size_t r) const {
    std::vector<std::string_view> cells;
    row(r, cells);
    return cells;
}

// The views point into content_ and hold only while this table lives unchanged. Passing the same
// vector for row after row reuses its storage. An empty line gives one empty cell, and an r beyond
// the last row throws from line().
void TsvTable::row(std::size_t r, std::vector<std::string_view>& cells) const {
    const std::string_view line = this->line(r);
    cells.clear();
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        // When no tab is left, the count is far too large and substr cuts it to the rest of the
        // line.
        cells.push_back(line.substr(start, tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
}

// The rows in the file's form: every cell escaped again, so that one shape check and one way of
// applying serve both forms.
TsvTable TsvTable::fromRows(const std::vector<std::vector<Text>>& rows) {
    std::string content;
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) content += '\t';
            content += escapeCell(row[c]);
        }
        // Ending each row with LF, the last included, keeps an empty last row countable. A row
        // without cells comes back as one empty cell.
        content += '\n';
    }
    return TsvTable(std::move(content));
}

std::vector<std::vector<Text>> parseTsv(std::string_view content) {
    const TsvTable table{std::string(content)};
    std::vector<std::vector<Text>> rows;
    rows.reserve(table.size());
    for (std::size_t r = 0; r < table.size(); ++r) {
        std::vector<Text> cells;
        for (std::string_view cell : table.row(r))
            cells.push_back(unescapeCell(cell));
        rows.push_back(std::move(cells));
    }
    return rows;
}

// Sizes are compared before headers, because the header check indexes cells up to colCount without
// testing bounds.
std::string shapeMismatch(const StringGrid& grid, const TsvTable& rows) {
    const auto rowCount = static_cast<std::size_t>(grid.rowCount());
    const auto colCount = static_cast<std::size_t>(grid.colCount());
    std::size_t shortest = 0, longest = 0;
    std::vector<std::string_view> cells;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        rows.row(r, cells);
        const std::size_t n = cells.size();
        // The first row sets shortest, which would otherwise stay at its initial 0. Rows of 4 and
        // 2 cells end as 2 and 4, reported as "2 to 4".
        shortest = r == 0 ? n : std::min(shortest, n);
        longest = std::max(longest, n);
    }
    const std::string tableShape = std::to_string(rowCount) + " rows of " +
                                   std::to_string(colCount) +
                                   " cells (header row and column included)";
    if (rows.size() != rowCount || shortest != colCount || longest != colCount) {
        const std::string cells = shortest == longest
                                      ? std::to_string(longest)
                                      : std::to_string(shortest) + " to " + std::to_string(longest);
        return "the edits file has " + std::to_string(rows.size()) + " rows of " + cells +
               " cells, the table " + tableShape;
    }
    const auto same = [&](std::string_view cell, std::size_t c, std::size_t r) {
        // The file's cell is unescaped before comparing, so a header holding a line feed matches
        // its written \n.
        return unescapeCell(cell) ==
               grid.cell(static_cast<std::int32_t>(c), static_cast<std::int32_t>(r));
    };
    rows.row(0, cells);  // the grid has a row at least, and the rows as many
    bool headers = true;
    for (std::size_t c = 0; c < colCount; ++c)
        headers = headers && same(cells[c], c, 0);
    for (std::size_t r = 1; r < rowCount && headers; ++r) {
        const std::string_view line = rows.line(r);
        // Only the first cell is cut out, which spares splitting the whole row; without a tab the
        // whole line is that cell.
        headers = same(line.substr(0, line.find('\t')), 0, r);
    }
    if (!headers) {
        return "the header row or column of the edits file is not the table's; the table has " +
               tableShape;
    }
    return {};
}

std::string shapeMismatch(const StringGrid& grid, const std::vector<std::vector<Text>>& rows) {
    return shapeMismatch(grid, TsvTable::fromRows(rows));
}

// Both loops start at 1, so the headers are never written, and stop at whichever of grid and rows
// ends first.
int applyCells(StringGrid& grid, const TsvTable& rows, LeftOutTexts* leftOut) {
    int set = 0;
    const auto rowCount = static_cast<std::size_t>(grid.rowCount());
    const auto colCount = static_cast<std::size_t>(grid.colCount());
    std::vector<std::string_view> cells;
    for (std::size_t r = 1; r < rows.size() && r < rowCount; ++r) {
        rows.row(r, cells);
        for (std::size_t c = 1; c < cells.size() && c < colCount; ++c) {
            const auto col = static_cast<std::int32_t>(c), row = static_cast<std::int32_t>(r);
            // Most of an edits file repeats the table: a cell that says it already stays as it is.
            Text text = unescapeCell(cells[c]);
            // A cell hidden under a merged one is neither set nor counted; its text is reported
            // only if there is some and the caller passed leftOut.
            if (grid.covered(col, row)) {
                if (leftOut && !text.empty()) leftOut->add(col, row);
                continue;
            }
            if (text != grid.cell(col, row)) grid.setCell(col, row, std::move(text));
            // Cells that already had this text count too: a 3 by 3 grid without merged cells and
            // rows of the same shape give 4, even if nothing changed.
            ++set;
        }
    }
    return set;
}

int applyCells(StringGrid& grid, const std::vector<std::vector<Text>>& rows,
               LeftOutTexts* leftOut) {
    return applyCells(grid, TsvTable::fromRows(rows), leftOut);
}

}  // namespace quernel::tablefile
