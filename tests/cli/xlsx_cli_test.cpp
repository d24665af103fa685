// apply with an Excel workbook as its edits file: the round trip through extract's workbook, edits
// made by another program's writer, the sheet of each table, and the workbooks it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/cadlink/table_dxf.h"
#include "tests/cli/cli_run.h"
#include "tests/tablefile/xlsx_fixture.h"

namespace {

using namespace quernel::testing;

// Two tables with texts (2x2, 2x3) and one without; with `wider`, the second has a column more.
std::string twoTables(bool wider = false) {
    DxfBuilder d;
    d.grid({0, 20, 50}, {100, 90, 80}).text("品名", 2, 93).text("ボルト", 22, 93);
    d.text("座金", 2, 83).text("ナット", 22, 83);
    if (wider) {
        d.grid({60, 80, 110, 130, 150}, {100, 92, 84});
    } else {
        d.grid({60, 80, 110, 130}, {100, 92, 84});
    }
    d.text("a", 62, 95).text("007", 82, 95).text("x", 62, 87);
    d.grid({0, 10, 20}, {40, 30, 20});  // borders with no text: no table
    return d.str();
}

class XlsxCli : public Cli {
  protected:
    void SetUp() override {
        Cli::SetUp();
        drawing_ = dir_ / "two.dxf";
        spit(drawing_, twoTables());
    }
    // Everything apply wrote to standard error but the CAD's log: the lines of quernel-cli.
    static std::vector<std::string> ownLines(const std::string& err) {
        std::vector<std::string> lines;
        for (std::size_t at = 0; (at = err.find("quernel-cli: ", at)) != std::string::npos;) {
            const std::size_t end = err.find('\n', at);
            lines.push_back(err.substr(at, end - at));
            at = end;
        }
        return lines;
    }
    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
            ++n;
        return n;
    }
    fs::path drawing_;
};

const char* const kNothingChanged = "[更新] 編集 = 0, 追加 = 0, 削除 = 0";

TEST_F(XlsxCli, ExtractsWorkbookAppliedUnchangedWritesNothing) {
    Result r = run("extract " + q(sample_) + " -o " + q(dir_ / "t.xlsx"));
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("apply " + q(sample_) + " " + q(dir_ / "t.xlsx") + " -o " + q(dir_ / "out.dxf"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(kNothingChanged), std::string::npos) << r.err;
    EXPECT_EQ(run("extract " + q(dir_ / "out.dxf")).out, run("extract " + q(sample_)).out);

    // Every table, each from its own sheet.
    r = run("extract " + q(drawing_) + " --all -o " + q(dir_ / "all.xlsx"));
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("apply " + q(drawing_) + " " + q(dir_ / "all.xlsx") + " --all -o " +
            q(dir_ / "all.dxf"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.err, kNothingChanged), 2) << r.err;  // the table without texts has none
    EXPECT_EQ(run("extract " + q(dir_ / "all.dxf") + " --all").out,
              run("extract " + q(drawing_) + " --all").out);
}

// Cells typed in a spreadsheet (openpyxl writes them as Excel saves them: numbers as numbers,
// strings as shared strings) come back as the spreadsheet shows them.
TEST_F(XlsxCli, EditsMadeInASpreadsheetComeBackAsShown) {
    const std::string py = python("openpyxl");
    if (py.empty()) GTEST_SKIP() << "python3-openpyxl is not installed";
    ASSERT_EQ(run("extract " + q(sample_) + " -o " + q(dir_ / "t.xlsx")).status, 0);
    runPython(py, R"(
import openpyxl, sys
book = openpyxl.load_workbook(sys.argv[1])
ws = book.worksheets[0]
ws['C3'] = '六角ボルト　Ｍ１０×３０'
ws['B4'] = '007'
ws['D4'] = '1-2'
ws['D5'] = '3/4'
ws['E3'] = 12
ws['E4'] = 2.5
ws['E5'] = 1e21
ws['E6'] = 0.1 + 0.2
ws['F6'] = True
ws['F8'] = None
book.save(sys.argv[1])
)",
              dir_ / "t.xlsx");
    const fs::path out = dir_ / "out.dxf";
    Result r = run("apply " + q(sample_) + " " + q(dir_ / "t.xlsx") + " -o " + q(out));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[更新] 編集 = 8, 追加 = 1, 削除 = 1"), std::string::npos) << r.err;
    r = run("extract " + q(out));
    EXPECT_EQ(r.out,
              "\t1\t2\t3\t4\t5\n"
              "1\t番号\t品名\t材質\t数量\t備考\n"
              "2\t1\t六角ボルト　Ｍ１０×３０\tSS400\t12\t\n"
              "3\t007\t平座金 M8\t1-2\t2.5\t\n"
              "4\t3\tベースプレート\t3/4\t1E+21\t溶融亜鉛めっき\n"
              "5\t4\tブラケット\tSPCC\t0.3\tTRUE\n"
              "6\t5\tばね座金 M8\tSWRH\t4\t\n"
              "7\t6\tカバー\tA5052\t1\t\n");

    // A formula openpyxl wrote has no value until a spreadsheet calculates it.
    runPython(py,
              "import openpyxl, sys\n"
              "book = openpyxl.load_workbook(sys.argv[1])\n"
              "book.worksheets[0]['D7'] = '=1+1'\n"
              "book.save(sys.argv[1])\n",
              dir_ / "t.xlsx");
    fs::remove(out);
    r = run("apply " + q(sample_) + " " + q(dir_ / "t.xlsx") + " -o " + q(out));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ownLines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("cell D7: a formula whose value the workbook does not hold"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(XlsxCli, SheetPicksTheSheetForOneTable) {
    ASSERT_EQ(run("extract " + q(drawing_) + " --all -o " + q(dir_ / "all.xlsx")).status, 0);
    const fs::path out = dir_ / "out.dxf";
    const std::string apply =
        "apply " + q(drawing_) + " " + q(dir_ / "all.xlsx") + " -o " + q(out) + " --table 2";
    // The first sheet is table 1's, of another shape.
    Result r = run(apply);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("all.xlsx (sheet \"table 1\") does not fit the table in"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(out));

    r = run(apply + " --sheet 'table 2'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(kNothingChanged), std::string::npos) << r.err;

    r = run(apply + " --sheet 部品表");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("has no sheet \"部品表\" (it has \"table 1\", \"table 2\")"),
              std::string::npos)
        << r.err;
}

// apply --all reads every sheet before it writes anything back: one that does not fit its table,
// a table without its sheet, or a sheet of a table the drawing lacks, and nothing is written.
TEST_F(XlsxCli, ApplyAllWritesNothingUnlessEverySheetFits) {
    ASSERT_EQ(run("extract " + q(drawing_) + " --all -o " + q(dir_ / "all.xlsx")).status, 0);
    ASSERT_EQ(run("extract " + q(drawing_) + " --table 1 -o " + q(dir_ / "one.xlsx")).status, 0);
    spit(dir_ / "wider.dxf", twoTables(true));
    const fs::path out = dir_ / "out.dxf";
    const struct {
        fs::path drawing, workbook;
        const char* message;
    } cases[] = {
        {dir_ / "wider.dxf", dir_ / "all.xlsx",
         "all.xlsx (sheet \"table 2\") does not fit the table in"},
        {drawing_, dir_ / "one.xlsx", "one.xlsx has no sheet \"table 2\" for"},
        {sample_, dir_ / "all.xlsx", "has a sheet \"table 2\", but"},
    };
    for (const auto& c : cases) {
        const Result r = run("apply " + q(c.drawing) + " " + q(c.workbook) + " --all -o " + q(out));
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("[更新]"), std::string::npos) << r.err;  // table 1 fits, yet stays
        EXPECT_EQ(ownLines(r.err).size(), 1u) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

// Workbooks apply cannot read: exit 1, one line, no drawing written.
TEST_F(XlsxCli, BadWorkbooksAreRefusedInOneLine) {
    std::string encrypted = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(500, '\0');
    for (char c : std::string("EncryptedPackage"))
        encrypted += std::string{c, '\0'};
    spit(dir_ / "text.xlsx", "\t1\t2\n");
    spit(dir_ / "encrypted.xlsx", encrypted);
    writeZip(dir_ / "zip.xlsx", {{"readme.txt", "hello"}});
    // Table 1 of the drawing, with a formula without its value in it; and one column too many.
    const std::string header = R"(<row r="1"><c r="B1" t="inlineStr"><is><t>1</t></is></c>)"
                               R"(<c r="C1" t="inlineStr"><is><t>2</t></is></c></row>)";
    writeZip(dir_ / "formula.xlsx",
             workbookParts({{"table 1", sheetXml(header + R"(<row r="3"><c r="B3"><f>1+1</f>)"
                                                          R"(<v></v></c></row>)")}}));
    writeZip(
        dir_ / "wide.xlsx",
        workbookParts({{"t", sheetXml(header + R"(<row r="2"><c r="D2"><v>1</v></c></row>)")}}));
    const fs::path out = dir_ / "out.dxf";
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"text.xlsx", "text.xlsx: not an xlsx workbook (not a zip archive)"},
        {"encrypted.xlsx", "encrypted.xlsx: encrypted: Excel saved it with a password"},
        {"zip.xlsx", "a zip archive, but not an Excel workbook"},
        {"formula.xlsx", "sheet \"table 1\", cell B3: a formula whose value"},
        {"wide.xlsx", "(sheet \"t\") does not fit the table in"},
    };
    for (const auto& c : cases) {
        const Result r =
            run("apply " + q(drawing_) + " " + q(dir_ / c.file) + " --table 1 -o " + q(out));
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(ownLines(r.err).size(), 1u) << r.err;
        EXPECT_FALSE(fs::exists(out)) << c.file;
    }
}

}  // namespace
