// quernel-cli on every table of a drawing: tables, --table N, --all, and the CSV and xlsx files
// people exchange tables in, read back by other programs' readers.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/cadlink/table_dxf.h"
#include "tests/cli/cli_run.h"

namespace {

using namespace quernel::testing;

// Three tables side by side, and inside a sheet frame borders without texts (no table), a table
// with a dimension under it, and a lone line.
std::string sheetDxf() {
    DxfBuilder d;
    d.grid({0, 20, 50}, {100, 90, 80}).text("品名", 2, 93).text("ボルト", 22, 93);
    d.text("座金", 2, 83).text("ナット", 22, 83);
    d.grid({60, 80, 110, 130}, {100, 92, 84}).text("a,b", 62, 95).text("say \"hi\"", 82, 95);
    d.text("two^Jlines", 112, 95).text("x", 62, 87);
    d.grid({140, 160, 190}, {100, 88, 76}).text("C", 142, 90).text("=1+1", 162, 78);
    d.polyline({{-10, -10}, {200, -10}, {200, 60}, {-10, 60}}, true);
    d.grid({0, 10, 20}, {40, 30, 20});
    d.grid({100, 150, 190}, {40, 30, 20}).text("001", 102, 32).text("1/2", 152, 22);
    d.line(100, 19, 100, 10).line(190, 19, 190, 10).line(100, 12, 190, 12).text("90", 140, 13);
    d.line(0, 0, 60, 0);
    return d.str();
}

class Tables : public Cli {
  protected:
    void SetUp() override {
        Cli::SetUp();
        sheet_ = dir_ / "sheet.dxf";
        spit(sheet_, sheetDxf());
    }
    fs::path sheet_;
};

const char* const kListing =
    "1\t0,80,50,100\t2x2\t品名\n"
    "2\t60,84,130,100\t2x3\ta,b\n"
    "3\t140,76,190,100\t2x2\tC\n"
    "4\t100,20,190,40\t2x2\t001\n";

TEST_F(Tables, ListsEveryTableAndNotTheFrameOrTheClutter) {
    const Result r = run("tables " + q(sheet_));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kListing);
    const Result sample = run("tables " + q(sample_));
    EXPECT_EQ(sample.out, "1\t0,0,160,56\t7x5\t番号\n") << sample.err;
}

// --table N is the table --window with the listed window picks.
TEST_F(Tables, TableNIsTheListedWindow) {
    const struct {
        const char* n;
        const char* window;
    } listed[] = {{"1", "0,80,50,100"},
                  {"2", "60,84,130,100"},
                  {"3", "140,76,190,100"},
                  {"4", "100,20,190,40"}};
    for (const auto& t : listed) {
        const Result byNumber = run("extract " + q(sheet_) + " --table " + t.n + " --ids");
        ASSERT_EQ(byNumber.status, 0) << t.n << ": " << byNumber.err;
        const Result byWindow = run("extract " + q(sheet_) + " --window " + t.window + " --ids");
        EXPECT_EQ(byNumber.out, byWindow.out) << t.n;
    }
    const Result second = run("extract " + q(sheet_) + " --table 2");
    EXPECT_EQ(second.out, "\t1\t2\t3\n1\ta,b\tsay \"hi\"\ttwo\\nlines\n2\tx\t\t\n");
    EXPECT_NE(second.err.find("Yoko = 3, Tate = 4"), std::string::npos) << second.err;

    // The borders without texts are no table, but a window pick of them still finds no table.
    const Result empty = run("extract " + q(sheet_) + " --window 0,20,20,40");
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.err.find("no table found in " + sheet_.string()), std::string::npos)
        << empty.err;
    const Result beyond = run("extract " + q(sheet_) + " --table 5");
    EXPECT_EQ(beyond.status, 1);
    EXPECT_NE(beyond.err.find("no table 5 in"), std::string::npos) << beyond.err;
    EXPECT_EQ(beyond.out, "");
}

TEST_F(Tables, AllHeadsEveryTable) {
    const Result r = run("extract " + q(sheet_) + " --all");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "# table 1: 0,80,50,100\n\t1\t2\n1\t品名\tボルト\n2\t座金\tナット\n"
              "# table 2: 60,84,130,100\n\t1\t2\t3\n1\ta,b\tsay \"hi\"\ttwo\\nlines\n2\tx\t\t\n"
              "# table 3: 140,76,190,100\n\t1\t2\n1\tC\t\n2\t\t=1+1\n"
              "# table 4: 100,20,190,40\n\t1\t2\n1\t001\t\n2\t\t1/2\n");
}

TEST_F(Tables, ApplyTableNChangesThatTableOnly) {
    const Result before = run("extract " + q(sheet_) + " --all");
    Result r = run("extract " + q(sheet_) + " --table 4");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\t1\t2\n1\t001\t\n2\t\t1/2\n");
    spit(dir_ / "edits.tsv", "\t1\t2\n1\t002\t新\n2\t\t\n");
    const fs::path out = dir_ / "out.dxf";
    r = run("apply " + q(sheet_) + " " + q(dir_ / "edits.tsv") + " -o " + q(out) + " --table 4");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[更新] 編集 = 1, 追加 = 1, 削除 = 1"), std::string::npos) << r.err;

    const Result after = run("extract " + q(out) + " --all");
    std::string expected = before.out;
    const std::size_t fourth = expected.find("# table 4");
    ASSERT_NE(fourth, std::string::npos);
    expected = expected.substr(0, fourth) + "# table 4: 100,20,190,40\n\t1\t2\n1\t002\t新\n2\t\t\n";
    EXPECT_EQ(after.out, expected);

    // An edits file of another table's shape is refused, and nothing is written.
    fs::remove(out);
    r = run("apply " + q(sheet_) + " " + q(dir_ / "edits.tsv") + " -o " + q(out) + " --table 2");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("does not fit the table"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
}

// An R12 sheet: heavy polylines, a border and a text drawn mirrored, a title block against the
// frame, old values on hidden layers. The parts list stands on the title block (its columns do
// not go on into it), so they are two tables; a window around the title block alone keeps its
// last row and column; nothing of the hidden layers shows; and an unedited sheet goes out byte
// for byte.
TEST_F(Tables, AnR12SheetAsJapaneseSheetsAreDrawn) {
    const fs::path sheet =
        fs::path(QUERNEL_SOURCE_DIR) / "tests" / "data" / "dxf" / "r12_sheet.dxf";
    Result r = run("tables " + q(sheet));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\t250,50,410,98\t6x4\t番号\n2\t250,10,410,50\t4x3\t図名\n");

    r = run("extract " + q(sheet) + " --table 1");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string table = r.out;
    EXPECT_EQ(table,
              "\t1\t2\t3\t4\n"
              "1\t番号\t品名\t材質\t数量\n"
              "2\t1\tベースプレート\tSS400\t1\n"
              "3\t2\tブラケット\tSS400\t2\n"
              "4\t3\tシャフト\tS45C\t1\n"
              "5\t4\tカラー\tC3604\t4\n"
              "6\t5\t六角ボルト M8\tSCM435\t8\n");
    r = run("extract " + q(sheet) + " --table 2");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "\t1\t2\t3\n1\t図名\t部品表\t設計\n2\t図番\tQL-0012\t山田\n3\t尺度\t1:1\t検図\n"
              "4\t日付\t2026-12-15\t佐藤\n");

    r = run("extract " + q(sheet) + " --window 245,5,415,55");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "\t1\t2\t3\n1\t図名\t部品表\t設計\n2\t図番\tQL-0012\t山田\n3\t尺度\t1:1\t検図\n"
              "4\t日付\t2026-12-15\t佐藤\n");
    EXPECT_NE(r.err.find("選択範囲の外まで続く罫線 3 本を表の枠として読みました。"),
              std::string::npos)
        << r.err;

    spit(dir_ / "same.tsv", table);
    const fs::path out = dir_ / "same.dxf";
    r = run("apply " + q(sheet) + " " + q(dir_ / "same.tsv") + " -o " + q(out) + " --table 1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(out), slurp(sheet));
}

// The CSV holds every cell as extract's TSV does, read by Python's csv module (quotes, line
// breaks in cells, the byte-order mark); the format also follows -o's extension.
TEST_F(Tables, CsvReadsBackInASpreadsheetStyleReader) {
    const std::string py = python("csv");
    if (py.empty()) GTEST_SKIP() << "no python3";
    const Result tsv = run("extract " + q(sheet_) + " --all");
    const struct {
        const char* args;
        const char* file;
    } ways[] = {{"--format csv -o ", "t.txt"}, {"-o ", "t.CSV"}};
    for (const auto& way : ways) {
        const fs::path file = dir_ / way.file;
        const Result r = run("extract " + q(sheet_) + " --all " + way.args + q(file));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        const std::string csv = slurp(file);
        EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
        EXPECT_NE(csv.find("\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\"\r\n"), std::string::npos);
        const std::string asTsv = runPython(py, R"(
import csv, sys
def esc(c):
    return c.replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n').replace('\r', '\\r')
with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:
    for row in csv.reader(f):
        sys.stdout.write('\t'.join(esc(c) for c in row) + '\n')
)",
                                            file);
        EXPECT_EQ(asTsv, tsv.out) << way.args;
    }
}

// The workbook read by openpyxl: a sheet per table, every cell the text extract prints.
TEST_F(Tables, XlsxReadsBackInOpenpyxl) {
    const std::string py = python("openpyxl");
    if (py.empty()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const Result tsv = run("extract " + q(sheet_) + " --all");
    const Result r = run("extract " + q(sheet_) + " --all -o " + q(dir_ / "t.xlsx"));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string sheets = runPython(py, R"(
import openpyxl, sys
def esc(c):
    return c.replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n').replace('\r', '\\r')
book = openpyxl.load_workbook(sys.argv[1])
for ws in book.worksheets:
    sys.stdout.write('# ' + ws.title + '\n')
    rows = list(ws.iter_rows())
    if all(c.value is None for row in rows for c in row):
        continue
    for row in rows:
        assert all(c.value is None or c.data_type == 's' for c in row), ws.title
        sys.stdout.write('\t'.join(esc(c.value or '') for c in row) + '\n')
)",
                                         dir_ / "t.xlsx");
    std::string expected = tsv.out;
    for (std::size_t p = 0; (p = expected.find("# table ", p)) != std::string::npos; ++p)
        expected.erase(expected.find(':', p), expected.find('\n', p) - expected.find(':', p));
    EXPECT_EQ(sheets, expected);

    const Result one =
        run("extract " + q(sheet_) + " --table 3 --format xlsx -o " + q(dir_ / "one"));
    ASSERT_EQ(one.status, 0) << one.err;
    // openpyxl opens only files named .xlsx
    EXPECT_EQ(runPython(py,
                        "import openpyxl, shutil, sys\n"
                        "shutil.copy(sys.argv[1], sys.argv[1] + '.xlsx')\n"
                        "print(openpyxl.load_workbook(sys.argv[1] + '.xlsx').sheetnames)",
                        dir_ / "one"),
              "['table 3']\n");
}

TEST_F(Tables, ApplyReadsCsvEdits) {
    Result r = run("extract " + q(sheet_) + " --table 2 -o " + q(dir_ / "e.csv"));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string csv = slurp(dir_ / "e.csv");
    csv.replace(csv.find("\"two\nlines\""), 11, "\"two, \"\"2\"\"\"");
    spit(dir_ / "e.csv", csv);
    const fs::path out = dir_ / "out.dxf";
    r = run("apply " + q(sheet_) + " " + q(dir_ / "e.csv") + " -o " + q(out) + " --table 2");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[更新] 編集 = 1, 追加 = 0, 削除 = 0"), std::string::npos) << r.err;
    r = run("extract " + q(out) + " --table 2");
    EXPECT_NE(r.out.find("\ttwo, \"2\"\n"), std::string::npos) << r.out;

    // Not closed, or not UTF-8: the file is refused, nothing is written.
    fs::remove(out);
    for (const std::string& bad : {csv.substr(0, csv.rfind('"')), std::string("1,\x95\x94\r\n")}) {
        spit(dir_ / "bad.csv", bad);
        r = run("apply " + q(sheet_) + " " + q(dir_ / "bad.csv") + " -o " + q(out) + " --table 2");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
    EXPECT_NE(r.err.find("is not UTF-8 text (byte 3)"), std::string::npos) << r.err;
}

struct StatusCase {
    const char* args;
    int status;
};

// Names each case by its command line, so that the test list stays the same from build to build.
void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.args;
}

class TablesStatus : public Tables, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(TablesStatus, ExitStatusAndOneClearLine) {
    spit(dir_ / "empty.dxf", "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n");
    spit(dir_ / "e.tsv", "");
    std::string args = GetParam().args;
    for (std::string::size_type p; (p = args.find('@')) != std::string::npos;)
        args.replace(p, 1, dir_.string() + "/");
    const Result r = run(args);
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    EXPECT_NE(r.err.find("quernel-cli: "), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TablesStatus,
    ::testing::Values(
        StatusCase{"tables", 2}, StatusCase{"tables @sheet.dxf @sheet.dxf", 2},
        StatusCase{"tables @sheet.dxf --ids", 2}, StatusCase{"tables @sheet.dxf --table 1", 2},
        StatusCase{"extract @sheet.dxf --table 0", 2},
        StatusCase{"extract @sheet.dxf --table x", 2},
        StatusCase{"extract @sheet.dxf --table 1 --window 0,0,1,1", 2},
        StatusCase{"extract @sheet.dxf --table 1 --all", 2},
        StatusCase{"extract @sheet.dxf --format pdf", 2},
        StatusCase{"extract @sheet.dxf --format xlsx", 2},
        StatusCase{"extract @sheet.dxf -o @t.xlsx --ids", 2},
        StatusCase{"extract @sheet.dxf -o @sheet.dxf", 2},
        StatusCase{"apply @sheet.dxf @e.tsv -o @o.dxf --all", 2},
        StatusCase{"apply @sheet.dxf @e.tsv -o @o.dxf --sheet x", 2},
        StatusCase{"apply @sheet.dxf @e.tsv -o @o.dxf --all --format xlsx --sheet x", 2},
        StatusCase{"extract @sheet.dxf --sheet x", 2}, StatusCase{"tables @sheet.dxf --sheet x", 2},
        StatusCase{"apply @sheet.dxf @e.tsv -o @o.dxf --format xlsx", 1},
        StatusCase{"tables @empty.dxf", 1}, StatusCase{"extract @empty.dxf --all", 1},
        StatusCase{"tables @missing.dxf", 1}, StatusCase{"extract @sheet.dxf --table 9", 1},
        StatusCase{"extract @sheet.dxf --all -o @no/such/dir/t.csv", 1},
        StatusCase{"extract @sheet.dxf --all -o @no/such/dir/t.xlsx", 1},
        StatusCase{"apply @sheet.dxf @e.tsv -o @o.dxf --table 1", 1}));

}  // namespace
