// Small grids built in code for the editing tests.
#pragma once

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/text.h"
#include "grid/clipboard.h"
#include "grid/string_grid.h"

namespace quernel {

// Lets GoogleTest print rectangles readably in failure messages.
inline void PrintTo(const GridRect& r, std::ostream* os) {
    *os << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}

namespace test {

// A grid of cols x rows where every cell holds the marker "." and the object
// 1000 * col + row + 1, so any write and any touched object shows.
inline void fillMarked(StringGrid& g, std::int32_t cols, std::int32_t rows) {
    g.setColCount(cols);
    g.setRowCount(rows);
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c = 0; c < cols; ++c) {
            g.setCell(c, r, u".");
            g.setObject(c, r, 1000 * c + r + 1);
        }
    }
}

struct CellText {
    std::int32_t col;
    std::int32_t row;
    Text text;
};

// Every cell's text, row by row ("." for the untouched marker).
inline std::vector<Text> allTexts(const StringGrid& g) {
    std::vector<Text> out;
    for (std::int32_t r = 0; r < g.rowCount(); ++r) {
        for (std::int32_t c = 0; c < g.colCount(); ++c)
            out.push_back(g.cell(c, r));
    }
    return out;
}

// The texts of a marked grid expected after the given writes.
inline std::vector<Text> markedWith(std::int32_t cols, std::int32_t rows,
                                    const std::vector<CellText>& writes) {
    std::vector<Text> out(static_cast<std::size_t>(cols * rows), u".");
    for (const auto& w : writes)
        out[static_cast<std::size_t>(w.row * cols + w.col)] = w.text;
    return out;
}

inline bool objectsUntouched(const StringGrid& g) {
    for (std::int32_t r = 0; r < g.rowCount(); ++r) {
        for (std::int32_t c = 0; c < g.colCount(); ++c) {
            if (g.object(c, r) != 1000 * c + r + 1) return false;
        }
    }
    return true;
}

// A clipboard that can be busy or broken.
class FakeClipboard : public ClipboardPort {
  public:
    int busyAttempts = 0;  // attempts that fail before one succeeds; -1: always busy
    bool throwOnPut = false;
    bool throwOnGet = false;
    int attempts = 0;
    Text stored;

    bool tryPutText(const Text& text) override {
        ++attempts;
        if (throwOnPut) throw std::runtime_error("clipboard broken");
        if (busyAttempts < 0 || attempts <= busyAttempts) return false;
        stored = text;
        return true;
    }
    Text getText() override {
        if (throwOnGet) throw std::runtime_error("clipboard unreadable");
        return stored;
    }
};

}  // namespace test
}  // namespace quernel
