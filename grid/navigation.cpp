/*
 * Works out what Enter, header clicks, the fixed-count spinners and typed characters mean for a
 * grid, and carries out all but the last. Rules are mostly computed first, as a step, a rectangle,
 * a count or a decision, and a thin function then applies the result to the grid. Character
 * decisions are only returned, so the caller must act on them. Both Enter directions share one
 * walk, which differs only in the step function passed in.
 */
#include "grid/navigation.h"

#include <algorithm>

namespace quernel {

namespace {

bool insideGrid(const StringGrid& grid, std::int32_t col, std::int32_t row) {
    return col >= 0 && row >= 0 && col < grid.colCount() && row < grid.rowCount();
}

}  // namespace

bool columnHasDrawingText(const StringGrid& grid, std::int32_t col) {
    if (grid.rowCount() < 2 || col < 0 || col >= grid.colCount()) return false;
    for (std::int32_t row = 1; row < grid.rowCount(); ++row) {
        if (grid.object(col, row) != 0) return true;
    }
    return false;
}

Text objectIdStatusText(std::int64_t object) {
    if (object == 0) return Text();
    // The cast makes a negative id print as its two's complement: -1 shows as sixteen F digits.
    return u" ID = " + hexUpper(static_cast<std::uint64_t>(object), 8);
}

EnterOption enterOption(bool enterRight, bool enterDown) {
    if (enterRight) return EnterOption::Right;
    if (enterDown) return EnterOption::Down;
    return EnterOption::None;
}

namespace {

// Where one Enter step goes from (col, row), and whether the column is set before the row (the
// other moves set the row first; setting a value that does not change does nothing).
struct EnterStep {
    std::int32_t col = 0, row = 0;
    bool colFirst = false;
};

// In a grid of 4 columns and 3 rows with one fixed each, Right goes from (3, 1) to (1, 2), and
// from the last cell (3, 2) back to (1, 1).
EnterStep stepForward(const StringGrid& grid, EnterOption option, std::int32_t col,
                      std::int32_t row) {
    const std::int32_t lastCol = grid.colCount() - 1;
    const std::int32_t lastRow = grid.rowCount() - 1;
    if (option == EnterOption::Right) {
        if (col < lastCol) return {col + 1, row};
        if (row < lastRow) return {grid.fixedCols(), row + 1};
        return {grid.fixedCols(), grid.fixedRows()};
    }
    if (row < lastRow) return {col, row + 1};
    if (col < lastCol) return {col + 1, grid.fixedRows()};
    return {grid.fixedCols(), grid.fixedRows()};
}

EnterStep stepBackward(const StringGrid& grid, EnterOption option, std::int32_t col,
                       std::int32_t row) {
    const std::int32_t lastCol = grid.colCount() - 1;
    const std::int32_t lastRow = grid.rowCount() - 1;
    if (option == EnterOption::Right) {
        if (col > grid.fixedCols()) return {col - 1, row};
        if (row > grid.fixedRows()) return {lastCol, row - 1};
        return {lastCol, lastRow};
    }
    if (row > grid.fixedRows()) return {col, row - 1};
    // With the same 4 by 3 grid, Down steps back from (2, 1) to (1, 2), the foot of the previous
    // column, and asks for the column to be set first.
    if (col > grid.fixedCols()) return {col - 1, lastRow, true};
    return {lastCol, lastRow};
}

// Steps on past the covered cells of merged areas, so that the walk meets each merged cell once,
// at its top-left cell, which comes first in either direction of either walk. A walk that finds
// nothing else takes its first step.
template <class Step>
void walk(StringGrid& grid, EnterOption option, Step step) {
    if (option == EnterOption::None) return;
    EnterStep s = step(grid, option, grid.col(), grid.row());
    if (!grid.mergedAreas().empty() && grid.covered(s.col, s.row)) {
        const EnterStep first = s;
        // The steps form a cycle, so covered cells alone could keep the loop going for good; a
        // budget of one step per grid cell ends it.
        for (std::int64_t left = std::int64_t{grid.colCount()} * grid.rowCount();
             grid.covered(s.col, s.row) && left > 0; --left)
            s = step(grid, option, s.col, s.row);
        if (grid.covered(s.col, s.row)) s = first;
    }
    // When both coordinates change, the order decides the cell passed through: from (2, 1) to (1,
    // 2), column first goes by way of (1, 1), row first by way of (2, 2).
    if (s.colFirst) {
        grid.setCol(s.col);
        grid.setRow(s.row);
    } else {
        grid.setRow(s.row);
        grid.setCol(s.col);
    }
}

}  // namespace

void moveForward(StringGrid& grid, EnterOption option) {
    walk(grid, option, stepForward);
}

void moveBackward(StringGrid& grid, EnterOption option) {
    walk(grid, option, stepBackward);
}

std::optional<GridRect> fixedCellClickSelection(const StringGrid& grid, std::int32_t col,
                                                std::int32_t row) {
    if (!insideGrid(grid, col, row)) return std::nullopt;
    const std::int32_t lastCol = grid.colCount() - 1;
    const std::int32_t lastRow = grid.rowCount() - 1;
    // The corner must be tested first, as it would also match the column 0 test and select just
    // one row.
    if (col == 0 && row == 0) return GridRect{grid.fixedCols(), grid.fixedRows(), lastCol, lastRow};
    if (col == 0) return GridRect{grid.fixedCols(), row, lastCol, row};
    if (row == 0) return GridRect{col, grid.fixedRows(), col, lastRow};
    return std::nullopt;
}

bool applyFixedCellClick(StringGrid& grid, std::int32_t col, std::int32_t row) {
    const auto rect = fixedCellClickSelection(grid, col, row);
    if (!rect) return false;
    grid.setSelection(*rect);
    grid.invalidate();
    return true;
}

std::optional<std::int32_t> spinnerFixedCount(std::int32_t position, std::int32_t count) {
    // At least one row or column stays non-fixed: with a count of 5, position 3 gives 4 and
    // position 4 gives nothing. A count of 1 or less accepts no position.
    if (position < 0 || position >= count - 1) return std::nullopt;
    return position + 1;
}

bool applyRowSpinner(StringGrid& grid, std::int32_t position) {
    const auto fixed = spinnerFixedCount(position, grid.rowCount());
    if (!fixed) return false;
    grid.setFixedRows(*fixed);
    return true;
}

bool applyColSpinner(StringGrid& grid, std::int32_t position) {
    const auto fixed = spinnerFixedCount(position, grid.colCount());
    if (!fixed) return false;
    grid.setFixedCols(*fixed);
    return true;
}

KeyPressDecision decideKeyPress(char16_t ch, bool ctrl, bool shift, bool capitalise) {
    KeyPressDecision d;
    const auto consume = [&d](KeyPressAction action, const char16_t* log) {
        d.action = action;
        d.consumed = true;
        d.logLine = log;
    };
    // Ctrl hides Shift, so Ctrl+Shift with a line feed still runs the update. Any other character
    // typed with Ctrl keeps action None and is passed on.
    if (ctrl) {
        if (ch == u'\n') {
            consume(KeyPressAction::RunUpdate, u"[Ctrl]+[Enter]");
        } else if (ch == u' ') {
            consume(KeyPressAction::ShowInputList, u"[Ctrl]+[Space]");
        }
    } else if (shift) {
        if (ch == u'\r') consume(KeyPressAction::MoveBackward, u"[Shift]+[Enter]");
    } else if (ch == u'\r') {
        // Not consumed: the grid then toggles its editor, which the move has just closed, so
        // the editor opens on the new cell.
        d.action = KeyPressAction::MoveForward;
    } else if (ch == u'\x1B') {
        // Esc is logged but not consumed, so the character still reaches the grid after the undo.
        d.action = KeyPressAction::UndoEditor;
        d.logLine = u"[ESC]";
    }
    // Capitalising comes after the branches and works on the outgoing character, so a consumed 0
    // falls outside a-z and stays 0, while b (0x62) becomes B (0x42).
    d.character = d.consumed ? char16_t{0} : ch;
    if (capitalise && d.character >= u'a' && d.character <= u'z') {
        d.character = static_cast<char16_t>(d.character - (u'a' - u'A'));
    }
    return d;
}

}  // namespace quernel
