#include "grid/clipboard.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace quernel {

namespace {

// rect cut down to the grid's cells; nothing when they do not meet.
std::optional<GridRect> intersectGrid(const StringGrid& grid, const GridRect& rect) {
    GridRect r{std::max(rect.Left, 0), std::max(rect.Top, 0),
               std::min(rect.Right, grid.colCount() - 1),
               std::min(rect.Bottom, grid.rowCount() - 1)};
    if (r.Left > r.Right || r.Top > r.Bottom) return std::nullopt;
    return r;
}

}  // namespace

namespace {

// A cell as a spreadsheet puts it on the clipboard: in double quotes, inner ones doubled, when
// it holds what would split it or start a quoted cell.
void appendCell(Text& out, const Text& cell) {
    if (cell.find_first_of(u"\t\r\n\"") == Text::npos) {
        out += cell;
        return;
    }
    out += u'"';
    for (const char16_t c : cell) {
        if (c == u'"') out += u'"';
        out += c;
    }
    out += u'"';
}

}  // namespace

Text clipboardText(const StringGrid& grid, const GridRect& rect) {
    Text out;
    const auto r = intersectGrid(grid, rect);
    if (!r) return out;
    for (std::int32_t row = r->Top; row <= r->Bottom; ++row) {
        for (std::int32_t col = r->Left; col <= r->Right; ++col) {
            appendCell(out, grid.cell(col, row));
            if (col < r->Right) out += u'\t';
        }
        out += u"\r\n";
    }
    return out;
}

Text selectionClipboardText(const StringGrid& grid) {
    return clipboardText(grid, grid.selection());
}

namespace {

// The quoted piece whose opening quote is at text[pos], appended to `to`: up to the next double
// quote that is not doubled (a doubled one stands for one), or to the end of the text; CRs left
// out when asked. Returns the position after the closing quote.
std::size_t readQuoted(TextView text, std::size_t pos, Text& to, bool dropCr) {
    const std::size_t n = text.size();
    const auto append = [&](TextView part) {
        if (!dropCr) {
            to.append(part);
            return;
        }
        for (const char16_t c : part)
            if (c != u'\r') to += c;
    };
    for (++pos;;) {
        const std::size_t q = text.find(u'"', pos);
        if (q == TextView::npos) {
            append(text.substr(pos));
            return n;
        }
        append(text.substr(pos, q - pos));
        if (q + 1 < n && text[q + 1] == u'"') {
            to += u'"';
            pos = q + 2;
        } else {
            return q + 1;
        }
    }
}

// The splitting rule as a walk: fn(piece) for each piece until it returns false. The paste
// walks lines and fields this way so that a huge text never holds all its pieces at once.
template <class Fn>
void forEachPiece(TextView text, char16_t delimiter, Fn&& fn) {
    const std::size_t n = text.size();
    std::size_t pos = 0;
    while (pos < n) {
        Text piece;
        if (text[pos] == u'"') {
            pos = readQuoted(text, pos, piece, false);
        } else {
            std::size_t end = text.find(delimiter, pos);
            if (end == TextView::npos) end = n;
            piece.assign(text.substr(pos, end - pos));
            pos = end;
        }
        if (!fn(std::move(piece))) return;
        if (pos < n && text[pos] == delimiter) {
            if (pos == n - 1 && !fn(Text())) return;
            ++pos;
        }
    }
}

}  // namespace

namespace {

// The records of clipboard text as spreadsheets write them, as a walk: fn(fields, blank) for
// each until it returns false. Fields end at TAB, records at LF. A field that starts with a
// double quote runs to its closing quote across TAB and LF (a doubled quote inside stands for
// one; without a closing quote, to the end of the text), and what follows the closing quote up
// to the next TAB or LF, CRs apart, is a field of its own. CRs are removed. An LF that ends the
// text is followed by one more, empty record; a record of no characters but CRs has no fields.
// `blank` says that the record holds no character above U+0020.
template <class Fn>
void forEachRecord(TextView text, Fn&& fn) {
    const std::size_t n = text.size();
    std::size_t pos = 0;
    std::vector<Text> fields;
    while (pos < n) {
        fields.clear();
        bool blank = true;
        bool any = false;  // a character other than CR
        bool endsText = false;
        for (;;) {
            Text field;
            if (text[pos] == u'"') {
                any = true;
                blank = false;
                pos = readQuoted(text, pos, field, true);
                // CRs are no characters of the text here either: the CR of a CR LF that ends a
                // spreadsheet's row right after a quoted field is no field of its own, which
                // would empty the cell beside the pasted block.
                while (pos < n && text[pos] == u'\r')
                    ++pos;
            } else {
                std::size_t end = pos;
                while (end < n && text[end] != u'\t' && text[end] != u'\n')
                    ++end;
                for (std::size_t k = pos; k < end; ++k) {
                    if (text[k] == u'\r') continue;
                    any = true;
                    if (!isTrimmable(text[k])) blank = false;
                    field += text[k];
                }
                pos = end;
            }
            fields.push_back(std::move(field));
            if (pos == n) break;
            if (text[pos] == u'\t') {
                any = true;
                if (++pos == n) {
                    fields.emplace_back();
                    break;
                }
                continue;
            }
            if (text[pos] == u'\n') {
                endsText = ++pos == n;
                break;
            }
            // Anything else follows a closing quote and starts a field of its own.
        }
        if (!any) fields.clear();
        if (!fn(static_cast<const std::vector<Text>&>(fields), blank)) return;
        if (endsText && !fn(std::vector<Text>{}, true)) return;
    }
}

}  // namespace

std::vector<Text> splitPieces(TextView text, char16_t delimiter) {
    std::vector<Text> pieces;
    forEachPiece(text, delimiter, [&pieces](Text&& piece) {
        pieces.push_back(std::move(piece));
        return true;
    });
    return pieces;
}

LeftOutTexts pasteText(StringGrid& grid, const Text& text) {
    return pasteText(grid, grid.selection(), text);
}

LeftOutTexts pasteText(StringGrid& grid, const GridRect& rect, const Text& text) {
    LeftOutTexts leftOut;
    // The period is the number of records, known only after a first walk.
    std::int64_t period = 0;
    bool lastBlank = false;
    forEachRecord(text, [&](const std::vector<Text>&, bool blank) {
        ++period;
        lastBlank = blank;
        return true;
    });
    if (period > 0 && lastBlank) --period;
    if (period == 0) return leftOut;

    // 64-bit positions: a huge text must not wrap a row index round into the grid.
    const std::int64_t cols = grid.colCount();
    const std::int64_t rows = grid.rowCount();
    const std::int64_t bottom = std::min<std::int64_t>(rect.Bottom, rows - 1);

    const bool merged = !grid.mergedAreas().empty();
    const StringGrid::UpdateHold hold(grid);
    std::int64_t i = 0;
    forEachRecord(text, [&](const std::vector<Text>& fields, bool) {
        const std::int64_t firstRow = std::int64_t{rect.Top} + i;
        // Records further down start lower still and, lying below the selection, never repeat.
        if (i >= period || firstRow >= rows) return false;
        ++i;
        std::int64_t col = rect.Left;
        for (const Text& field : fields) {
            const std::int64_t c = col++;
            if (c >= cols) break;
            if (c < 0) continue;
            const auto c32 = static_cast<std::int32_t>(c);
            const auto write = [&](std::int64_t row) {
                if (row < 0) return;
                const auto r32 = static_cast<std::int32_t>(row);
                if (!merged || !grid.covered(c32, r32)) {
                    grid.setCell(c32, r32, field);
                } else if (!field.empty()) {
                    leftOut.add(c32, r32);
                }
            };
            write(firstRow);
            for (std::int64_t row = firstRow + period; row <= bottom; row += period)
                write(row);
        }
        return true;
    });
    return leftOut;
}

bool putClipboardText(ClipboardPort& port, const Text& text, int attempts,
                      const std::function<void(int ms)>& sleep) {
    int left = attempts;
    while (left > 0) {
        if (port.tryPutText(text)) break;
        --left;
        // The wait follows the last failed attempt too: a clipboard that stays busy costs the
        // full attempts x 250 ms before the failure is reported.
        if (sleep) {
            sleep(kClipboardRetryMs);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(kClipboardRetryMs));
        }
    }
    return left > 0;
}

std::optional<Text> copySelection(const StringGrid& grid, ClipboardPort& port,
                                  const std::function<void(int ms)>& sleep) {
    Text text = selectionClipboardText(grid);
    if (!putClipboardText(port, text, kClipboardAttempts, sleep)) return std::nullopt;
    return text;
}

void emptyCells(StringGrid& grid, const GridRect& rect) {
    const auto r = intersectGrid(grid, rect);
    if (!r) return;
    const StringGrid::UpdateHold hold(grid);
    for (std::int32_t row = r->Top; row <= r->Bottom; ++row) {
        for (std::int32_t col = r->Left; col <= r->Right; ++col)
            grid.setCell(col, row, Text());
    }
}

GridRect allCellsRect(const StringGrid& grid) {
    return GridRect{grid.fixedCols(), grid.fixedRows(), grid.colCount() - 1, grid.rowCount() - 1};
}

void selectAll(StringGrid& grid) {
    grid.setSelection(allCellsRect(grid));
    grid.invalidate();
}

}  // namespace quernel
