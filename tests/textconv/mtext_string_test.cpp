// MTEXT strings: the plain text a cell shows, and the string an edited cell writes back.
#include "textconv/mtext_string.h"

#include <gtest/gtest.h>

#include <string>

namespace quernel {
namespace {

struct PlainCase {
    const char* name;
    const char* contents;
    const char* plain;
};

class MTextPlain : public ::testing::TestWithParam<PlainCase> {};

TEST_P(MTextPlain, DropsTheFormattingAndKeepsTheText) {
    EXPECT_EQ(toUtf8(mtextPlainText(T(GetParam().contents))), GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MTextPlain,
    ::testing::Values(
        PlainCase{"PlainStaysPlain", "部品表 No.1", "部品表 No.1"},
        PlainCase{"ParagraphsAndColumnBreaks", "一行目\\P二行目\\N三行目",
                  "一行目\n二行目\n三行目"},
        PlainCase{"CodesToTheSemicolon",
                  "\\A1;\\C5;\\c255;\\fMS Gothic|b1|i0|c128|p49;\\H2.5x;\\Q15;\\T1.2;\\W0.8;"
                  "\\pxi-3,l3,t3;表題",
                  "表題"},
        PlainCase{"BracesGroupAndVanish", "{\\H3;大}小{\\C1;赤}", "大小赤"},
        PlainCase{"EscapedCharactersAsThemselves", "a\\\\b \\{c\\} d\\~e", "a\\b {c} d\u00A0e"},
        PlainCase{"SwitchesVanish", "\\Lunder\\l \\Oover\\o \\Kstrike\\k", "under over strike"},
        PlainCase{"Stacks", "1\\S1/2; \\S+0.1^-0.2; \\Sx#y;", "11/2 +0.1/-0.2 x/y"},
        PlainCase{"EscapesInsideAStack", "\\S1\\/2/3;", "1/2/3"},
        PlainCase{"UnknownCodeStaysAsWritten", "a\\Zb", "a\\Zb"},
        PlainCase{"CodeWithoutItsSemicolonRunsToTheEnd", "x\\H2.5", "x"},
        PlainCase{"TrailingBackslashStays", "x\\", "x\\"}, PlainCase{"EmptyStaysEmpty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct StringCase {
    const char* name;
    const char* plain;
    const char* previous;
    const char* contents;
    bool dropped;
};

class MTextStringOf : public ::testing::TestWithParam<StringCase> {};

TEST_P(MTextStringOf, EscapesThePlainTextAndKeepsTheWrappingFormat) {
    const StringCase& c = GetParam();
    const MTextString s = mtextString(T(c.plain), T(c.previous));
    EXPECT_EQ(toUtf8(s.contents), c.contents);
    EXPECT_EQ(s.droppedFormatting, c.dropped);
    // What is written reads back as the plain text the cell holds.
    EXPECT_EQ(toUtf8(mtextPlainText(s.contents)), c.plain);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MTextStringOf,
    ::testing::Values(
        StringCase{"PlainOverPlain", "新", "旧", "新", false},
        StringCase{"LineFeedsAsParagraphs", "一行目\n二行目\n", "", "一行目\\P二行目\\P", false},
        StringCase{"SpecialCharactersEscaped", "a\\b {c} d\u00A0e", "x", "a\\\\b \\{c\\} d\\~e",
                   false},
        StringCase{"WrappingGroupKept", "新しい", "{\\fMS Gothic|b0|i0|c128|p49;\\H2.5;\\C1;古い}",
                   "{\\fMS Gothic|b0|i0|c128|p49;\\H2.5;\\C1;新しい}", false},
        StringCase{"LeadingCodesKept", "b", "\\H3.5x;\\c255;a", "\\H3.5x;\\c255;b", false},
        StringCase{"InnerFormattingDropped", "赤と青", "{\\fArial;\\C1;赤}と{\\C5;青}", "赤と青",
                   true},
        StringCase{"GroupNotAroundEverythingIsNoWrapping", "x\ny", "{\\H2;a}b", "x\\Py", true},
        StringCase{"WrappingKeptOtherFormattingDropped", "1/2", "{\\H2.5;\\S1/2;}", "{\\H2.5;1/2}",
                   true},
        StringCase{"UnbalancedBracesDoNotWrap", "z", "{\\H2;a", "z", true},
        StringCase{"EscapesOnlyAreNoFormatting", "z", "a\\Pb\\\\c\\{", "z", false},
        StringCase{"CodeWithoutSemicolonIsNoWrapping", "z", "\\H2", "z", true},
        StringCase{"EmptyPrevious", "", "", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quernel
