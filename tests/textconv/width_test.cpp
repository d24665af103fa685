#include "textconv/width.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "textconv/width_lists.h"

namespace quernel {
namespace {

const char16_t kHighSurrogate = 0xD842;
const char16_t kLowSurrogate = 0xDFB7;

// The steps exactly as written: entry after entry, each a plain left-to-right replace-all that
// resumes after what it inserted. replaceByTable must give the same result, however it skips.
Text replaceStepByStep(Text text, WidthList from, WidthList to) {
    for (std::size_t i = 0; i < from.size() && i < to.size(); ++i) {
        if (from[i].empty()) continue;
        std::size_t pos = 0;
        while ((pos = text.find(from[i], pos)) != Text::npos) {
            text.replace(pos, from[i].size(), to[i]);
            pos += to[i].size();
        }
    }
    return text;
}

struct ListCase {
    const char* label;
    std::vector<TextView> from;
    std::vector<TextView> to;
    Text text;
    Text expected;
};

TEST(ReplaceByTable, AppliesEntriesOneAfterAnotherInListOrder) {
    const ListCase cases[] = {
        // A longer entry first takes its occurrences whole; the shorter one gets the rest.
        {"longer entry first", {u"ab", u"a"}, {u"X", u"Y"}, u"aab", u"YX"},
        // The shorter entry first leaves nothing for the longer one.
        {"shorter entry first", {u"a", u"ab"}, {u"Y", u"X"}, u"aab", u"YYb"},
        // A later entry sees what an earlier one inserted.
        {"later entry sees output", {u"a", u"b"}, {u"b", u"c"}, u"ab", u"cc"},
        {"inserted unit new to the text", {u"a", u"b"}, {u"b", u"c"}, u"xa", u"xc"},
        // An earlier entry does not see what a later one inserts.
        {"earlier entry does not", {u"b", u"a"}, {u"c", u"b"}, u"ab", u"bc"},
        // Inserted text is not scanned again within the step, so growing terminates.
        {"no rescan of growth", {u"a"}, {u"aa"}, u"aa", u"aaaa"},
        {"no rescan of shrink", {u"aa"}, {u"a"}, u"aaaa", u"aa"},
        // Left to right without overlaps.
        {"no overlaps", {u"aa"}, {u"b"}, u"aaa", u"ba"},
        {"replace by nothing", {u"-"}, {u""}, u"a-b-c", u"abc"},
        {"case-sensitive", {u"A"}, {u"x"}, u"aA", u"ax"},
        {"whole text", {u"abc"}, {u"Z"}, u"abc", u"Z"},
        {"no match", {u"q"}, {u"Z"}, u"abc", u"abc"},
        {"empty text", {u"a"}, {u"b"}, u"", u""},
        // An empty entry matches nothing instead of looping forever.
        {"empty from-entry", {u"", u"a"}, {u"X", u"b"}, u"aa", u"bb"},
        // Entries without a partner are ignored.
        {"longer from-list", {u"a", u"b"}, {u"x"}, u"ab", u"xb"},
        {"longer to-list", {u"a"}, {u"x", u"y"}, u"ab", u"xb"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(replaceByTable(c.text, c.from, c.to), c.expected);
        EXPECT_EQ(replaceStepByStep(c.text, c.from, c.to), c.expected);
    }
}

// The skipping of absent entries must never change a result: random texts over the list
// characters (with lone sound marks, surrogates and combining marks in between) through all
// eight list conversions, and random chained lists where one entry makes the next one's input.
TEST(ReplaceByTable, SameResultAsStepByStepOnRandomTexts) {
    std::vector<TextView> alphabet;
    for (WidthList list : {WidthList(fullDigits), WidthList(halfDigits), WidthList(fullLetters),
                           WidthList(halfLetters), WidthList(fullSymbols), WidthList(halfSymbols),
                           WidthList(fullKana), WidthList(halfKana)})
        alphabet.insert(alphabet.end(), list.begin(), list.end());
    const Text extras[] = {u"\uFF9E",
                           u"\uFF9F",
                           u"\u309B",
                           u"\u3099",
                           u"\u0301",
                           u"ヮ",
                           u"漢",
                           u"あ",
                           Text(1, kHighSurrogate),
                           Text(1, kLowSurrogate)};
    alphabet.insert(alphabet.end(), std::begin(extras), std::end(extras));

    const std::pair<WidthList, WidthList> pairs[] = {
        {halfKana, fullKana},       {fullKana, halfKana},       {halfDigits, fullDigits},
        {fullDigits, halfDigits},   {halfLetters, fullLetters}, {fullLetters, halfLetters},
        {halfSymbols, fullSymbols}, {fullSymbols, halfSymbols},
    };
    std::mt19937 random(20230210);
    auto randomText = [&](const std::vector<TextView>& from, std::size_t maxTokens) {
        Text text;
        const std::size_t tokens = random() % (maxTokens + 1);
        for (std::size_t k = 0; k < tokens; ++k)
            text += from[random() % from.size()];
        return text;
    };
    for (int round = 0; round < 3000; ++round) {
        const Text text = randomText(alphabet, 12);
        for (const auto& [from, to] : pairs)
            ASSERT_EQ(replaceByTable(text, from, to), replaceStepByStep(text, from, to))
                << "round " << round;
    }

    const std::vector<TextView> abc = {u"a", u"b", u"c", u"ab", u"ba", u"cc", u"abc", u""};
    for (int round = 0; round < 2000; ++round) {
        std::vector<Text> fromStore, toStore;
        for (int i = 0; i < 6; ++i) {
            fromStore.push_back(randomText(abc, 2));
            toStore.push_back(randomText(abc, 2));
        }
        const std::vector<TextView> from(fromStore.begin(), fromStore.end());
        const std::vector<TextView> to(toStore.begin(), toStore.end());
        const Text text = randomText(abc, 8);
        ASSERT_EQ(replaceByTable(text, from, to), replaceStepByStep(text, from, to))
            << "round " << round;
    }
}

// Pairs that toHalfWidth maps one way and toFullWidth the other.
struct WidthPair {
    const char* label;
    Text half;
    Text full;
};

const WidthPair kWidthPairs[] = {
    {"voiced katakana", u"ｶﾞ", u"ガ"},
    {"vu", u"ｳﾞ", u"ヴ"},
    {"semi-voiced", u"ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ", u"パピプペポ"},
    {"voiced wa and wo", u"ﾜﾞｦﾞ", u"ヷヺ"},
    {"small letters and tsu", u"ｧｨｩｪｫｬｭｮｯ", u"ァィゥェォャュョッ"},
    {"katakana word", u"ｶﾞｽｹｯﾄ ﾎﾞﾙﾄ", u"ガスケット\u3000ボルト"},
    {"space", u" ", u"\u3000"},
    {"backslash", u"\\", u"\uFF3C"},
    {"tilde", u"~", u"\uFF5E"},
    {"quote and apostrophe", u"\"'", u"\uFF02\uFF07"},
    {"grave accent", u"`", u"\uFF40"},
    {"ideographic comma and full stop", u"\uFF64\uFF61", u"\u3001\u3002"},
    {"corner brackets", u"\uFF62\uFF63", u"\u300C\u300D"},
    {"middle dot", u"\uFF65", u"\u30FB"},
    {"prolonged sound mark", u"\uFF70", u"\u30FC"},
    {"sound marks alone", u"\uFF9E\uFF9F", u"\u309B\u309C"},
    {"digits and letters", u"09AZaz", u"０９ＡＺａｚ"},
    {"cent pound not macron broken bar yen won", u"\u00A2\u00A3\u00AC\u00AF\u00A6\u00A5\u20A9",
     u"\uFFE0\uFFE1\uFFE2\uFFE3\uFFE4\uFFE5\uFFE6"},
};

TEST(SystemWidthMapping, MapsEachFormToTheOther) {
    for (const WidthPair& p : kWidthPairs) {
        SCOPED_TRACE(p.label);
        EXPECT_EQ(toHalfWidth(p.full), p.half);
        EXPECT_EQ(toFullWidth(p.half), p.full);
        // A text already in the target width stays as it is.
        EXPECT_EQ(toHalfWidth(p.half), p.half);
        EXPECT_EQ(toFullWidth(p.full), p.full);
    }
}

TEST(SystemWidthMapping, AsciiRoundTrip) {
    Text ascii;
    for (char16_t c = 0x20; c <= 0x7E; ++c)
        ascii.push_back(c);
    const Text full = toFullWidth(ascii);
    ASSERT_EQ(full.size(), ascii.size());
    EXPECT_EQ(full[0], 0x3000);
    for (std::size_t i = 1; i < full.size(); ++i)
        EXPECT_EQ(full[i], 0xFF01 + (i - 1)) << i;
    EXPECT_EQ(toHalfWidth(full), ascii);
}

// Every full-width katakana of the list pair and its half-width form, both ways: the list pair
// and the system mapping agree wherever both know the character.
TEST(SystemWidthMapping, AgreesWithTheKanaDigitAndLetterLists) {
    for (auto [full, half] : {std::pair<WidthList, WidthList>(fullKana, halfKana),
                              {fullDigits, halfDigits},
                              {fullLetters, halfLetters}}) {
        for (std::size_t i = 0; i < full.size(); ++i) {
            SCOPED_TRACE(toUtf8(full[i]));
            EXPECT_EQ(toHalfWidth(full[i]), half[i]);
            EXPECT_EQ(toFullWidth(half[i]), full[i]);
        }
    }
}

struct OneWay {
    const char* label;
    Text (*map)(TextView);
    Text text;
    Text expected;
};

TEST(SystemWidthMapping, OneWayCases) {
    const Text lone = Text(1, kHighSurrogate);
    const Text low = Text(1, kLowSurrogate);
    const OneWay cases[] = {
        // A sound mark after a letter without a voiced form stays a mark of its own.
        {"mark after a", toFullWidth, u"ｱﾞ", u"ア\u309B"},
        {"semi-voiced after ka", toFullWidth, u"ｶﾟ", u"カ\u309C"},
        {"mark first", toFullWidth, u"ﾞｶ", u"\u309Bカ"},
        {"letter last", toFullWidth, u"ｶﾞｶ", u"ガカ"},
        // Full-width letter and half-width mark are not composed.
        {"full base, half mark", toFullWidth, u"カﾞ", u"カ\u309B"},
        {"hiragana untouched", toHalfWidth, u"ひらがな", u"ひらがな"},
        {"kanji untouched", toHalfWidth, u"漢字", u"漢字"},
        {"kana without half form", toHalfWidth, u"ヮヰヱヵヶ", u"ヮヰヱヵヶ"},
        {"typographic quotes", toHalfWidth, u"\u201D\u2019\u2018", u"\u201D\u2019\u2018"},
        // Unpaired surrogates pass through, and a valid pair stays whole.
        {"lone high to half", toHalfWidth, u"Ａ" + lone + u"Ａ", u"A" + lone + u"A"},
        {"lone low to full", toFullWidth, u"A" + low + u"A", u"Ａ" + low + u"Ａ"},
        {"reversed pair", toFullWidth, low + lone, low + lone},
        {"surrogate pair", toHalfWidth, lone + low + u"ｶ", lone + low + u"ｶ"},
        {"high at end", toFullWidth, u"ｶ" + lone, u"カ" + lone},
        // Combining marks pass through and are not composed with a letter.
        {"combining voiced to half", toHalfWidth, u"カ\u3099", u"ｶ\u3099"},
        {"combining voiced to full", toFullWidth, u"ｶ\u3099", u"カ\u3099"},
        {"combining acute", toFullWidth, u"e\u0301", u"ｅ\u0301"},
        {"control characters", toFullWidth, u"\t\r\n", u"\t\r\n"},
        {"empty to half", toHalfWidth, u"", u""},
        {"empty to full", toFullWidth, u"", u""},
    };
    for (const OneWay& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.map(c.text), c.expected);
    }
}

}  // namespace
}  // namespace quernel
