// Clipboard text of a selection, the splitting of pasted text, the tiled paste and emptying a
// selection. The session (grid_session.h) takes the snapshot that the whole-grid undo goes back
// to before it pastes or empties.
//
// The system clipboard is reached through ClipboardPort, so the retry loop and the paste can
// run against a fake in tests and in the command-line tool.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "common/text.h"
#include "grid/string_grid.h"

namespace quernel {

// How often copySelection tries a busy clipboard, and the wait after every failed attempt.
inline constexpr int kClipboardAttempts = 10;
inline constexpr int kClipboardRetryMs = 250;

// The message box text when the clipboard stayed busy.
inline constexpr char16_t kClipboardCopyFailed[] = u"クリップボードへのコピーに失敗しました．";

// The system clipboard as the grid operations need it.
class ClipboardPort {
  public:
    virtual ~ClipboardPort() = default;
    // False when the clipboard cannot be opened because another program holds it; any other
    // failure is thrown.
    virtual bool tryPutText(const Text& text) = 0;
    // The clipboard's Unicode text; empty when it holds no text.
    virtual Text getText() = 0;
};

// The cells of rect row by row: TAB between the cells of a row, CR LF after every row (the
// last one too). A cell holding a TAB, a line break or a double quote goes out in double quotes
// with its own doubled, as spreadsheets write it, so that it pastes back as one cell; the others
// as they stand. Cells outside the grid are left out.
Text clipboardText(const StringGrid& grid, const GridRect& rect);
// The same for the grid's selection.
Text selectionClipboardText(const StringGrid& grid);

// Splits text at delimiter. A piece that starts with a double quote runs to the closing quote
// (a doubled quote inside stands for one; without a closing quote, to the end of the text) and
// delimiters inside it do not split. A delimiter that ends the text adds one empty piece; an
// empty text gives no pieces.
std::vector<Text> splitPieces(TextView text, char16_t delimiter);

// Writes text into the grid from the selection's top-left cell, read as spreadsheets write it:
// records end at LF, fields at TAB, and a field that starts with a double quote runs to its
// closing quote across both (the rule of splitPieces, for both at once); CRs are removed, one
// blank last record is dropped, and a record of no text writes nothing. The block is written once
// in full and repeated downwards with the period of its record count as far as the selection's
// bottom row. Only cells inside the grid are written and only their texts change; the grid never
// grows. A merged cell takes its text in its top-left cell: what falls on its other cells is left
// out, and the non-empty ones among them are returned.
LeftOutTexts pasteText(StringGrid& grid, const Text& text);
// The same with the top-left cell and the bottom row taken from rect.
LeftOutTexts pasteText(StringGrid& grid, const GridRect& rect, const Text& text);

// Tries to put text on the clipboard at most `attempts` times, calling sleep(250) after every
// failed attempt, the last one too. True when an attempt succeeded. An empty sleep function
// sleeps the calling thread.
bool putClipboardText(ClipboardPort& port, const Text& text, int attempts,
                      const std::function<void(int ms)>& sleep = {});

// Builds the selection's clipboard text and puts it on the clipboard with kClipboardAttempts
// attempts. The text on success (the window shows it in the log pane), nothing when the
// clipboard stayed busy.
std::optional<Text> copySelection(const StringGrid& grid, ClipboardPort& port,
                                  const std::function<void(int ms)>& sleep = {});

// Empties the texts of every cell of rect that lies in the grid; attached objects stay, so the
// next update deletes those drawing texts. The grid repaints once.
void emptyCells(StringGrid& grid, const GridRect& rect);

// Every non-fixed cell, the current cell going to the bottom-right one (Ctrl+A).
GridRect allCellsRect(const StringGrid& grid);
// Selects allCellsRect and repaints the grid.
void selectAll(StringGrid& grid);

}  // namespace quernel
