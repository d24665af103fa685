#include "textconv/conversion.h"

#include "textconv/width.h"
#include "textconv/width_lists.h"

namespace quernel {

const std::array<ConversionEntry, 10> conversionEntries = {{
    {"N8", Conversion::HalfWidth},
    {"N9", Conversion::FullWidth},
    {"N11", Conversion::HalfKanaToFull},
    {"N12", Conversion::HalfDigitsToFull},
    {"N13", Conversion::HalfLettersToFull},
    {"N14", Conversion::HalfSymbolsToFull},
    {"N16", Conversion::FullKanaToHalf},
    {"N17", Conversion::FullDigitsToHalf},
    {"N18", Conversion::FullLettersToHalf},
    {"N19", Conversion::FullSymbolsToHalf},
}};

std::optional<Conversion> conversionFor(std::string_view entry) {
    for (const ConversionEntry& e : conversionEntries)
        if (e.entry == entry) return e.conversion;
    return std::nullopt;
}

Text convert(Conversion conversion, const Text& text, const Yield& yield) {
    switch (conversion) {
        case Conversion::HalfWidth:
            return toHalfWidth(text);
        case Conversion::FullWidth:
            return toFullWidth(text);
        case Conversion::HalfKanaToFull:
            return replaceByTable(text, halfKana, fullKana, yield);
        case Conversion::HalfDigitsToFull:
            return replaceByTable(text, halfDigits, fullDigits, yield);
        case Conversion::HalfLettersToFull:
            return replaceByTable(text, halfLetters, fullLetters, yield);
        case Conversion::HalfSymbolsToFull:
            return replaceByTable(text, halfSymbols, fullSymbols, yield);
        case Conversion::FullKanaToHalf:
            return replaceByTable(text, fullKana, halfKana, yield);
        case Conversion::FullDigitsToHalf:
            return replaceByTable(text, fullDigits, halfDigits, yield);
        case Conversion::FullLettersToHalf:
            return replaceByTable(text, fullLetters, halfLetters, yield);
        case Conversion::FullSymbolsToHalf:
            return replaceByTable(text, fullSymbols, halfSymbols, yield);
    }
    // An out-of-range value cast into the enum: leave the cell as it is.
    return text;
}

}  // namespace quernel
