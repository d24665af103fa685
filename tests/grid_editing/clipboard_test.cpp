#include "grid/clipboard.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "grid_fixtures.h"

namespace quernel {
namespace {

using test::CellText;
using test::FakeClipboard;
using test::fillMarked;
using test::markedWith;

// ---- splitting ------------------------------------------------------------------------------

struct SplitCase {
    const char* name;
    Text text;
    char16_t delimiter;
    std::vector<Text> pieces;
};

class SplitPiecesTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitPiecesTest, GivesThePieces) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(splitPieces(c.text, c.delimiter), c.pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, SplitPiecesTest,
    ::testing::Values(
        SplitCase{"EmptyText", u"", u'\t', {}},
        SplitCase{"TwoFields", u"a\tb", u'\t', {u"a", u"b"}},
        SplitCase{"TrailingDelimiter", u"a\t", u'\t', {u"a", u""}},
        SplitCase{"LoneDelimiter", u"\t", u'\t', {u"", u""}},
        SplitCase{"DoubleDelimiter", u"a\t\tb", u'\t', {u"a", u"", u"b"}},
        SplitCase{"LeadingDelimiter", u"\ta", u'\t', {u"", u"a"}},
        SplitCase{"QuotedKeepsDelimiter", u"\"a\tb\"\tc", u'\t', {u"a\tb", u"c"}},
        SplitCase{"DoubledQuoteIsOne", u"\"a\"\"b\"", u'\t', {u"a\"b"}},
        SplitCase{"EmptyQuoted", u"\"\"", u'\t', {u""}},
        SplitCase{"UnclosedQuoteRunsToEnd", u"\"ab\tc", u'\t', {u"ab\tc"}},
        SplitCase{"AfterClosingQuoteOwnPiece", u"\"ab\"cd\te", u'\t', {u"ab", u"cd", u"e"}},
        SplitCase{"QuoteInsideIsOrdinary", u"x\"y\tz", u'\t', {u"x\"y", u"z"}},
        SplitCase{"QuotedThenTrailingDelimiter", u"\"a\"\t", u'\t', {u"a", u""}},
        SplitCase{"LinesKeepTheirCr", u"a\r\nb\r\n", u'\n', {u"a\r", u"b\r", u""}},
        SplitCase{"QuotedCellAcrossLf", u"\"p\nq\"\tr\r\n", u'\n', {u"p\nq", u"\tr\r", u""}},
        SplitCase{"NulIsOrdinary", Text(u"a\0b\tc", 5), u'\t', {Text(u"a\0b", 3), u"c"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- copy text ------------------------------------------------------------------------------

TEST(ClipboardText, OneEmptyCellIsCrLfAlone) {
    StringGrid g;
    g.setSelection({2, 2, 2, 2});
    EXPECT_EQ(selectionClipboardText(g), u"\r\n");
}

TEST(ClipboardText, RowsWithTabsAndCrLfAfterEveryRow) {
    StringGrid g;
    g.setCell(1, 1, u"a");
    g.setCell(2, 1, u"b");
    g.setCell(1, 2, u"c");
    g.setCell(2, 2, u"d");
    g.setSelection({1, 1, 2, 2});
    EXPECT_EQ(selectionClipboardText(g), u"a\tb\r\nc\td\r\n");
}

TEST(ClipboardText, CellsThatWouldSplitGoOutQuotedAsSpreadsheetsWriteThem) {
    StringGrid g;
    g.setCell(1, 1, u"x\"y");
    g.setCell(2, 1, u"p\tq");
    g.setCell(3, 1, u"\"r\"");
    g.setCell(4, 1, u"two\nlines");
    g.setCell(1, 2, u"plain 'as' ever");
    g.setCell(2, 2, u"cr\r");
    EXPECT_EQ(clipboardText(g, {1, 1, 4, 2}),
              u"\"x\"\"y\"\t\"p\tq\"\t\"\"\"r\"\"\"\t\"two\nlines\"\r\n"
              u"plain 'as' ever\t\"cr\r\"\t\t\r\n");
}

// A block copied and pasted back over itself changes no cell, also where the cells beside it
// hold text and the block's last column needs quotes.
TEST(ClipboardText, ABlockPastedBackOverItselfLeavesItsNeighbours) {
    StringGrid g;
    g.setColCount(5);
    g.setRowCount(4);
    for (std::int32_t r = 0; r < 4; ++r) {
        for (std::int32_t c = 0; c < 5; ++c)
            g.setCell(c, r, u"n" + decText(c) + decText(r));
    }
    g.setCell(2, 1, u"two\nlines");
    g.setCell(2, 2, u"tab\there");
    g.setCell(2, 3, u"say \"hi\"");
    const auto before = test::allTexts(g);
    const Text copied = clipboardText(g, {1, 1, 2, 3});
    g.setSelection({1, 1, 1, 1});
    pasteText(g, copied);
    EXPECT_EQ(test::allTexts(g), before);
}

// What Ctrl+C puts on the clipboard pastes back as the same cells, however they are filled.
TEST(ClipboardText, PastesBackAsTheSameCells) {
    const std::vector<Text> cells{u"a\tb", u"\"", u"x\ny\n", u"\"q\"", u"",     u" ",
                                  u"\t",   u"\n", u"z",      u"1\"2",  u"\"\"", u"end"};
    StringGrid from;
    for (std::size_t i = 0; i < cells.size(); ++i)
        from.setCell(1 + static_cast<std::int32_t>(i % 3), 1 + static_cast<std::int32_t>(i / 3),
                     cells[i]);
    const Text copied = clipboardText(from, {1, 1, 3, 4});
    StringGrid to;
    to.setSelection({1, 1, 1, 1});
    pasteText(to, copied);
    EXPECT_EQ(test::allTexts(to), test::allTexts(from));
}

TEST(ClipboardText, CellsOutsideTheGridAreLeftOut) {
    StringGrid g;  // 5 x 5
    g.setCell(4, 4, u"z");
    EXPECT_EQ(clipboardText(g, {3, 4, 9, 9}), u"\tz\r\n");
    EXPECT_EQ(clipboardText(g, {7, 7, 9, 9}), u"");
}

// ---- paste ----------------------------------------------------------------------------------

struct PasteCase {
    const char* name;
    GridRect selection;
    Text text;
    std::vector<CellText> writes;
};

class PasteTextTest : public ::testing::TestWithParam<PasteCase> {};

constexpr std::int32_t kCols = 6;
constexpr std::int32_t kRows = 12;

TEST_P(PasteTextTest, WritesExactlyTheseCells) {
    const PasteCase& c = GetParam();
    StringGrid g;
    fillMarked(g, kCols, kRows);
    g.setSelection(c.selection);
    pasteText(g, c.text);
    EXPECT_EQ(test::allTexts(g), markedWith(kCols, kRows, c.writes));
    EXPECT_TRUE(test::objectsUntouched(g));
    EXPECT_EQ(g.colCount(), kCols);
    EXPECT_EQ(g.rowCount(), kRows);
    EXPECT_EQ(g.selection(), c.selection);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, PasteTextTest,
    ::testing::Values(
        PasteCase{
            "OneLineDownAColumn",
            {2, 5, 2, 7},
            u"x\ty\r\n",
            {{2, 5, u"x"}, {2, 6, u"x"}, {2, 7, u"x"}, {3, 5, u"y"}, {3, 6, u"y"}, {3, 7, u"y"}}},
        PasteCase{"TwoLinesOverFiveRows",
                  {1, 1, 1, 5},
                  u"1\r\n2\r\n",
                  {{1, 1, u"1"}, {1, 2, u"2"}, {1, 3, u"1"}, {1, 4, u"2"}, {1, 5, u"1"}}},
        PasteCase{"ThreeLinesIntoOneRow",
                  {1, 2, 3, 2},
                  u"a\r\nb\r\nc\r\n",
                  {{1, 2, u"a"}, {1, 3, u"b"}, {1, 4, u"c"}}},
        PasteCase{"LastRepetitionCutAtBottom",
                  {1, 1, 1, 4},
                  u"a\r\nb\r\nc",
                  {{1, 1, u"a"}, {1, 2, u"b"}, {1, 3, u"c"}, {1, 4, u"a"}}},
        PasteCase{"BlankLastLineOfTabsDropped",
                  {1, 1, 1, 3},
                  u"a\r\n \t",
                  {{1, 1, u"a"}, {1, 2, u"a"}, {1, 3, u"a"}}},
        PasteCase{"OnlyOneLineDropped", {1, 1, 1, 4}, u"a\r\n\r\n", {{1, 1, u"a"}, {1, 3, u"a"}}},
        PasteCase{"EmptyMiddleLineLeavesRows",
                  {1, 1, 1, 3},
                  u"a\r\n\r\nb\r\n",
                  {{1, 1, u"a"}, {1, 3, u"b"}}},
        PasteCase{
            "TabOnlyLineWritesTwoEmptyCells", {2, 3, 2, 3}, u"\t\r\n", {{2, 3, u""}, {3, 3, u""}}},
        PasteCase{"LoneCrDoesNotEndALine", {1, 1, 1, 1}, u"a\rb", {{1, 1, u"ab"}}},
        PasteCase{"QuotedCellAcrossLfStaysInItsRow",
                  {1, 1, 1, 1},
                  u"\"p\r\nq\"\tr\r\n",
                  {{1, 1, u"p\nq"}, {2, 1, u"r"}}},
        PasteCase{"QuotedCellAcrossLfInTheMiddleOfARow",
                  {1, 1, 1, 1},
                  u"a\t\"p\nq\"\tb\r\nc\r\n",
                  {{1, 1, u"a"}, {2, 1, u"p\nq"}, {3, 1, u"b"}, {1, 2, u"c"}}},
        PasteCase{"AfterTheClosingQuoteAFieldOfItsOwn",
                  {1, 1, 1, 1},
                  u"\"ab\"cd\te",
                  {{1, 1, u"ab"}, {2, 1, u"cd"}, {3, 1, u"e"}}},
        // A quoted last field of a row ends at the row's CR LF: the cell to the right of the
        // block keeps its text.
        PasteCase{"QuotedLastFieldBeforeCrLf",
                  {1, 1, 1, 1},
                  u"a\t\"p\nq\"\r\nb\t\"x\"\"y\"\r\n",
                  {{1, 1, u"a"}, {2, 1, u"p\nq"}, {1, 2, u"b"}, {2, 2, u"x\"y"}}},
        PasteCase{
            "QuotedLastFieldBeforeCrAtTheEnd", {2, 3, 2, 3}, u"\"t\tu\"\r", {{2, 3, u"t\tu"}}},
        PasteCase{"TextAfterTheClosingQuoteAndACr",
                  {1, 1, 1, 1},
                  u"\"ab\"\rcd\te\r\n",
                  {{1, 1, u"ab"}, {2, 1, u"cd"}, {3, 1, u"e"}}},
        PasteCase{"QuoteInsideAFieldIsOrdinary",
                  {1, 1, 1, 1},
                  u"x\"y\tz\"\r\n",
                  {{1, 1, u"x\"y"}, {2, 1, u"z\""}}},
        PasteCase{"QuotedFieldRunsAcrossTab",
                  {1, 1, 1, 1},
                  u"a\t\"p\tq\"\tb\r\n",
                  {{1, 1, u"a"}, {2, 1, u"p\tq"}, {3, 1, u"b"}}},
        PasteCase{"NearTheEdgesDropsTheRest",
                  {4, 10, 5, 11},
                  u"1\t2\t3\r\n4\t5\t6\r\n7\t8\t9\r\n",
                  {{4, 10, u"1"}, {5, 10, u"2"}, {4, 11, u"4"}, {5, 11, u"5"}}},
        PasteCase{
            "FieldsRunPastTheSelection",
            {1, 1, 1, 2},
            u"a\tb\tc\r\n",
            {{1, 1, u"a"}, {2, 1, u"b"}, {3, 1, u"c"}, {1, 2, u"a"}, {2, 2, u"b"}, {3, 2, u"c"}}},
        PasteCase{"EmptyText", {1, 1, 3, 3}, u"", {}},
        PasteCase{"OnlyCrLf", {1, 1, 3, 3}, u"\r\n", {}},
        PasteCase{"OnlyBlanks", {1, 1, 3, 3}, u"  \t ", {}},
        PasteCase{"UnmatchedQuoteTakesTheRest",
                  {1, 1, 1, 1},
                  u"\"abc\tdef\r\nxyz",
                  {{1, 1, u"abc\tdef\nxyz"}}},
        PasteCase{"UnmatchedQuoteAfterAField",
                  {1, 1, 1, 1},
                  u"a\t\"bc\r\nd",
                  {{1, 1, u"a"}, {2, 1, u"bc\nd"}}},
        PasteCase{"NulsKept",
                  {1, 1, 1, 1},
                  Text(u"a\0b\tc", 5),
                  {{1, 1, Text(u"a\0b", 3)}, {2, 1, u"c"}}},
        PasteCase{"LinesBelowTheGridDropped",
                  {1, 10, 1, 11},
                  u"a\r\nb\r\nc\r\nd\r\n",
                  {{1, 10, u"a"}, {1, 11, u"b"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PasteText, TenMegabytesOfFieldsStayInsideTheGrid) {
    StringGrid g;
    fillMarked(g, kCols, kRows);
    g.setSelection({4, 11, 5, 11});
    Text text;
    text.reserve(10u << 20);
    while (text.size() < (10u << 20))
        text += u"xy\t";
    pasteText(g, text);
    EXPECT_EQ(test::allTexts(g), markedWith(kCols, kRows, {{4, 11, u"xy"}, {5, 11, u"xy"}}));
    EXPECT_EQ(g.colCount(), kCols);
}

TEST(PasteText, TenMegabytesOfLinesStayInsideTheGrid) {
    StringGrid g;
    fillMarked(g, kCols, kRows);
    g.setSelection({5, 10, 5, 11});
    Text text;
    while (text.size() < (10u << 20))
        text += u"ab\tcd\r\n";
    pasteText(g, text);
    EXPECT_EQ(test::allTexts(g), markedWith(kCols, kRows, {{5, 10, u"ab"}, {5, 11, u"ab"}}));
    EXPECT_EQ(g.rowCount(), kRows);
}

TEST(PasteText, RepaintsOnceForTheWholeBlock) {
    StringGrid g;
    fillMarked(g, kCols, kRows);
    g.setSelection({1, 1, 3, 9});
    const auto before = g.repaintCount();
    pasteText(g, u"a\tb\r\nc\td\r\n");
    EXPECT_EQ(g.repaintCount(), before + 1);
}

// ---- the clipboard port -------------------------------------------------------------------

TEST(PutClipboardText, BusyClipboardCostsTenAttemptsAndTenWaits) {
    FakeClipboard clip;
    clip.busyAttempts = -1;
    std::vector<int> waits;
    EXPECT_FALSE(putClipboardText(clip, u"t", 10, [&](int ms) { waits.push_back(ms); }));
    EXPECT_EQ(clip.attempts, 10);
    EXPECT_EQ(waits, std::vector<int>(10, 250));
    EXPECT_EQ(clip.stored, u"");
}

TEST(PutClipboardText, SuccessOnTheThirdAttempt) {
    FakeClipboard clip;
    clip.busyAttempts = 2;
    std::vector<int> waits;
    EXPECT_TRUE(putClipboardText(clip, u"t", 10, [&](int ms) { waits.push_back(ms); }));
    EXPECT_EQ(clip.attempts, 3);
    EXPECT_EQ(waits, (std::vector<int>{250, 250}));
    EXPECT_EQ(clip.stored, u"t");
}

TEST(PutClipboardText, SuccessOnTheLastAttempt) {
    FakeClipboard clip;
    clip.busyAttempts = 9;
    int waits = 0;
    EXPECT_TRUE(putClipboardText(clip, u"t", 10, [&](int) { ++waits; }));
    EXPECT_EQ(clip.attempts, 10);
    EXPECT_EQ(waits, 9);
}

TEST(PutClipboardText, NoAttemptsFail) {
    FakeClipboard clip;
    int waits = 0;
    EXPECT_FALSE(putClipboardText(clip, u"t", 0, [&](int) { ++waits; }));
    EXPECT_EQ(clip.attempts, 0);
    EXPECT_EQ(waits, 0);
}

TEST(PutClipboardText, OtherErrorsAreNotCaught) {
    FakeClipboard clip;
    clip.throwOnPut = true;
    int waits = 0;
    EXPECT_THROW(putClipboardText(clip, u"t", 10, [&](int) { ++waits; }), std::runtime_error);
    EXPECT_EQ(clip.attempts, 1);
    EXPECT_EQ(waits, 0);
}

TEST(CopySelection, GivesTheTextOnSuccessAndNothingWhenBusy) {
    StringGrid g;
    g.setCell(1, 1, u"a");
    g.setSelection({1, 1, 1, 1});
    FakeClipboard clip;
    EXPECT_EQ(copySelection(g, clip, [](int) {}), std::optional<Text>(u"a\r\n"));
    EXPECT_EQ(clip.stored, u"a\r\n");

    FakeClipboard busy;
    busy.busyAttempts = -1;
    int waits = 0;
    EXPECT_EQ(copySelection(g, busy, [&](int) { ++waits; }), std::nullopt);
    EXPECT_EQ(busy.attempts, kClipboardAttempts);
    EXPECT_EQ(waits, kClipboardAttempts);
}

// ---- emptying ---------------------------------------------------------------------------------

TEST(EmptyCells, EmptiesTheTextsInsideTheGridOnlyAndRepaintsOnce) {
    StringGrid g;
    fillMarked(g, kCols, kRows);
    const auto before = g.repaintCount();
    emptyCells(g, {4, 10, 9, 20});
    EXPECT_EQ(test::allTexts(g),
              markedWith(kCols, kRows, {{4, 10, u""}, {5, 10, u""}, {4, 11, u""}, {5, 11, u""}}));
    EXPECT_TRUE(test::objectsUntouched(g));
    EXPECT_EQ(g.repaintCount(), before + 1);
    emptyCells(g, {7, 1, 9, 2});  // beside the grid: nothing
    EXPECT_EQ(g.repaintCount(), before + 1);
}

TEST(SelectAll, SelectsEveryNonFixedCellAndRepaints) {
    StringGrid g;
    g.setColCount(7);
    g.setRowCount(9);
    g.setFixedRows(2);
    const auto before = g.repaintCount();
    selectAll(g);
    EXPECT_EQ(g.selection(), (GridRect{1, 2, 6, 8}));
    EXPECT_EQ(g.col(), 6);
    EXPECT_EQ(g.row(), 8);
    EXPECT_EQ(g.anchorCol(), 1);
    EXPECT_EQ(g.anchorRow(), 2);
    EXPECT_GT(g.repaintCount(), before);
}

}  // namespace
}  // namespace quernel
