#include "textconv/conversion.h"

#include <gtest/gtest.h>

#include <string>

namespace quernel {
namespace {

// The text converted as the menu entry of that name converts it.
Text convertBy(const char* entry, const Text& text) {
    for (const ConversionEntry& e : conversionEntries) {
        if (e.entry == entry) return convert(e.conversion, text);
    }
    ADD_FAILURE() << "no conversion for " << entry;
    return text;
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

TEST(ConversionEntries, NameEachMenuEntryOnceInMenuOrder) {
    const struct {
        const char* separatorBefore;
        const char* entry;
        const char16_t* caption;
        Conversion conversion;
    } menu[] = {
        {"", "N8", u"全角->半角", Conversion::HalfWidth},
        {"", "N9", u"半角->全角", Conversion::FullWidth},
        {"N10", "N11", u"半角カタカナ->全角", Conversion::HalfKanaToFull},
        {"", "N12", u"半角数字->全角", Conversion::HalfDigitsToFull},
        {"", "N13", u"半角アルファベット->全角", Conversion::HalfLettersToFull},
        {"", "N14", u"半角記号->全角", Conversion::HalfSymbolsToFull},
        {"N15", "N16", u"全角カタカナ->半角", Conversion::FullKanaToHalf},
        {"", "N17", u"全角数字->半角", Conversion::FullDigitsToHalf},
        {"", "N18", u"全角アルファベット->半角", Conversion::FullLettersToHalf},
        {"", "N19", u"全角記号->半角", Conversion::FullSymbolsToHalf},
    };
    ASSERT_EQ(std::size(menu), conversionEntries.size());
    for (std::size_t i = 0; i < conversionEntries.size(); ++i) {
        SCOPED_TRACE(menu[i].entry);
        const ConversionEntry& e = conversionEntries[i];
        EXPECT_EQ(e.separatorBefore, menu[i].separatorBefore);
        EXPECT_EQ(e.entry, menu[i].entry);
        EXPECT_EQ(e.caption, menu[i].caption);
        EXPECT_EQ(e.conversion, menu[i].conversion);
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
