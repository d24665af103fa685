#include "tablefile/xlsx_number.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace quernel::tablefile {

namespace {

// A number as the decimal digits a spreadsheet works with: fifteen significant ones, so that the
// binary noise of 0.1 + 0.2 is gone before anything is rounded, and rounding goes half away
// from zero on those digits (2.5 shows as 3 in "0"), never on the binary value.
struct Decimal {
    bool negative = false;
    std::string digits;  // significant digits, no trailing zeros; empty for zero
    int exponent = 0;    // the first digit's power of ten

    bool zero() const { return digits.empty(); }
    // The digit at that power of ten.
    char digitAt(int power) const {
        const int index = exponent - power;
        return index >= 0 && index < static_cast<int>(digits.size())
                   ? digits[static_cast<std::size_t>(index)]
                   : '0';
    }
};

Decimal decimalOf(double value) {
    Decimal d;
    if (value == 0) return d;
    d.negative = value < 0;
    std::array<char, 64> buf{};
    const auto end = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(value),
                                   std::chars_format::scientific, 14)
                         .ptr;
    const std::string_view s(buf.data(), static_cast<std::size_t>(end - buf.data()));
    const std::size_t e = s.find('e');
    for (char c : s.substr(0, e))
        if (c != '.') d.digits += c;
    int exponent = 0;
    const std::string_view power = s.substr(e + 1);
    std::from_chars(power.data() + (power[0] == '+' ? 1 : 0), power.data() + power.size(),
                    exponent);
    d.exponent = exponent;
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

// The number with only its first `keep` significant digits, the rest rounded away.
Decimal roundDigits(Decimal d, int keep) {
    if (keep >= static_cast<int>(d.digits.size())) return d;
    if (keep < 0) return Decimal{};
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = keep - 1;
        for (; i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9'; --i)
            d.digits[static_cast<std::size_t>(i)] = '0';
        if (i >= 0) {
            ++d.digits[static_cast<std::size_t>(i)];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty()) return Decimal{};
    return d;
}

Decimal roundDecimals(const Decimal& d, int decimals) {
    return roundDigits(d, d.exponent + 1 + decimals);
}

// Fixed notation with exactly `decimals` decimals; thousands grouped with commas when asked.
std::string fixedNotation(const Decimal& d, int decimals, bool thousands) {
    std::string out = d.negative && !d.zero() ? "-" : "";
    const int top = std::max(d.exponent, 0);
    for (int power = top; power >= 0; --power) {
        out += d.digitAt(power);
        if (thousands && power > 0 && power % 3 == 0) out += ',';
    }
    if (decimals > 0) {
        out += '.';
        for (int power = -1; power >= -decimals; --power)
            out += d.digitAt(power);
    }
    return out;
}

std::string dropTrailingZeros(std::string s) {
    if (s.find('.') == std::string::npos) return s;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

}  // namespace

std::string generalNumberText(double value) {
    const Decimal d = decimalOf(value);
    if (d.zero()) return "0";
    // A whole number of up to fifteen digits (a part or drawing number typed into a cell) in
    // full: the spreadsheet holds it exactly, and in a column wide enough shows it so; its
    // scientific form would lose digits in the drawing.
    if (d.exponent <= 14 && d.exponent + 1 >= static_cast<int>(d.digits.size()))
        return fixedNotation(d, 0, false);
    // Eleven characters: the integer digits, the point and as many decimals as are left; below 1
    // the leading "0." and zeros take their places too.
    if (d.exponent >= -4 && d.exponent <= 10) {
        const int decimals = d.exponent >= 0 ? std::max(0, 9 - d.exponent) : 9;
        const Decimal r = roundDecimals(d, decimals);
        if (!r.zero() && r.exponent <= 10)
            return dropTrailingZeros(fixedNotation(r, decimals, false));
    }
    const Decimal r = roundDigits(d, 6);
    std::string out = r.negative ? "-" : "";
    out += r.digits[0];
    if (r.digits.size() > 1) out += "." + r.digits.substr(1);
    out += r.exponent < 0 ? "E-" : "E+";
    const int power = std::abs(r.exponent);
    if (power < 10) out += '0';
    out += std::to_string(power);
    return out;
}

std::optional<std::string> formattedNumberText(double value, std::string_view code) {
    const auto equalsIgnoringCase = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(),
                          [](char x, char y) { return (x | 0x20) == (y | 0x20); });
    };
    if (code == "@" || equalsIgnoringCase(code, "General")) return generalNumberText(value);
    std::string_view rest = code;
    bool thousands = false;
    if (rest.substr(0, 5) == "#,##0") {
        thousands = true;
        rest.remove_prefix(5);
    } else if (rest.substr(0, 1) == "0") {
        rest.remove_prefix(1);
    } else {
        return std::nullopt;
    }
    int decimals = 0;
    if (!rest.empty() && rest[0] == '.') {
        rest.remove_prefix(1);
        while (!rest.empty() && rest[0] == '0') {
            ++decimals;
            rest.remove_prefix(1);
        }
        if (decimals == 0) return std::nullopt;
    }
    const bool percent = rest == "%";
    if (!rest.empty() && !percent) return std::nullopt;
    Decimal d = decimalOf(value);
    if (percent && !d.zero()) d.exponent += 2;
    std::string out = fixedNotation(roundDecimals(d, decimals), decimals, thousands);
    return percent ? out + "%" : out;
}

std::string_view builtinNumberFormat(int id) {
    switch (id) {
        case 0:
            return "General";
        case 1:
            return "0";
        case 2:
            return "0.00";
        case 3:
            return "#,##0";
        case 4:
            return "#,##0.00";
        case 9:
            return "0%";
        case 10:
            return "0.00%";
        case 49:
            return "@";
        default:
            return {};
    }
}

}  // namespace quernel::tablefile
