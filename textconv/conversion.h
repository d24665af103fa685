// The ten conversions of the grid's popup menu, one per menu entry, so that the one handler that
// serves all ten entries only has to say which entry was clicked.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "common/text.h"
#include "textconv/yield.h"

namespace quernel {

enum class Conversion {
    HalfWidth,          // N8: the system mapping, everything to half-width
    FullWidth,          // N9: the system mapping, everything to full-width
    HalfKanaToFull,     // N11
    HalfDigitsToFull,   // N12
    HalfLettersToFull,  // N13
    HalfSymbolsToFull,  // N14
    FullKanaToHalf,     // N16
    FullDigitsToHalf,   // N17
    FullLettersToHalf,  // N18
    FullSymbolsToHalf,  // N19
};

struct ConversionEntry {
    std::string_view entry;  // the popup menu entry's name
    Conversion conversion;
};

// The ten menu entries in menu order.
extern const std::array<ConversionEntry, 10> conversionEntries;

// The conversion of a menu entry ("N8", "N9", "N11" to "N14", "N16" to "N19"); none for any
// other name.
std::optional<Conversion> conversionFor(std::string_view entry);

// One cell text converted. `yield` is told of the progress of the list conversions; the two
// system mappings run through in one go.
Text convert(Conversion conversion, const Text& text, const Yield& yield = Yield());

}  // namespace quernel
