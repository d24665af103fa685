// Numbers of a workbook as a spreadsheet shows them in their cells. A workbook stores a number
// (2.5, 0.30000000000000004, 1E+21) and a number format apart; what an operator sees, and so what
// belongs in the drawing, is the number shown through its format.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quernel::tablefile {

// The number as the General format shows it: a whole number of up to fifteen digits in full
// ("12", "123456789012", as in a column wide enough for it); any other at most eleven characters
// besides a minus sign, rounded to as many decimals as fit, trailing zeros dropped ("2.5", "0.3",
// "0.333333333"), and from 10^11 up and below 10^-4 in scientific form with six significant digits
// ("1.23457E+11" for 123456789012.5, "1E+21", "1.5E-05").
std::string generalNumberText(double value);

// The number shown in the format with that code, for the plain formats: General, text ("@":
// a number typed before the cell was made text shows as in General), "0", "0.00", "#,##0",
// "#,##0.00" and any number of decimals, each also as a percentage ("0%", "0.00%"). Nothing for
// every other format (dates, times, currencies, fractions, scientific, several sections), whose
// text this does not attempt.
std::optional<std::string> formattedNumberText(double value, std::string_view formatCode);

// The code of a built-in number format (a numFmtId below 164 that a workbook uses without
// spelling it out) among those formattedNumberText shows; empty for any other id.
std::string_view builtinNumberFormat(int id);

}  // namespace quernel::tablefile
