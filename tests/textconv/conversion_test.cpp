#include "textconv/conversion.h"

#include <gtest/gtest.h>

#include <string>

namespace quernel {
namespace {

Text convertBy(const char* entry, const Text& text) {
    const std::optional<Conversion> conversion = conversionFor(entry);
    if (!conversion) {
        ADD_FAILURE() << "no conversion for " << entry;
        return text;
    }
    return convert(*conversion, text);
}

struct EntryCase {
    const char* entry;
    Text text;
    Text expected;
};

// The list conversions' edge cases, one row each.
TEST(ConvertByMenuEntry, EdgeCases) {
    const EntryCase cases[] = {
        {"N11", u"ｶﾞｷﾞｸﾞ", u"ガギグ"},
        {"N11", u"ｶ", u"カ"},
        {"N11", u"\uFF9E", u"\uFF9E"},  // a lone sound mark
        {"N11", u"ｦﾞ", u"ヲ\uFF9E"},    // no pair for it in the lists
        {"N16", u"ガ", u"ｶﾞ"},          // the text grows
        {"N16", u"ー", u"ｰ"},
        {"N14", u"\\", u"\uFFE5"},
        {"N14", u" ", u"\u3000"},
        {"N19", u"\uFFE5", u"\\"},
        {"N19", u"\uFF3C", u"\uFF3C"},
        {"N14", u"\"'`", u"\u201D\u2019\u2018"},
        {"N19", u"\u201D\u2019\u2018", u"\"'`"},
        {"N17", u"ABC１２３", u"ABC123"},
        {"N18", u"ABC１２３", u"ABC１２３"},
        {"N13", u"Aa", u"Ａａ"},
        // Voiced pairs are taken whole before their base letters, wherever they stand.
        {"N11", u"ﾊﾟﾊﾞﾊ", u"パバハ"},
        {"N11", u"ｳﾞｳ", u"ヴウ"},
        {"N16", u"ガス管", u"ｶﾞｽ管"},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + toUtf8(c.text));
        EXPECT_EQ(convertBy(c.entry, c.text), c.expected);
    }
}

// One text with every class in both widths, so that each entry shows which pair it applies and
// in which direction.
TEST(ConvertByMenuEntry, EachEntryConvertsItsClassInItsDirection) {
    const Text text = u"ｶﾞ1a!ガ１ａ！";
    const EntryCase cases[] = {
        {"N8", text, u"ｶﾞ1a!ｶﾞ1a!"},      {"N9", text, u"ガ１ａ！ガ１ａ！"},
        {"N11", text, u"ガ1a!ガ１ａ！"},  {"N12", text, u"ｶﾞ１a!ガ１ａ！"},
        {"N13", text, u"ｶﾞ1ａ!ガ１ａ！"}, {"N14", text, u"ｶﾞ1a！ガ１ａ！"},
        {"N16", text, u"ｶﾞ1a!ｶﾞ１ａ！"},  {"N17", text, u"ｶﾞ1a!ガ1ａ！"},
        {"N18", text, u"ｶﾞ1a!ガ１a！"},   {"N19", text, u"ｶﾞ1a!ガ１ａ!"},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(convertBy(c.entry, c.text), c.expected);
    }
}

TEST(ConvertByMenuEntry, OnlyTheTenEntriesHaveAConversion) {
    const std::pair<const char*, Conversion> known[] = {
        {"N8", Conversion::HalfWidth},          {"N9", Conversion::FullWidth},
        {"N11", Conversion::HalfKanaToFull},    {"N12", Conversion::HalfDigitsToFull},
        {"N13", Conversion::HalfLettersToFull}, {"N14", Conversion::HalfSymbolsToFull},
        {"N16", Conversion::FullKanaToHalf},    {"N17", Conversion::FullDigitsToHalf},
        {"N18", Conversion::FullLettersToHalf}, {"N19", Conversion::FullSymbolsToHalf},
    };
    for (const auto& [entry, conversion] : known) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(conversionFor(entry), conversion);
    }
    for (const char* other : {"N10", "N15", "N20", "N1", "n8", "N8 ", ""}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(conversionFor(other), std::nullopt);
    }
}

// Characters in none of the lists are never changed by the eight list entries.
TEST(ConvertByMenuEntry, ListEntriesLeaveOtherCharactersAlone) {
    const Text others =
        u"\u30FB\u3001\u3002\u309B\u309C\uFF9E\uFF9Fヮヰヱヵヶ\uFF02\uFF07\uFF3C\uFF40漢ひ";
    for (const char* entry : {"N11", "N12", "N13", "N14", "N16", "N17", "N18", "N19"}) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(convertBy(entry, others), others);
    }
}

// Empty cells stay empty; unpaired surrogates and combining marks come out as they went in,
// whole and in place, through every entry.
TEST(ConvertByMenuEntry, EmptyTextsAndBadInput) {
    const Text junk =
        Text{0xD800} + u"\u3099" + Text{0xDFFF, 0xDBFF} + u"\u0301\u309A" + Text{0xDC00};
    for (const ConversionEntry& e : conversionEntries) {
        SCOPED_TRACE(std::string(e.entry));
        EXPECT_EQ(convert(e.conversion, Text()), Text());
        EXPECT_EQ(convert(e.conversion, junk), junk);
    }
    // The same marks between convertible letters.
    EXPECT_EQ(convertBy("N16", Text{0xD800} + u"ガ\u3099"), Text{0xD800} + u"ｶﾞ\u3099");
    EXPECT_EQ(convertBy("N11", u"ｶ\u3099" + Text{0xDC00} + u"ﾞ"),
              u"カ\u3099" + Text{0xDC00} + u"ﾞ");
    EXPECT_EQ(convertBy("N8", u"ガ" + Text{0xDBFF}), u"ｶﾞ" + Text{0xDBFF});
}

TEST(ConvertByMenuEntry, OutOfRangeConversionLeavesTheTextAlone) {
    EXPECT_EQ(convert(static_cast<Conversion>(99), u"ｶﾞ"), u"ｶﾞ");
}

}  // namespace
}  // namespace quernel
