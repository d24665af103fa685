// The main grid's navigation rules that need nothing but the grid: what the status bar says
// about a cell, the Enter movement, header clicks, the frozen-row spinners, and what a typed
// character means to the key-press handler. The session (grid_session.h) applies them with the
// state the handlers keep between notifications.
#pragma once

#include <cstdint>
#include <optional>

#include "common/text.h"
#include "grid/string_grid.h"

namespace quernel {

// Status panel 1 while the current column has no drawing text to copy new texts from.
inline constexpr char16_t kNoNewTextNote[] = u"新規作成不可";

// True when the grid has at least 2 rows and some cell of the column from row 1 down carries
// an attached object. Row 1 is looked at whatever the fixed row count is. A column outside the
// grid has none.
bool columnHasDrawingText(const StringGrid& grid, std::int32_t col);

// Status panel 0 for a cell's attached object: " ID = " and at least 8 upper-case hexadecimal
// digits (all of them when more are needed); empty for 0.
Text objectIdStatusText(std::int64_t object);

// The Enter movement options. Right decides when both check boxes are ticked.
enum class EnterOption { None, Right, Down };
EnterOption enterOption(bool enterRight, bool enterDown);

// Enter and Shift+Enter: program moves (setRow / setCol) in the order the movement table gives;
// forwards the walk wraps from the last cell to the first non-fixed one, backwards the other
// way. EnterOption::None moves nothing.
void moveForward(StringGrid& grid, EnterOption option);
void moveBackward(StringGrid& grid, EnterOption option);

// The selection a click on header cell (col, row) asks for: every non-fixed cell for (0, 0),
// a row for column 0, a column for row 0; nothing for any other header cell.
std::optional<GridRect> fixedCellClickSelection(const StringGrid& grid, std::int32_t col,
                                                std::int32_t row);
// Sets that selection (the current cell going to its bottom-right cell) and repaints; false
// when the click selects nothing.
bool applyFixedCellClick(StringGrid& grid, std::int32_t col, std::int32_t row);

// The fixed count a spinner at `position` asks for in a grid of `count` rows (or columns):
// position + 1 while position < count - 1, else nothing (the count stays).
std::optional<std::int32_t> spinnerFixedCount(std::int32_t position, std::int32_t count);
// UpDown1Click / UpDown2Click: applies that to the fixed rows / columns. True when changed.
bool applyRowSpinner(StringGrid& grid, std::int32_t position);
bool applyColSpinner(StringGrid& grid, std::int32_t position);

// What a character typed in the main grid or its cell editor asks of the key-press handler.
enum class KeyPressAction {
    None,
    RunUpdate,      // Ctrl+Enter: the write-back, when the update button is enabled
    ShowInputList,  // Ctrl+Space: the candidates popup
    MoveBackward,   // Shift+Enter
    MoveForward,    // Enter
    UndoEditor,     // Esc: the cell editor's one-step undo; on failure log kEditorUndoFailed
};

inline constexpr char16_t kEditorUndoFailed[] = u"UNDO 失敗";

struct KeyPressDecision {
    KeyPressAction action = KeyPressAction::None;
    bool consumed = false;   // the grid must not see the character
    Text logLine;            // empty: no log line
    char16_t character = 0;  // what the character becomes (0 when consumed)
};

// The branches of StringGrid1KeyPress: Ctrl first, then Shift, then neither; last, with
// `capitalise` ("a -> A") on, a Latin small letter a-z becomes its capital.
KeyPressDecision decideKeyPress(char16_t ch, bool ctrl, bool shift, bool capitalise);

}  // namespace quernel
