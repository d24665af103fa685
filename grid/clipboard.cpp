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

Text clipboardText(const StringGrid& grid, const GridRect& rect) {
    Text out;
    const auto r = intersectGrid(grid, rect);
    if (!r) return out;
    for (std::int32_t row = r->Top; row <= r->Bottom; ++row) {
        for (std::int32_t col = r->Left; col <= r->Right; ++col) {
            out += grid.cell(col, row);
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

// The splitting rule as a walk: fn(piece) for each piece until it returns false. The paste
// walks lines and fields this way so that a huge text never holds all its pieces at once.
template <class Fn>
void forEachPiece(TextView text, char16_t delimiter, Fn&& fn) {
    const std::size_t n = text.size();
    std::size_t pos = 0;
    while (pos < n) {
        Text piece;
        if (text[pos] == u'"') {
            ++pos;
            for (;;) {
                const std::size_t q = text.find(u'"', pos);
                if (q == TextView::npos) {
                    piece.append(text.substr(pos));
                    pos = n;
                    break;
                }
                piece.append(text.substr(pos, q - pos));
                if (q + 1 < n && text[q + 1] == u'"') {
                    piece += u'"';
                    pos = q + 2;
                } else {
                    pos = q + 1;
                    break;
                }
            }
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

std::vector<Text> splitPieces(TextView text, char16_t delimiter) {
    std::vector<Text> pieces;
    forEachPiece(text, delimiter, [&pieces](Text&& piece) {
        pieces.push_back(std::move(piece));
        return true;
    });
    return pieces;
}

void pasteText(StringGrid& grid, const Text& text) {
    pasteText(grid, grid.selection(), text);
}

void pasteText(StringGrid& grid, const GridRect& rect, const Text& text) {
    // The period is the number of lines, known only after a first walk.
    std::int64_t period = 0;
    bool lastBlank = false;
    forEachPiece(text, u'\n', [&](Text&& line) {
        ++period;
        lastBlank = trimmed(line).empty();
        return true;
    });
    if (period > 0 && lastBlank) --period;
    if (period == 0) return;

    // 64-bit positions: a huge text must not wrap a row index round into the grid.
    const std::int64_t cols = grid.colCount();
    const std::int64_t rows = grid.rowCount();
    const std::int64_t bottom = std::min<std::int64_t>(rect.Bottom, rows - 1);

    const StringGrid::UpdateHold hold(grid);
    std::int64_t i = 0;
    forEachPiece(text, u'\n', [&](Text&& line) {
        const std::int64_t firstRow = std::int64_t{rect.Top} + i;
        // Lines further down start lower still and, lying below the selection, never repeat.
        if (i >= period || firstRow >= rows) return false;
        ++i;
        std::erase(line, u'\r');
        std::int64_t col = rect.Left;
        forEachPiece(line, u'\t', [&](Text&& field) {
            const std::int64_t c = col++;
            if (c >= cols) return false;
            if (c < 0) return true;
            const auto c32 = static_cast<std::int32_t>(c);
            if (firstRow >= 0) grid.setCell(c32, static_cast<std::int32_t>(firstRow), field);
            for (std::int64_t row = firstRow + period; row <= bottom; row += period) {
                if (row >= 0) grid.setCell(c32, static_cast<std::int32_t>(row), field);
            }
            return true;
        });
        return true;
    });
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
