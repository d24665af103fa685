/*
 * Checks the tab-separated form of a grid from single cells up to whole files. Escaping turns
 * tabs, line ends and backslashes inside a cell into backslash pairs, so a raw tab or line end in
 * the text can only be a separator. Printed grids are parsed back into rows, and rows are then
 * either written into a grid's data cells or compared with its shape and headers. Row 0 and column
 * 0 hold headers, and cells are addressed column first.
 */
#include <gtest/gtest.h>

#include "tablefile/tsv.h"

namespace quernel::tablefile {
namespace {

struct EscapeCase {
    const char16_t* cell;
    const char* escaped;
};

class CellEscape : public ::testing::TestWithParam<EscapeCase> {};

// The backslash itself is doubled, so the path C:\dir\t comes back with a backslash and a t
// instead of a tab.
TEST_P(CellEscape, RoundTrips) {
    const auto& c = GetParam();
    EXPECT_EQ(escapeCell(c.cell), c.escaped);
    EXPECT_EQ(unescapeCell(c.escaped), c.cell);
}

INSTANTIATE_TEST_SUITE_P(Cases, CellEscape,
                         ::testing::Values(EscapeCase{u"", ""}, EscapeCase{u"plain", "plain"},
                                           EscapeCase{u"a\tb", "a\\tb"},
                                           EscapeCase{u"two\nlines\r", "two\\nlines\\r"},
                                           EscapeCase{u"C:\\dir\\t", "C:\\\\dir\\\\t"},
                                           EscapeCase{u"部品表", "部品表"}));

// Neither the unknown pair \q nor a lone backslash at the end of the text is an error; both are
// kept as they stand.
TEST(CellEscape, UnknownEscapeKeepsItsBackslash) {
    EXPECT_EQ(unescapeCell("a\\qb\\"), u"a\\qb\\");
}

TEST(Tsv, PrintsEveryCellAndParsesItBack) {
    StringGrid g;
    g.setRowCount(2);
    g.setColCount(3);
    g.setCell(1, 1, u"x\ty");
    g.setCell(2, 0, u"2");
    g.setObject(1, 1, 0x1000000AB);
    EXPECT_EQ(gridTexts(g), "\t\t2\n\tx\\ty\t\n");
    EXPECT_EQ(gridObjects(g), "0\t0\t0\n0\t1000000AB\t0\n");

    // The input differs from what gridTexts printed by a byte-order mark and CRLF line ends, and
    // must still give the same cells. Splitting at raw tabs comes before unescaping, otherwise
    // x\ty would become two cells.
    auto rows = parseTsv("\xEF\xBB\xBF\t\t2\r\n\tx\\ty\t\r\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], (std::vector<Text>{u"", u"x\ty", u""}));
}

TEST(Tsv, AppliesDataCellsOnlyInsideTheGrid) {
    StringGrid g;  // 5 x 5
    g.setCell(1, 1, u"keep header?");
    g.setCell(2, 2, u"left alone");
    auto rows = parseTsv("H\tH\tH\nh\tnew\n\n9\t9\t9\t9\t9\t9\t9\n");
    rows.resize(8, {u"x", u"y"});  // rows below the grid are ignored
    // One cell comes from "new". The row of seven 9s gives four, since its first is in the header
    // column and its last two lie past column 4. Row 4 gives one, the y; rows 5 to 7 fall below
    // the grid.
    EXPECT_EQ(applyCells(g, rows), 1 + 4 + 1);
    EXPECT_EQ(g.cell(0, 0), u"");  // header row and column are not applied
    EXPECT_EQ(g.cell(1, 1), u"new");
    // Row 2 of the input is an empty line, and a row too short to reach a column leaves the grid's
    // cell there unchanged.
    EXPECT_EQ(g.cell(2, 2), u"left alone");
    EXPECT_EQ(g.cell(4, 3), u"9");
    EXPECT_EQ(g.cell(1, 4), u"y");
}

struct ShapeCase {
    const char* name;
    const char* tsv;
    const char* mismatch;  // empty when the file fits
};

class Shape : public ::testing::TestWithParam<ShapeCase> {};

// A table of 3 rows of 4 cells, numbered as extract prints it.
TEST_P(Shape, OnlyTheTablesOwnShapeFits) {
    StringGrid g;
    g.setRowCount(3);
    g.setColCount(4);
    // Headers count from 1 and the corner stays empty, so the case with a 0 in the corner is a
    // mismatch.
    for (int c = 1; c < 4; ++c)
        g.setCell(c, 0, decText(c));
    for (int r = 1; r < 3; ++r)
        g.setCell(0, r, decText(r));
    // Only size and headers are compared: the fitting cases hold a, b and c where the grid's data
    // cells are empty.
    EXPECT_EQ(shapeMismatch(g, parseTsv(GetParam().tsv)), GetParam().mismatch);
}

// The ragged case has rows of 4, 3 and 5 cells, hence "3 to 5" in its message. The case names
// become part of the test names, where GoogleTest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Shape,
    ::testing::Values(
        ShapeCase{"fits", "\t1\t2\t3\n1\ta\tb\tc\n2\t\t\t\n", ""},
        ShapeCase{"fits_crlf_no_last_line_end", "\t1\t2\t3\r\n1\ta\tb\tc\r\n2\t\t\t", ""},
        ShapeCase{"smaller", "\t1\n1\tx\n",
                  "the edits file has 2 rows of 2 cells, the table 3 rows of 4 cells (header row "
                  "and column included)"},
        ShapeCase{"one_row_more", "\t1\t2\t3\n1\ta\tb\tc\n2\t\t\t\n3\t\t\t\n",
                  "the edits file has 4 rows of 4 cells, the table 3 rows of 4 cells (header row "
                  "and column included)"},
        ShapeCase{"ragged", "\t1\t2\t3\n1\ta\tb\n2\t\t\t\t\n",
                  "the edits file has 3 rows of 3 to 5 cells, the table 3 rows of 4 cells "
                  "(header row and column included)"},
        ShapeCase{"empty", "",
                  "the edits file has 0 rows of 0 cells, the table 3 rows of 4 cells (header row "
                  "and column included)"},
        ShapeCase{"header_row", "\t1\t3\t2\n1\ta\tb\tc\n2\t\t\t\n",
                  "the header row or column of the edits file is not the table's; the table has 3 "
                  "rows of 4 cells (header row and column included)"},
        ShapeCase{"header_column", "\t1\t2\t3\n1\ta\tb\tc\nx\t\t\t\n",
                  "the header row or column of the edits file is not the table's; the table has 3 "
                  "rows of 4 cells (header row and column included)"},
        ShapeCase{"corner", "0\t1\t2\t3\n1\ta\tb\tc\n2\t\t\t\n",
                  "the header row or column of the edits file is not the table's; the table has 3 "
                  "rows of 4 cells (header row and column included)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quernel::tablefile
