/*
 * Spells grid cells as CSV fields and reads CSV text back into rows of cells. Writing hands
 * csvField to appendGridRecords, which lays out the records; reading is one forward pass over the
 * bytes that decodes a field from UTF-8 only once it is complete.
 */
#include "tablefile/csv.h"

#include <algorithm>
#include <cstdint>

#include "tablefile/tsv.h"

namespace quernel::tablefile {

// Quotes are added only where the content needs them: a plain cell comes back as it is, while a"b
// becomes "a""b".
std::string csvField(TextView cell) {
    std::string utf8 = toUtf8(cell);
    if (utf8.find_first_of(",\"\r\n") == std::string::npos) return utf8;
    std::string out = "\"";
    for (char ch : utf8) {
        if (ch == '"') out += '"';
        out += ch;
    }
    out += '"';
    return out;
}

void appendGridCsv(const StringGrid& grid, std::string& out, const Pieces& pieces) {
    appendGridRecords(
        grid, [&](std::int32_t c, std::int32_t r) { return csvField(grid.cell(c, r)); }, ',',
        "\r\n", out, pieces);
}

std::string gridCsv(const StringGrid& grid) {
    std::string out;
    appendGridCsv(grid, out, {});
    return out;
}

std::vector<std::vector<Text>> parseCsv(std::string_view s) {
    if (s.substr(0, kUtf8Bom.size()) == kUtf8Bom) s.remove_prefix(kUtf8Bom.size());
    std::vector<std::vector<Text>> rows;
    if (s.empty()) return rows;
    std::vector<Text> row;
    std::string field;
    std::size_t i = 0, line = 1;
    const std::size_t n = s.size();
    while (true) {
        field.clear();
        if (i < n && s[i] == '"') {
            // The opening line is kept for the error, because line moves on with every LF inside
            // the quotes.
            const std::size_t opened = line;
            ++i;
            while (true) {
                const std::size_t quote = s.find('"', i);
                if (quote == std::string_view::npos) {
                    throw CsvError("line " + std::to_string(opened) +
                                   ": a cell opens with a double quote that is never closed");
                }
                const std::string_view part = s.substr(i, quote - i);
                line += static_cast<std::size_t>(std::count(part.begin(), part.end(), '\n'));
                field += part;
                i = quote + 1;
                if (i < n && s[i] == '"') {
                    field += '"';
                    ++i;
                } else {
                    break;
                }
            }
        }
        // What follows a closing quote joins the field, so "a"b reads as ab. After a comma that
        // ends the input this gives an empty field: a, has two cells.
        const std::size_t end = std::min(s.find_first_of(",\r\n", i), n);
        field += s.substr(i, end - i);
        i = end;
        row.push_back(fromUtf8(field));
        if (i < n && s[i] == ',') {
            ++i;
            continue;
        }
        rows.push_back(std::move(row));
        row.clear();
        if (i < n && s[i] == '\r' && i + 1 < n && s[i + 1] == '\n') ++i;
        // Stopping here when a line end closes the input keeps it from adding an empty row.
        if (++i >= n) break;
        ++line;
    }
    return rows;
}

}  // namespace quernel::tablefile
