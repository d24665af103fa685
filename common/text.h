// Text as the whole program holds it: UTF-16 code units, as AutoCAD, Windows and Qt do, so that
// "compare code unit by code unit" means what it says and no conversion sits between the grid,
// the drawing and the clipboard.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quernel {

using Text = std::u16string;
using TextView = std::u16string_view;

// UTF-8 <-> UTF-16. Invalid input never throws: a malformed UTF-8 sequence becomes U+FFFD, and
// an unpaired surrogate becomes U+FFFD in UTF-8 output.
Text fromUtf8(std::string_view utf8);
std::string toUtf8(TextView text);

// The offset of the first byte that fromUtf8 would turn into U+FFFD (a byte that is not part of
// well-formed UTF-8), or nothing when there is none.
std::optional<std::size_t> invalidUtf8At(std::string_view utf8);

// A literal written in the source (ASCII or UTF-8) as Text.
inline Text T(std::string_view utf8) {
    return fromUtf8(utf8);
}

// Decimal text of an integer, no padding ("-12").
Text decText(std::int64_t value);

// Upper-case hexadecimal with at least minDigits digits, zeros on the left; more digits when
// the value needs them (never cut).
Text hexUpper(std::uint64_t value, int minDigits);

// The ASCII letters a to z made upper case, everything else kept: a name that AutoCAD compares
// without regard to case (a layer's), ready to be compared.
Text asciiUpper(Text s);

// printf-style "%.Nf" with '.' as the decimal separator (the separator of the Japanese locale).
Text fixedText(double value, int decimals);

// True when c is a code unit that Delphi-style Trim removes (U+0000..U+0020).
inline bool isTrimmable(char16_t c) {
    return c <= u' ';
}

// True when c is a character that types something into a cell: not a control character (below
// U+0020, or DEL).
inline bool isPrintable(char16_t c) {
    return c >= u' ' && c != 0x7F;
}

// The text with every code unit <= U+0020 removed from both ends.
TextView trimmed(TextView text);

}  // namespace quernel
