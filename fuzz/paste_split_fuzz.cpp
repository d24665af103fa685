// The clipboard text a paste splits: any text splits and pastes without harm; the grid keeps
// its size and its attached objects; text without quotes splits into pieces that join back to
// it; cells copied to the clipboard paste back as the same cells.
#include <algorithm>

#include "fuzz/fuzz_check.h"
#include "grid/clipboard.h"

using namespace quernel;

namespace {

Text joined(const std::vector<Text>& pieces, char16_t delimiter) {
    Text t;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) t.push_back(delimiter);
        t += pieces[i];
    }
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const GridRect rect{data[0] % 8 - 1, data[1] % 8 - 1, data[0] / 32, data[1] / 32};
    const Text text = fuzz::unitsOf(data + 2, size - 2);

    for (char16_t delimiter : {u'\t', u'\n'}) {
        const auto pieces = splitPieces(text, delimiter);
        FUZZ_CHECK(pieces.size() <= text.size() + 1);
        if (text.find(u'"') == Text::npos) FUZZ_CHECK(joined(pieces, delimiter) == text);
    }

    StringGrid grid;
    grid.setRowCount(6);
    grid.setColCount(5);
    grid.setObject(2, 2, 42);
    pasteText(grid, rect, text);
    FUZZ_CHECK(grid.rowCount() == 6 && grid.colCount() == 5);
    FUZZ_CHECK(grid.object(2, 2) == 42);

    // The text cut at U+0001 into the cells of a 3 x 2 block. A CR never reaches a cell through
    // a paste, so cells holding one are left out.
    if (text.find(u'\r') == Text::npos) {
        StringGrid from, to;
        std::size_t start = 0;
        for (std::int32_t i = 0; i < 6 && start <= text.size(); ++i) {
            const std::size_t end = std::min(text.find(u'\x01', start), text.size());
            from.setCell(1 + i % 3, 1 + i / 3, text.substr(start, end - start));
            start = end + 1;
        }
        to.setSelection({1, 1, 1, 1});
        pasteText(to, clipboardText(from, {1, 1, 3, 2}));
        for (std::int32_t r = 0; r < from.rowCount(); ++r)
            for (std::int32_t c = 0; c < from.colCount(); ++c)
                FUZZ_CHECK(to.cell(c, r) == from.cell(c, r));
    }
    return 0;
}
