// CSV as quernel-cli writes and reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tablefile/csv.h"
#include "tablefile/tsv.h"

namespace quernel::tablefile {
namespace {

using Rows = std::vector<std::vector<Text>>;

struct FieldCase {
    const char16_t* cell;
    const char* field;
};

class CsvField : public ::testing::TestWithParam<FieldCase> {};

// Each case runs both ways: the writer must give exactly the field, and the reader must turn that
// field plus a line end into one row of one cell. Commas, quotes, CR and LF call for quotes; a tab
// or outer spaces do not, and the spaces survive the reading.
TEST_P(CsvField, QuotesOnlyWhatNeedsIt) {
    const auto& c = GetParam();
    EXPECT_EQ(csvField(c.cell), c.field);
    EXPECT_EQ(parseCsv(std::string(c.field) + "\r\n"), (Rows{{c.cell}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, CsvField,
                         ::testing::Values(FieldCase{u"", ""}, FieldCase{u"部品表", "部品表"},
                                           FieldCase{u"M8, 30", "\"M8, 30\""},
                                           FieldCase{u"say \"hi\"", "\"say \"\"hi\"\"\""},
                                           FieldCase{u"two\nlines", "\"two\nlines\""},
                                           FieldCase{u"cr\r\n", "\"cr\r\n\""},
                                           FieldCase{u"a\tb", "a\tb"},
                                           FieldCase{u" pad ", " pad "}));

TEST(Csv, WritesEveryCellAsRecordsAndReadsThemBack) {
    StringGrid g;
    g.setRowCount(2);
    g.setColCount(3);
    // Cells are addressed column first, so the 2 lands at the end of the first record.
    g.setCell(2, 0, u"2");
    g.setCell(1, 1, u"a,b");
    // The object value needs 33 bits, so a path that narrowed it to 32 would print AB instead of
    // 1000000AB.
    g.setObject(1, 1, 0x1000000AB);
    EXPECT_EQ(gridCsv(g), ",,2\r\n,\"a,b\",\r\n");
    EXPECT_EQ(gridObjects(g, ',', "\r\n"), "0,0,0\r\n0,1000000AB,0\r\n");
    // The byte-order mark has to be dropped before the first cell is split off, or that cell would
    // not compare equal to an empty one.
    EXPECT_EQ(parseCsv(std::string(kUtf8Bom) + gridCsv(g)),
              (Rows{{u"", u"", u"2"}, {u"", u"a,b", u""}}));
}

struct ParseCase {
    const char* name;
    std::string csv;
    Rows rows;
};

TEST(Csv, ReadsWhatSpreadsheetsWrite) {
    // Empty input gives no rows, yet an empty line between records gives a row of one empty cell.
    // A quote opens a quoted cell only as its first character, which is why the inch mark in 5"
    // pipe is kept.
    const ParseCase cases[] = {
        {"nothing", "", {}},
        {"only a byte-order mark", "\xEF\xBB\xBF", {}},
        {"LF line ends, no last one", "a,b\nc,d", {{u"a", u"b"}, {u"c", u"d"}}},
        {"an empty line is one empty cell", "a\r\n\r\nb\r\n", {{u"a"}, {u""}, {u"b"}}},
        {"empty cells at the ends", ",x,\r\n", {{u"", u"x", u""}}},
        {"line break inside quotes", "\"1\r\n2\",z\r\n", {{u"1\r\n2", u"z"}}},
        {"quotes inside an unquoted cell stay", "5\" pipe,x\n", {{u"5\" pipe", u"x"}}},
        {"text after the closing quote stays", "\"ab\"c,d\n", {{u"abc", u"d"}}},
        {"a CR alone ends a record", "a\rb\r", {{u"a"}, {u"b"}}},
        {"Japanese", "番号,品名\r\n", {{u"番号", u"品名"}}},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(parseCsv(c.csv), c.rows) << c.name;
}

TEST(Csv, AQuoteThatIsNeverClosedNamesItsLine) {
    try {
        parseCsv("a,b\r\n\"x\r\ny\r\n");
        FAIL() << "no error";
    } catch (const CsvError& e) {
        EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace quernel::tablefile
