// The four fixed list pairs of the list conversions. Entry i of a full-width list and entry i of
// its half-width partner are the two forms of one character; the order of the entries is data,
// because the lists are applied entry after entry and an earlier entry may be part of a later one
// (every voiced half-width katakana pair comes before its base letter).
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "common/text.h"

namespace quernel {

// One list of a pair, as `replaceByTable` takes it.
using WidthList = std::span<const TextView>;

// 0-9: U+FF10..U+FF19 and U+0030..U+0039.
extern const std::array<TextView, 10> fullDigits;
extern const std::array<TextView, 10> halfDigits;

// A-Z then a-z: U+FF21..U+FF3A, U+FF41..U+FF5A and U+0041..U+005A, U+0061..U+007A.
extern const std::array<TextView, 52> fullLetters;
extern const std::array<TextView, 52> halfLetters;

// The ASCII symbols and the space. Five full-width entries are not the U+FF01 block's forms:
// the typographic quotes U+201D, U+2019, U+2018 stand for ", ' and `, the ideographic space
// U+3000 for the space, and the full-width yen sign U+FFE5 for the backslash (on a Japanese
// system the backslash key types a yen sign).
extern const std::array<TextView, 33> fullSymbols;
extern const std::array<TextView, 33> halfSymbols;

// Katakana: the 26 voiced and semi-voiced letters first (two code units each on the half-width
// side: base letter and U+FF9E or U+FF9F), then the single letters, the prolonged sound mark and
// the corner brackets.
extern const std::array<TextView, 84> fullKana;
extern const std::array<TextView, 84> halfKana;

}  // namespace quernel
