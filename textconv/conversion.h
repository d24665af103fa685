// The ten conversions of the grid's popup menu, named once: one table gives each menu entry's
// name, caption and conversion, so that the menu and the one handler that serves all ten entries
// cannot disagree.
#pragma once

#include <array>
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

// One entry of the popup menu's conversions: the menu is built from these, and its one handler
// finds the clicked entry here.
struct ConversionEntry {
    std::string_view entry;            // the entry's name ("N8")
    std::u16string_view caption;       // its caption
    Conversion conversion;             // what it converts
    std::string_view separatorBefore;  // the separator entry just above it ("N10"), if any
};

// The ten entries in menu order.
extern const std::array<ConversionEntry, 10> conversionEntries;

// One cell text converted; AutoCAD's codes in it ("%%c", "%%123", see text_codes.h) stay as
// they are. `yield` is told of the progress of the list conversions; the two system mappings run
// through in one go.
Text convert(Conversion conversion, const Text& text, const Yield& yield = Yield());

}  // namespace quernel
