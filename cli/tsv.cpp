/*
 * Turns a grid into tab-separated text and reads such text back into it. Going out, gridTexts
 * escapes each cell and gridRecords joins them; coming back, parseTsv splits lines and tabs first
 * and unescapes afterwards, so an escaped tab or line feed never divides a cell. Parsed rows are
 * indexed row first, while the grid's methods take the column first. shapeMismatch is meant to run
 * before applyCells, which itself checks neither shape nor headers.
 */
#include "cli/tsv.h"

#include <algorithm>

namespace quernel::cli {

// Working on UTF-8 bytes is sound because every byte of a multi-byte sequence is 0x80 or above and
// so matches none of the cases. The backslash must be escaped too: a cell holding a backslash and
// a t is written as \\t and read back as those two characters, not as a tab.
std::string escapeCell(TextView cell) {
    std::string utf8 = toUtf8(cell);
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
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A backslash that ends the cell has nothing to pair with and is kept.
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
                // i stays on the backslash, so the next pass copies the character after it: C:\dir
                // comes back unchanged.
                out += '\\';  // not an escape: the backslash stands for itself
        }
    }
    return fromUtf8(out);
}

std::string gridTexts(const StringGrid& grid) {
    return gridRecords(
        grid, [&](std::int32_t c, std::int32_t r) { return escapeCell(grid.cell(c, r)); }, '\t',
        "\n");
}

std::string gridObjects(const StringGrid& grid, char separator, std::string_view lineEnd) {
    return gridRecords(
        grid,
        [&](std::int32_t c, std::int32_t r) {
            // Hexadecimal digits need no escaping, and a minimum of one digit makes an empty
            // object print as 0.
            return toUtf8(hexUpper(static_cast<std::uint64_t>(grid.object(c, r)), 1));
        },
        separator, lineEnd);
}

std::vector<std::vector<Text>> parseTsv(std::string_view content) {
    if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    std::vector<std::vector<Text>> rows;
    // A final line feed leaves content empty and adds no row, whereas a blank line in between
    // gives a row of one empty cell.
    while (!content.empty()) {
        std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::vector<Text> cells;
        std::size_t start = 0;
        while (true) {
            std::size_t tab = line.find('\t', start);
            // Without a further tab, tab - start is still a huge count, which substr cuts to the
            // end of the line.
            cells.push_back(unescapeCell(line.substr(start, tab - start)));
            if (tab == std::string_view::npos) break;
            start = tab + 1;
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

std::string shapeMismatch(const StringGrid& grid, const std::vector<std::vector<Text>>& rows) {
    const auto rowCount = static_cast<std::size_t>(grid.rowCount());
    const auto colCount = static_cast<std::size_t>(grid.colCount());
    std::size_t shortest = rows.empty() ? 0 : rows.front().size(), longest = shortest;
    for (const auto& row : rows) {
        shortest = std::min(shortest, row.size());
        longest = std::max(longest, row.size());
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
    // Indexes rows unchecked, so it may be called only after the shape test above has passed.
    const auto same = [&](std::size_t c, std::size_t r) {
        return rows[r][c] == grid.cell(static_cast<std::int32_t>(c), static_cast<std::int32_t>(r));
    };
    bool headers = true;
    for (std::size_t c = 0; c < colCount; ++c)
        headers = headers && same(c, 0);
    for (std::size_t r = 1; r < rowCount; ++r)
        headers = headers && same(0, r);
    if (!headers) {
        return "the header row or column of the edits file is not the table's; the table has " +
               tableShape;
    }
    return {};
}

int applyCells(StringGrid& grid, const std::vector<std::vector<Text>>& rows) {
    int set = 0;
    const auto rowCount = static_cast<std::size_t>(grid.rowCount());
    const auto colCount = static_cast<std::size_t>(grid.colCount());
    for (std::size_t r = 1; r < rows.size() && r < rowCount; ++r) {
        // Starting at 1 keeps the headers: full rows for a 3 by 3 grid set 4 cells. A cell counts
        // even when its text was the same already.
        for (std::size_t c = 1; c < rows[r].size() && c < colCount; ++c) {
            grid.setCell(static_cast<std::int32_t>(c), static_cast<std::int32_t>(r), rows[r][c]);
            ++set;
        }
    }
    return set;
}

}  // namespace quernel::cli
