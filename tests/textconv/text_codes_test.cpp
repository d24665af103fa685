#include "textconv/text_codes.h"

#include <gtest/gtest.h>

#include <string>

#include "textconv/conversion.h"

namespace quernel {
namespace {

struct ShownCase {
    const char* string;  // a TEXT's string, UTF-8
    const char* shown;   // what its cell shows
};

// A parts list's texts, and strings that end inside a code or name codes AutoCAD has not got.
TEST(TextCodes, CellShowsWhatAutoCadDraws) {
    const ShownCase cases[] = {
        {"%%c10", "⌀10"},
        {"45%%d", "45°"},
        {"%%p0.1", "±0.1"},
        {"100%%%", "100%"},
        {"%%u部品表%%u", "部品表"},
        {"%%C10 %%D %%P", "⌀10 ° ±"},  // letters of either case
        {"%%176 %%177 %%065", "° ± A"},
        {"%%1234", "{4"},          // three digits, no more
        {"%%c10 ⌀12", "⌀10 ⌀12"},  // a code and a typed symbol side by side
        {"50%", "50%"},            // a lone percent sign is itself
        {"", ""},
        // Left as written: cut off at the end, a number beyond a byte or naming a control
        // character, a letter AutoCAD has no code for.
        {"%%", "%%"},
        {"A%%1", "A%%1"},
        {"%%12", "%%12"},
        {"%%256", "%%256"},
        {"%%009 %%127 %%150", "%%009 %%127 %%150"},
        {"%%k", "%%k"},
        // Shown as written: typed into a cell, "%%d" would be a degree sign; and a text of
        // toggles only would look like an empty cell.
        {"%%%%d", "%%%%d"},
        {"%%u", "%%u"},
        {"%%u%%o%%o%%u", "%%u%%o%%o%%u"},
        {"%%u   %%u", "   "},  // an underlined blank to fill in
    };
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(c.string);
        EXPECT_EQ(toUtf8(shownText(fromUtf8(c.string))), c.shown);
    }
}

TEST(TextCodes, TogglesMarkWhatTheyUnderlineAndOverline) {
    const DrawnText d = drawTextCodes(u"%%uAB%%uC%%oD");
    EXPECT_EQ(d.text, u"ABCD");
    EXPECT_EQ(d.underline, (std::vector<TextSpan>{{0, 2}}));
    EXPECT_EQ(d.overline, (std::vector<TextSpan>{{3, 4}}));  // open to the end
    EXPECT_TRUE(drawTextCodes(u"%%u%%u").underline.empty());
}

struct WriteCase {
    const char* cell;      // what the cell says
    const char* previous;  // the text's string before
    const char* written;   // the string written
    bool dropped = false;  // formatting inside `previous` was given up
};

TEST(TextCodes, WhatACellWritesBack) {
    const WriteCase cases[] = {
        // Nothing changed in what the text draws: its string stays exactly as written.
        {"⌀10", "%%C10", "%%C10"},
        {"°", "%%176", "%%176"},
        {"部品表", "%%u部品表%%u", "%%u部品表%%u"},
        {"%%C10", "%%c10", "%%c10"},  // a code typed into the cell
        {"∅12", "%%C12", "%%C12"},
        {"⌀10 ⌀12", "%%c10 ⌀12", "%%c10 ⌀12"},
        // Typed symbols become codes, which SHX fonts draw.
        {"⌀12", "%%c10", "%%c12"},
        {"∅12", "", "%%c12"},
        {"30°", "45%%d", "30%%d"},
        {"±0.2", "%%p0.1", "%%p0.2"},
        {"⌀12 ⌀14", "%%c10 ⌀12", "%%c12 %%c14"},
        {"%%c16", "", "%%c16"},
        // Letters that look like a diameter stay letters.
        {"Ø12 φ12", "", "Ø12 φ12"},
        // A percent sign that would run into a code.
        {"50%", "40%", "50%"},
        {"%⌀", "", "%%%%%c"},
        {"%%k2", "%%k1", "%%k2"},
        // Toggles around the whole old string go around the new one.
        {"部品一覧", "%%u部品表%%u", "%%u部品一覧%%u"},
        {"B", "%%uA", "%%uB"},
        {"B", "%%U%%oA%%o%%U", "%%U%%oB%%o%%U"},
        {"山田", "%%u%%u", "%%u山田%%u"},
        {"山田", "%%u   %%u", "%%u山田%%u"},
        {"50%", "%%u40%%u", "%%u50%%%%%u"},  // the percent sign may not swallow the toggle
        {"a%%", "%%ub%%u", "%%ua%%%%%%%%u"},
        // Toggles inside the old string cannot be placed in a new one.
        {"ABD", "A%%uB%%uC", "ABD", true},
        // The cell's own toggles are the user's.
        {"%%uNew", "%%uOld%%u", "%%uNew"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(std::string(c.cell) + " <- " + c.previous);
        const TextCodesString s = textCodesString(fromUtf8(c.cell), fromUtf8(c.previous));
        EXPECT_EQ(toUtf8(s.text), c.written);
        EXPECT_EQ(s.droppedFormatting, c.dropped);
    }
}

// What is written draws what the cell showed, whatever the string was.
TEST(TextCodes, AShownTextWrittenBackDrawsTheSame) {
    const char* strings[] = {"%%c10",  "45%%d",     "%%u部品表%%u", "%%%%c",   "%%%%%c",
                             "%%%%d",  "50%%%%%%c", "%%1%%c",       "%%",      "A%%uB",
                             "%%256%", "%%%",       "%%o%%c%%o",    "a%%%%%%u"};
    for (const char* raw : strings) {
        SCOPED_TRACE(raw);
        const Text string = fromUtf8(raw);
        const Text written = textCodesString(shownText(string), u"x").text;
        EXPECT_EQ(drawTextCodes(written).text, drawTextCodes(string).text) << toUtf8(written);
    }
}

TEST(TextCodes, CandidatesShowTypedCodesAsSymbols) {
    EXPECT_EQ(shownTexts({u"⌀10", u"%%c10", u"%%C12", u"20"}),
              (std::vector<Text>{u"⌀10", u"⌀12", u"20"}));
    EXPECT_EQ(shownTexts({u"b", u"a"}), (std::vector<Text>{u"b", u"a"}));
}

// The width conversions leave every code as it is, whatever the menu entry.
TEST(TextCodes, WidthConversionsPassCodesOver) {
    const struct {
        Conversion conversion;
        Text text;
        Text expected;
    } cases[] = {
        {Conversion::FullWidth, u"%%c10", u"%%c１０"},
        {Conversion::FullWidth, u"%%u部品%%u", u"%%u部品%%u"},
        {Conversion::HalfSymbolsToFull, u"100%%% 5%", u"100%%%\u30005％"},
        {Conversion::HalfSymbolsToFull, u"%%", u"%%"},
        {Conversion::HalfDigitsToFull, u"%%123 4", u"%%123 ４"},
        {Conversion::HalfLettersToFull, u"%%cA%%D", u"%%cＡ%%D"},
        {Conversion::HalfWidth, u"%%c１０", u"%%c10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.text));
        EXPECT_EQ(convert(c.conversion, c.text), c.expected);
    }
}

}  // namespace
}  // namespace quernel
