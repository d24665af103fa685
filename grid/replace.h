// Find and replace over the cells of a rectangle.
#pragma once

#include <cstdint>

#include "common/text.h"
#include "grid/string_grid.h"

namespace quernel {

// The small letter for a Latin capital, half-width A-Z or full-width Ａ-Ｚ; any other code
// unit as it is.
char16_t foldLatinCase(char16_t c);

// Every occurrence of search in text replaced, scanning left to right: occurrences never
// overlap and an inserted replacement is never searched again. An empty search or an empty
// text gives the text back unchanged. With ignoreCase, Latin letters (A-Z, a-z, Ａ-Ｚ, ａ-ｚ)
// match whatever their case; otherwise the match is exact, code unit by code unit.
Text replaceAll(TextView text, TextView search, TextView replacement, bool ignoreCase);

// Writes replaceAll's result into every cell of rect that lies in the grid, changed or not,
// row by row and left to right within a row; the grid repaints once. Attached objects stay.
// Returns how many cells' texts changed.
std::int32_t replaceInSelection(StringGrid& grid, const GridRect& rect, TextView search,
                                TextView replacement, bool ignoreCase);

}  // namespace quernel
