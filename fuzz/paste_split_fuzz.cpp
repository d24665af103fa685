// The clipboard text a paste splits: any text splits and pastes without harm; the grid keeps
// its size and its attached objects; text without quotes splits into pieces that join back to
// it.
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
    return 0;
}
