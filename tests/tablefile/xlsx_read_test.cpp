// The workbook reader: cells as a spreadsheet shows them, and every kind of file that is not a
// workbook it can read, refused with one line.
#include "tablefile/xlsx_read.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "tablefile/xlsx_number.h"
#include "tests/tablefile/xlsx_fixture.h"

namespace {

using namespace quernel;
using namespace quernel::tablefile;
using namespace quernel::testing;
namespace fs = std::filesystem;

struct NumberCase {
    double value;
    const char* shown;
};

// The sign does not count towards the eleven characters: -0.666666667 has twelve. 1234567890.5 has
// no room for a decimal and rounds to 1234567891, while 99999999999.6 would round to twelve digits
// and so turns to 1E+11. Whole numbers are exempt up to fifteen digits; the one with sixteen goes
// to an exponent. Small numbers switch between 0.0001234567 and 0.00001234567.
TEST(XlsxNumber, GeneralShowsWholeNumbersInFullAndOthersInElevenCharactersAtMost) {
    const NumberCase cases[] = {
        {0, "0"},
        {12, "12"},
        {2.5, "2.5"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.3"},
        {2.0000000001, "2"},
        {1.0 / 3, "0.333333333"},
        {-2.0 / 3, "-0.666666667"},
        {123456789, "123456789"},
        {12345678901, "12345678901"},
        {1234567890.5, "1234567891"},
        {9.9999999999, "10"},
        {99999999999.6, "1E+11"},
        {123456789012, "123456789012"},  // a part number keeps its digits
        {-123456789012345, "-123456789012345"},
        {1234567890123456, "1.23457E+15"},
        {123456789012.5, "1.23457E+11"},
        {1e21, "1E+21"},
        {-1.5e100, "-1.5E+100"},
        {0.0001234567, "0.000123457"},
        {0.00001234567, "1.23457E-05"},
        {1.234567e-14, "1.23457E-14"},
        {0.0001, "0.0001"},
        {100, "100"},
    };
    for (const NumberCase& c : cases)
        EXPECT_EQ(generalNumberText(c.value), c.shown) << c.value;
}

// Halves round away from zero, so -2.5 gives -3 and 0.125 as a percentage gives 13%. The double
// nearest 1.005 lies slightly below it, so rounding the binary value would give 1.00; the expected
// 1.01 needs rounding from the decimal digits. A value that rounds to zero loses its minus sign.
// Dates, exponents, sections, quoted literals and fractions yield no text, so that the caller can
// refuse them.
TEST(XlsxNumber, PlainFormatsAndNoOthers) {
    const struct {
        const char* code;
        double value;
        const char* shown;  // null: not a format the reader shows
    } cases[] = {
        {"General", 2.5, "2.5"},
        {"@", 7, "7"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0", 0.4, "0"},
        {"0.00", 1.005, "1.01"},
        {"0.00", 2.5, "2.50"},
        {"0.000", -0.0001, "0.000"},
        {"#,##0", 1234567.5, "1,234,568"},
        {"#,##0", 999, "999"},
        {"#,##0.00", -1234.5, "-1,234.50"},
        {"0%", 0.125, "13%"},
        {"0.0%", 0.5, "50.0%"},
        {"yyyy/m/d", 45354, nullptr},
        {"0.00E+00", 1, nullptr},
        {"#,##0;[Red]-#,##0", 1, nullptr},
        {"\"¥\"#,##0", 1, nullptr},
        {"0.", 1, nullptr},
        {"# ?/?", 0.5, nullptr},
    };
    for (const auto& c : cases) {
        const auto shown = formattedNumberText(c.value, c.code);
        if (c.shown == nullptr) {
            // The dereference is evaluated only when the expectation fails, which is when there is
            // a value to print.
            EXPECT_FALSE(shown) << c.code << ": " << *shown;
        } else {
            EXPECT_EQ(shown.value_or("(none)"), c.shown) << c.code << " " << c.value;
        }
    }
}

// Gives each test its own directory for the workbooks it builds, and removes it afterwards.
class XlsxRead : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep tests that run in parallel processes out of each
        // other's files.
        dir_ = fs::temp_directory_path() /
               ("quernel-xlsx-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended without TearDown may have left a directory of the same name, as process
        // ids are reused.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Under the default name a second call replaces the first workbook, which suits loops that
    // read each one before building the next. Workbooks that must exist at the same time need
    // names of their own.
    std::string book(const std::vector<ZipPart>& parts, const std::string& name = "t.xlsx") {
        const fs::path path = dir_ / name;
        writeZip(path, parts);
        return path.string();
    }
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed out. Binary mode and a std::string keep zero bytes and line ends as
    // given.
    std::string file(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return (dir_ / name).string();
    }
    // The message the workbook, or reading its first sheet, fails with; empty when it is read.
    static std::string failure(const std::string& path, std::size_t rows = kSheetRows,
                               std::size_t cols = kSheetColumns) {
        // Opening and reading share one try block because some files are refused by the
        // constructor and others only when the sheet is read. An exception of an unrelated type is
        // not caught and fails the test.
        try {
            XlsxWorkbook workbook(path);
            workbook.readSheet(0, rows, cols);
        } catch (const XlsxError& e) {
            return e.what();
        }
        return {};
    }

    fs::path dir_;
};

// Cells refer to these by position, counted from 0. The second is split into formatted runs that
// must be joined, and the third carries a phonetic reading that must be left out. In the fifth,
// _x000D_ and _x0009_ are the format's escapes for CR and tab; the CR and the line feed after it
// are expected as one line feed.
const std::vector<std::string> kStrings = {
    "<t>ボルト</t>",
    "<r><t>六角</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">ボルト M8</t></r>",
    "<t>品名</t><rPh sb=\"0\" eb=\"2\"><t>ヒンメイ</t></rPh><phoneticPr fontId=\"1\"/>",
    "<t>line 1\nline 2</t>",
    "<t>a_x000D_\nb_x0009_c</t>",
    "<t>007</t>",
};
// Cell formats: General, text, 0.00, #,##0, a custom 0.000, 0%, a built-in date, a custom date.
const std::vector<std::string> kFormats = {"0", "49", "2", "3", "0.000", "9", "14", "yyyy/m/d"};

// One cell in A1 of a workbook with the strings and formats above, read as the spreadsheet
// shows it.
TEST_F(XlsxRead, CellsAsTheSpreadsheetShowsThem) {
    // Formula cells are expected to show their stored value; nothing is calculated. The s
    // attribute is an index into kFormats, so s="2" picks 0.00 and turns 2.5 into 2.50. Text such
    // as 007 or 1-2 must come through without being taken for a number or a date.
    const struct {
        const char* cell;
        const char* shown;
    } cases[] = {
        {R"(<c r="A1" t="s"><v>0</v></c>)", "ボルト"},
        {R"(<c r="A1" t="s"><v>1</v></c>)", "六角ボルト M8"},
        {R"(<c r="A1" t="s"><v>2</v></c>)", "品名"},
        {R"(<c r="A1" t="s"><v>3</v></c>)", "line 1\nline 2"},
        {R"(<c r="A1" t="s"><v>4</v></c>)", "a\nb\tc"},
        {R"(<c r="A1" t="s" s="1"><v>5</v></c>)", "007"},
        {R"(<c r="A1" t="inlineStr"><is><t>1-2</t></is></c>)", "1-2"},
        {R"(<c r="A1" t="inlineStr"><is><r><t>3/</t></r><r><t>4</t></r><rPh><t>x</t></rPh></is></c>)",
         "3/4"},
        {R"(<c r="A1" t="str"><f>B1&amp;"x"</f><v>1x</v></c>)", "1x"},
        {R"(<c r="A1"><f>1+1</f><v>2</v></c>)", "2"},
        {R"(<c r="A1"><v>12</v></c>)", "12"},
        {R"(<c r="A1" t="n"><v>2.5</v></c>)", "2.5"},
        {R"(<c r="A1"><v>0.30000000000000004</v></c>)", "0.3"},
        {R"(<c r="A1"><v>1E+21</v></c>)", "1E+21"},
        {R"(<c r="A1" s="1"><v>7</v></c>)", "7"},
        {R"(<c r="A1" s="2"><v>2.5</v></c>)", "2.50"},
        {R"(<c r="A1" s="3"><v>1234567</v></c>)", "1,234,567"},
        {R"(<c r="A1" s="4"><v>2.5</v></c>)", "2.500"},
        {R"(<c r="A1" s="5"><v>0.125</v></c>)", "13%"},
        {R"(<c r="A1" t="b"><v>1</v></c>)", "TRUE"},
        {R"(<c r="A1" t="b"><v>0</v></c>)", "FALSE"},
        {R"(<c r="A1" s="2"/>)", ""},
        {R"(<c r="A1" t="str"><f>""</f><v></v></c>)", ""},
        {R"(<c r="A1" t="inlineStr"><is><t></t></is></c>)", ""},
    };
    for (const auto& c : cases) {
        const std::string path =
            book(workbookParts({{"s", sheetXml(std::string("<row r=\"1\">") + c.cell + "</row>")}},
                               sharedStringsXml(kStrings), stylesXml(kFormats)));
        XlsxWorkbook workbook(path);
        const SheetRows rows = workbook.readSheet(0);
        // Rows end at the last value, so a sheet whose only cell is empty has no rows at all, not
        // one row with an empty cell.
        if (*c.shown == '\0') {
            EXPECT_TRUE(rows.empty()) << c.cell;
        } else {
            ASSERT_EQ(rows.size(), 1u) << c.cell;
            EXPECT_EQ(rows[0], std::vector<Text>{fromUtf8(c.shown)}) << c.cell;
        }
    }
}

// A cell whose text the workbook does not say, refused with the sheet and the cell's address.
TEST_F(XlsxRead, CellsWithoutAKnownTextAreRefusedByAddress) {
    // A formula with no stored value is refused, while a string formula with an empty v element,
    // tested above, is a valid empty text. A0 fails because rows count from 1, and XFE1 because
    // XFD is the last column. String number 99 lies beyond the six shared strings. Numbers in date
    // formats are refused, not shown as 45354.
    const struct {
        const char* cell;
        const char* message;
    } cases[] = {
        {R"(<c r="B3"><f>SUM(A1:A2)</f><v/></c>)", "cell B3: a formula whose value"},
        {R"(<c r="B3" t="str"><f>A1</f></c>)", "cell B3: a formula whose value"},
        {R"(<c r="B3" t="b"><f>A1=1</f></c>)", "cell B3: a formula whose value"},
        {R"(<c r="C2" t="e"><f>1/0</f><v>#DIV/0!</v></c>)", "cell C2: the error value #DIV/0!"},
        {R"(<c r="C2" s="6"><v>45354</v></c>)", "cell C2: the number 45354 shown in a date"},
        {R"(<c r="C2" s="7"><v>45354</v></c>)", "number format \"yyyy/m/d\""},
        {R"(<c r="C2" t="d"><v>2024-03-04</v></c>)", "cell C2: a date"},
        {R"(<c r="D4" t="s"><v>99</v></c>)", "cell D4: string number 99"},
        {R"(<c r="D4"><v>12abc</v></c>)", "cell D4: a number \"12abc\""},
        {R"(<c r="A0"><v>1</v></c>)", "a cell named \"A0\""},
        {R"(<c r="XFE1"><v>1</v></c>)", "a cell named \"XFE1\""},
        {R"(<c r="A1" t="s"><v>0</v></c><c r="A1"><v>2</v></c>)",
         "cell A1: the cell is given twice"},
    };
    for (const auto& c : cases) {
        // The cell stands directly in the sheet data with no row around it, so the address in the
        // message has to come from the cell's own reference.
        const std::string path = book(workbookParts(
            {{"部品", sheetXml(c.cell)}}, sharedStringsXml(kStrings), stylesXml(kFormats)));
        const std::string message = failure(path);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.cell << "\n" << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(message.rfind("sheet \"部品\"", 0), 0u) << message;
    }
}

// Names and values from the workbook go into a message as one short line.
TEST_F(XlsxRead, MessagesStayOnOneLine) {
    // The character reference &#10; becomes a real line feed once the XML is parsed, so both the
    // sheet name and the error value bring one into the message, where each must appear as a
    // question mark.
    const std::string path =
        book(workbookParts({{"a&#10;b", sheetXml(R"(<row r="1"><c r="A1" t="e"><v>#N/A&#10;)" +
                                                 std::string(500, 'x') + "</v></c></row>")}}));
    const std::string message = failure(path);
    EXPECT_EQ(message.rfind("sheet \"a?b\", cell A1: the error value #N/A?xxx", 0), 0u) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    // The error value alone is over 500 characters, so this holds only if it was shortened.
    EXPECT_LT(message.size(), 300u) << message;
    // The limit is 80 bytes: six for the two characters, one for the replaced tab and 73 of the
    // x's, then the dots. In the next check byte 80 is the first of a three-byte character, and
    // the cut moves to its end.
    EXPECT_EQ(oneLine("品名\t" + std::string(100, 'x')), "品名?" + std::string(73, 'x') + "...");
    EXPECT_EQ(oneLine(std::string(79, 'x') + "品名"), std::string(79, 'x') + "品...");  // whole
}

// The cells of a range merged in Excel (left with their old values by another program) count as
// empty; hidden rows count like any other; a row or cell without its reference follows the one
// before; the rows end at the last value, whatever else is styled.
TEST_F(XlsxRead, MergedHiddenAndUnnumberedCellsKeepTheirPlaces) {
    // The merge A1:B2 empties B1, A2 and B2, so row 2 comes out blank because of the merge and not
    // because it is hidden. The row without a number becomes row 3, and its bare c element takes
    // column B, which puts the 1 in C3. D6 has a style but no value, so it adds neither rows 4 to
    // 6 nor a fourth column.
    const std::string data =
        R"(<row r="1"><c r="A1" t="inlineStr"><is><t>merged</t></is></c>)"
        R"(<c r="B1" t="inlineStr"><is><t>stale</t></is></c><c r="C1"><v>3</v></c></row>)"
        R"(<row r="2" hidden="1"><c r="A2" t="inlineStr"><is><t>hidden</t></is></c>)"
        R"(<c r="B2"><v>9</v></c></row>)"
        R"(<row><c t="inlineStr"><is><t>a</t></is></c><c/><c><v>1</v></c></row>)"
        R"(<row r="6" s="2" customFormat="1"><c r="D6" s="2"/></row>)";
    const std::string path =
        book(workbookParts({{"s", sheetXml(data, R"(<mergeCells count="1">)"
                                                 R"(<mergeCell ref="A1:B2"/></mergeCells>)")}},
                           "", stylesXml(kFormats)));
    XlsxWorkbook workbook(path);
    const SheetRows rows = workbook.readSheet(0);
    const SheetRows expected = {{u"merged", u"", u"3"}, {u"", u"", u""}, {u"a", u"", u"1"}};
    EXPECT_EQ(rows, expected);

    // Ranges that overlap, which Excel never saves: however many, they are refused.
    std::string overlapping = R"(<mergeCells count="100000">)";
    // With this many ranges, comparing each with every other would take billions of steps, so the
    // check also has to stay quick.
    for (int i = 0; i < 100000; ++i)
        overlapping += R"(<mergeCell ref="A1:C3"/>)";
    const std::string bad =
        book(workbookParts({{"s", sheetXml(data, overlapping + "</mergeCells>")}}, "",
                           stylesXml(kFormats)),
             "overlapping.xlsx");
    EXPECT_NE(failure(bad).find("sheet \"s\": merged ranges that overlap"), std::string::npos)
        << failure(bad);
    // The overlap must also be reported when the read is limited to a small table.
    EXPECT_NE(failure(bad, 8, 6).find("merged ranges that overlap"), std::string::npos);
}

TEST_F(XlsxRead, SheetsByNameInTabOrder) {
    // Sheet numbers count from 0 in tab order. The names differ in case and one begins like
    // another, so a lookup has to ignore case but still match the whole name.
    const std::string path =
        book(workbookParts({{"table 1", sheetXml("")},
                            {"部品表", sheetXml("<row r=\"2\"><c r=\"B2\"><v>5</v></c></row>")},
                            {"Table 10", sheetXml("")}}));
    XlsxWorkbook workbook(path);
    EXPECT_EQ(workbook.sheetNames(), (std::vector<std::string>{"table 1", "部品表", "Table 10"}));
    EXPECT_EQ(workbook.findSheet("部品表"), 1u);
    EXPECT_EQ(workbook.findSheet("table 10"), 2u);  // Excel's names ignore case
    EXPECT_EQ(workbook.findSheet("table"), std::nullopt);
    // The only value is in B2; the empty row above it and the empty column before it are kept so
    // that positions in the result match the sheet.
    EXPECT_EQ(workbook.readSheet(1), (SheetRows{{u"", u""}, {u"", u"5"}}));
    EXPECT_TRUE(workbook.readSheet(0).empty());
}

// A sheet larger than the table it is read for stops at its first value beyond: a million rows
// are not read through.
TEST_F(XlsxRead, ASheetBeyondTheShapeIsRefusedAtItsFirstValueBeyond) {
    constexpr int kRows = 1000000;
    int row = 0;
    ZipPart sheet{"xl/worksheets/sheet1.xml", ""};
    // Each call returns up to 10000 rows, and row carries the progress between calls. The first
    // piece also holds the XML before the rows, the last one the closing tags.
    sheet.pieces = [&]() -> std::string {
        if (row > kRows) return "";
        std::string piece;
        // The @ marks where the rows go: it occurs nowhere else in the wrapper, so cutting there
        // leaves the XML up to and including the opening sheetData tag.
        if (row == 0) piece = sheetXml("@").substr(0, sheetXml("@").find('@'));
        // The end is fixed when the loop starts, because row itself advances in the body.
        for (int end = std::min(row + 10000, kRows); row < end;) {
            const std::string r = std::to_string(++row);
            piece += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"inlineStr\"><is><t>part " + r +
                     "</t></is></c><c r=\"B" + r + "\"><v>" + r + "</v></c></row>";
        }
        if (row == kRows) {
            piece += "</sheetData></worksheet>";
            // Moves row past kRows so that the next call returns the empty piece that ends the
            // stream. Without it the closing tags would be written again and again.
            ++row;
        }
        return piece;
    };
    std::vector<ZipPart> parts = workbookParts({{"big", ""}});
    // Swaps the empty sheet for the streamed one, leaving the relationships that point to it
    // intact. The copied generator still refers to the local row, so it can be run through only
    // once.
    for (ZipPart& p : parts)
        if (p.name == sheet.name) p = sheet;
    const std::string path = book(parts);
    ASSERT_GT(fs::file_size(path), 1000000u);  // packed, the sheet is several megabytes

    XlsxWorkbook workbook(path);
    try {
        // Rows 1 to 8 fit, with both their values inside six columns, so the first value outside
        // is A9.
        workbook.readSheet(0, 8, 6);
        FAIL() << "read a million rows for a table of eight";
    } catch (const XlsxBeyondShape& e) {
        EXPECT_NE(std::string(e.what()).find("A9, beyond the 8 rows of 6 cells"), std::string::npos)
            << e.what();
    }
    try {
        // Now the row limit fits the whole sheet and the column limit is what stops the read,
        // already in the first row. It also shows that the workbook can be read again after a
        // refused read.
        workbook.readSheet(0, kRows, 1);
        FAIL() << "a second column beyond a table of one";
    } catch (const XlsxBeyondShape& e) {
        EXPECT_NE(std::string(e.what()).find("B1,"), std::string::npos) << e.what();
    }
}

TEST_F(XlsxRead, FilesThatAreNoWorkbookAreRefusedInOneLine) {
    const std::string ole = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(500, '\0');
    // Both files start with the same bytes, and what tells the password-protected one from an old
    // .xls is the name EncryptedPackage further on.
    std::string encrypted = ole;
    // The name is stored as UTF-16, low byte first. The braces matter: they build a string of two
    // characters, where parentheses would mean a count and a fill character.
    for (char c : std::string("EncryptedPackage"))
        encrypted += std::string{c, '\0'};
    encrypted += std::string(100, '\xFF');
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string docRels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" +
        rel + "/officeDocument\" Target=\"word/document.xml\"/></Relationships>";
    // The parts are taken by value, so the caller's list stays intact for the next case. A part is
    // only replaced, not added: one whose name is not in the list has no effect.
    auto withPart = [](std::vector<ZipPart> parts, ZipPart part) {
        for (ZipPart& p : parts)
            if (p.name == part.name) p = part;
        return parts;
    };
    // A workbook that reads without error, so each case built from it is refused for the one part
    // it changes.
    const auto plain =
        workbookParts({{"s", sheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")}});
    // Twenty mebibytes of one repeated character, which deflate packs to a tiny fraction. Unlike
    // the case with a claimed size, this sheet really unpacks to what its entry says.
    std::string spaces(20u << 20, ' ');

    // All the files are written while this array is being built, before the first is read, so each
    // needs its own name. The claimed size of 3 << 30 is the 3221225472 bytes in the message, set
    // against three bytes of packed data. The last case claims nothing and has no content, so it
    // is a part that is truly empty.
    const struct {
        const char* name;
        std::string path;
        const char* message;
    } cases[] = {
        {"missing", (dir_ / "missing.xlsx").string(), "No such file"},
        {"text", file("text.xlsx", "番号\t品名\n"), "not an xlsx workbook (not a zip archive)"},
        {"empty", file("empty.xlsx", ""), "not a zip archive"},
        {"encrypted", file("enc.xlsx", encrypted), "encrypted: Excel saved it with a password"},
        {"xls", file("old.xlsx", ole), "an Excel 97-2003 workbook (.xls)"},
        {"zip of text", book({{"readme.txt", "hello"}}, "z.xlsx"), "not an Excel workbook"},
        {"docx", book({{"_rels/.rels", docRels}, {"word/document.xml", "<document/>"}}, "d.xlsx"),
         "not an Excel workbook"},
        {"bomb", book(withPart(plain, {"xl/worksheets/sheet1.xml", "", {}, 3ull << 30}), "b1.xlsx"),
         "would unpack to 3221225472 bytes from 3"},
        {"packed bomb",
         book(withPart(plain, {"xl/worksheets/sheet1.xml", sheetXml(spaces), {}, 0, nullptr, 9}),
              "b2.xlsx"),
         "(a zip bomb?)"},
        {"password entry",
         book(withPart(plain, {"xl/workbook.xml", "<workbook/>", {}, 0, "secret"}), "p.xlsx"),
         "encrypted: its part xl/workbook.xml"},
        {"dtd",
         book(withPart(plain, {"xl/workbook.xml",
                               "<!DOCTYPE w [<!ENTITY a \"aaaa\">]><workbook>&a;</workbook>"}),
              "dtd.xlsx"),
         "declares a document type"},
        {"broken sheet",
         book(withPart(plain, {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>"}), "x.xlsx"),
         "damaged workbook: xl/worksheets/sheet1.xml, line 1"},
        {"empty sheet part",
         book(withPart(plain, {"xl/worksheets/sheet1.xml", "", {}, 0}), "n.xlsx"),
         "damaged workbook"},
    };
    for (const auto& c : cases) {
        const std::string message = failure(c.path);
        // A file that was read after all gives an empty message, which contains none of the
        // expected texts and fails here.
        EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << c.name << ": " << message;
    }
}

}  // namespace
