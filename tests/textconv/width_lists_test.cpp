#include "textconv/width_lists.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quernel {
namespace {

Text unit(char16_t c) {
    return Text(1, c);
}

Text pair(char16_t base, char16_t mark) {
    return Text{base, mark};
}

TEST(WidthLists, PairsHaveTheTabledSizes) {
    EXPECT_EQ(fullDigits.size(), 10u);
    EXPECT_EQ(halfDigits.size(), 10u);
    EXPECT_EQ(fullLetters.size(), 52u);
    EXPECT_EQ(halfLetters.size(), 52u);
    EXPECT_EQ(fullSymbols.size(), 33u);
    EXPECT_EQ(halfSymbols.size(), 33u);
    EXPECT_EQ(fullKana.size(), 84u);
    EXPECT_EQ(halfKana.size(), 84u);
}

TEST(WidthLists, DigitsAreInCodePointOrder) {
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fullDigits[i], unit(static_cast<char16_t>(0xFF10 + i)));
        EXPECT_EQ(halfDigits[i], unit(static_cast<char16_t>(u'0' + i)));
    }
}

TEST(WidthLists, LettersAreCapitalsThenSmallLetters) {
    for (int i = 0; i < 26; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fullLetters[i], unit(static_cast<char16_t>(0xFF21 + i)));
        EXPECT_EQ(halfLetters[i], unit(static_cast<char16_t>(u'A' + i)));
        EXPECT_EQ(fullLetters[26 + i], unit(static_cast<char16_t>(0xFF41 + i)));
        EXPECT_EQ(halfLetters[26 + i], unit(static_cast<char16_t>(u'a' + i)));
    }
}

TEST(WidthLists, SymbolsAsTabled) {
    struct Row {
        char16_t full;
        char16_t half;
    };
    const Row rows[33] = {
        {0xFF01, 0x21}, {0x201D, 0x22}, {0xFF03, 0x23}, {0xFF04, 0x24}, {0xFF05, 0x25},
        {0xFF06, 0x26}, {0x2019, 0x27}, {0x3000, 0x20}, {0xFF08, 0x28}, {0xFF09, 0x29},
        {0xFF0A, 0x2A}, {0xFF0B, 0x2B}, {0xFF0C, 0x2C}, {0xFF0D, 0x2D}, {0xFF0E, 0x2E},
        {0xFF0F, 0x2F}, {0xFF1A, 0x3A}, {0xFF1B, 0x3B}, {0xFF1C, 0x3C}, {0xFF1D, 0x3D},
        {0xFF1E, 0x3E}, {0xFF1F, 0x3F}, {0xFF20, 0x40}, {0xFF3B, 0x5B}, {0xFF3D, 0x5D},
        {0xFF3E, 0x5E}, {0xFF3F, 0x5F}, {0x2018, 0x60}, {0xFF5B, 0x7B}, {0xFF5D, 0x7D},
        {0xFF5C, 0x7C}, {0xFF5E, 0x7E}, {0xFFE5, 0x5C},
    };
    for (std::size_t i = 0; i < 33; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fullSymbols[i], unit(rows[i].full));
        EXPECT_EQ(halfSymbols[i], unit(rows[i].half));
    }
}

TEST(WidthLists, KanaSpotChecks) {
    struct Row {
        std::size_t index;
        Text full;
        Text half;
    };
    const Row rows[] = {
        {0, unit(0x30F4), pair(0xFF73, 0xFF9E)},   // ヴ
        {1, unit(0x30AC), pair(0xFF76, 0xFF9E)},   // ガ
        {5, unit(0x30B4), pair(0xFF7A, 0xFF9E)},   // ゴ
        {13, unit(0x30C5), pair(0xFF82, 0xFF9E)},  // ヅ
        {16, unit(0x30D0), pair(0xFF8A, 0xFF9E)},  // バ
        {20, unit(0x30DC), pair(0xFF8E, 0xFF9E)},  // ボ
        {21, unit(0x30D1), pair(0xFF8A, 0xFF9F)},  // パ
        {25, unit(0x30DD), pair(0xFF8E, 0xFF9F)},  // ポ
        {26, unit(0x30F2), unit(0xFF66)},          // ヲ
        {27, unit(0x30A1), unit(0xFF67)},          // ァ
        {34, unit(0x30E7), unit(0xFF6E)},          // ョ
        {35, unit(0x30C3), unit(0xFF6F)},          // ッ
        {36, unit(0x30FC), unit(0xFF70)},          // ー
        {37, unit(0x30A2), unit(0xFF71)},          // ア
        {42, unit(0x30AB), unit(0xFF76)},          // カ
        {54, unit(0x30C4), unit(0xFF82)},          // ツ
        {62, unit(0x30CF), unit(0xFF8A)},          // ハ
        {74, unit(0x30E8), unit(0xFF96)},          // ヨ
        {80, unit(0x30EF), unit(0xFF9C)},          // ワ
        {81, unit(0x30F3), unit(0xFF9D)},          // ン
        {82, unit(0x300C), unit(0xFF62)},          // 「
        {83, unit(0x300D), unit(0xFF63)},          // 」
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(fullKana[row.index], row.full);
        EXPECT_EQ(halfKana[row.index], row.half);
    }
}

// The 26 two-unit half-width entries come first, and each comes before the entry of its base
// letter: that order is what keeps a voiced pair from losing its sound mark.
TEST(WidthLists, VoicedKanaComeBeforeTheirBaseLetters) {
    for (std::size_t i = 0; i < halfKana.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fullKana[i].size(), 1u);
        if (i < 26) {
            ASSERT_EQ(halfKana[i].size(), 2u);
            EXPECT_EQ(halfKana[i][1], i < 21 ? 0xFF9E : 0xFF9F);
            std::size_t base = 0;
            while (base < halfKana.size() && halfKana[base] != halfKana[i].substr(0, 1))
                ++base;
            ASSERT_LT(base, halfKana.size()) << "base letter missing";
            EXPECT_GT(base, i);
        } else {
            EXPECT_EQ(halfKana[i].size(), 1u);
        }
    }
}

TEST(WidthLists, NoListRepeatsAnEntry) {
    const WidthList lists[] = {fullDigits,  halfDigits,  fullLetters, halfLetters,
                               fullSymbols, halfSymbols, fullKana,    halfKana};
    for (std::size_t i = 0; i < std::size(lists); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::set<TextView>(lists[i].begin(), lists[i].end()).size(), lists[i].size());
    }
}

}  // namespace
}  // namespace quernel
