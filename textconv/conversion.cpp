/*
 * Turns one cell text into its half-width or full-width form. A text without "%%" goes whole
 * through convertPlain, which picks either the system mapping or a pair of lists for
 * replaceByTable. Otherwise convert cuts the text at its codes, sends each stretch between them
 * through convertPlain and joins the results in order.
 */
#include "textconv/conversion.h"

#include "textconv/text_codes.h"
#include "textconv/width.h"
#include "textconv/width_lists.h"

namespace quernel {

const std::array<ConversionEntry, 10> conversionEntries = {{
    {"N8", u"全角->半角", Conversion::HalfWidth, ""},
    {"N9", u"半角->全角", Conversion::FullWidth, ""},
    {"N11", u"半角カタカナ->全角", Conversion::HalfKanaToFull, "N10"},
    {"N12", u"半角数字->全角", Conversion::HalfDigitsToFull, ""},
    {"N13", u"半角アルファベット->全角", Conversion::HalfLettersToFull, ""},
    {"N14", u"半角記号->全角", Conversion::HalfSymbolsToFull, ""},
    {"N16", u"全角カタカナ->半角", Conversion::FullKanaToHalf, "N15"},
    {"N17", u"全角数字->半角", Conversion::FullDigitsToHalf, ""},
    {"N18", u"全角アルファベット->半角", Conversion::FullLettersToHalf, ""},
    {"N19", u"全角記号->半角", Conversion::FullSymbolsToHalf, ""},
}};

namespace {

// replaceByTable pairs its two lists by index, so opposite conversions share the same two lists
// with the arguments swapped; a change to either list affects both directions.
Text convertPlain(Conversion conversion, const Text& text, const Yield& yield) {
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

}  // namespace

Text convert(Conversion conversion, const Text& text, const Yield& yield) {
    if (!hasTextCodes(text)) return convertPlain(conversion, text, yield);
    // AutoCAD's codes pass untouched: full width would make "%%c" "％％ｃ", which AutoCAD draws
    // as it stands instead of as a diameter sign. What lies between them is converted.
    Text out;
    out.reserve(text.size());
    std::size_t from = 0;
    // With FullWidth, "AB%%c12" gives "AB" converted at i = 2, then "%%c" copied, then "12"
    // converted after the loop: "ＡＢ%%c１２".
    for (std::size_t i = 0; i < text.size();) {
        // Non-zero lengths are at least 2, so the loop advances on either path.
        const std::size_t code = textCodeLength(text, i);
        if (code == 0) {
            ++i;
            continue;
        }
        // Nothing lies between adjacent codes or before a leading one; skipping the empty stretch
        // saves a pass through the lists and its yield calls.
        if (i > from) out += convertPlain(conversion, text.substr(from, i - from), yield);
        out.append(text, i, code);
        i += code;
        from = i;
    }
    // The loop converts only on meeting a code, so the stretch after the last one is still pending
    // here.
    if (from < text.size()) out += convertPlain(conversion, text.substr(from), yield);
    return out;
}

}  // namespace quernel
