// quernel-cli on a table with merged cells: extract prints a merged cell's text in its top-left
// cell as spreadsheets export it, writes it as a merged range in a workbook, and apply takes each
// merged cell's text from its top-left cell alone.
#include <gtest/gtest.h>

#include <string>

#include "tests/cadlink/table_dxf.h"
#include "tests/cli/cli_run.h"

namespace {

using namespace quernel::testing;

// Each test starts from a fresh copy of one drawing with merged cells and runs quernel-cli on it,
// checking exit status, output and messages. kExtracted is the shared reference: extraction must
// produce it, and the apply test derives both its edits and its expected result from it.
class MergedCli : public Cli {
  protected:
    void SetUp() override {
        // This override replaces the base fixture's SetUp, so that one has to be called
        // explicitly.
        Cli::SetUp();
        drawing_ = dir_ / "merged.dxf";
        spit(drawing_, partsListWithMergedCells().str());
    }
    fs::path drawing_;
};

// The first line and first field of each row are column and row numbers, not cell text. Row 1 is
// merged across columns 1 to 4, and column 4 is merged over rows 4-5 and 6-7; covered cells stay
// as empty fields so every row keeps its width.
const char* const kExtracted =
    "\t1\t2\t3\t4\n"
    "1\t部品表\t\t\t\n"
    "2\t品番\t品名\t材質\t数量\n"
    "3\t1\t六角ボルト\tSS400\t4\n"
    "4\t2\t平座金\t\t12\n"
    "5\t3\t\tSUS304\t\n"
    "6\t4\t\t\t\n"
    "7\t5\t\t\t\n";

TEST_F(MergedCli, ExtractPicksAndTablesAgree) {
    const Result picked = run("extract " + q(drawing_));
    ASSERT_EQ(picked.status, 0) << picked.err;
    EXPECT_EQ(picked.out, kExtracted);
    EXPECT_EQ(picked.err.find("どのセルにも"), std::string::npos) << picked.err;
    const Result found = run("extract " + q(drawing_) + " --table 1");
    ASSERT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.out, kExtracted);
    EXPECT_EQ(run("tables " + q(drawing_)).out, "1\t0,0,110,56\t7x4\t部品表\n");
}

TEST_F(MergedCli, ApplyTakesTheTopLeftCellOfEachMergedCell) {
    std::string edits = kExtracted;
    // 右 lands in row 1, column 2, which the title's merged cell covers. One tab is dropped for it,
    // so the column count is unchanged.
    edits.replace(edits.find("部品表\t\t"), std::string("部品表\t\t").size(), "部品表 (改)\t右\t");
    // Row 6, column 4 is the top-left of an empty merged cell, so 20 counts as an addition, while
    // 下 in row 7 below is covered and ignored.
    edits.replace(edits.find("6\t4\t\t\t"), std::string("6\t4\t\t\t").size(), "6\t4\t\t\t20");
    edits.replace(edits.find("7\t5\t\t\t"), std::string("7\t5\t\t\t").size(), "7\t5\t\t\t下");
    spit(dir_ / "e.tsv", edits);
    const Result r =
        run("apply " + q(drawing_) + " " + q(dir_ / "e.tsv") + " -o " + q(dir_ / "out.dxf"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[更新] 編集 = 1, 追加 = 1, 削除 = 0"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("結合セルの左上以外に当たる文字 2 件は入れませんでした (最初は Row= 1, "
                         "Col= 2)."),
              std::string::npos)
        << r.err;
    // Only the title and the 20 survive; 右 and 下 must not reappear.
    std::string expected = kExtracted;
    expected.replace(expected.find("部品表"), std::string("部品表").size(), "部品表 (改)");
    expected.replace(expected.find("6\t4\t\t\t"), std::string("6\t4\t\t\t").size(), "6\t4\t\t\t20");
    EXPECT_EQ(run("extract " + q(dir_ / "out.dxf")).out, expected);
}

#ifdef QUERNEL_XLSX
// A spreadsheet sees the merged cells as merged ranges, and what it saves comes back.
TEST_F(MergedCli, AWorkbookHasMergedRanges) {
    const fs::path book = dir_ / "t.xlsx";
    Result r = run("extract " + q(drawing_) + " -o " + q(book));
    ASSERT_EQ(r.status, 0) << r.err;
    // Applying the unedited workbook must count no changes, and this is checked before the skip
    // below so that it runs without openpyxl.
    r = run("apply " + q(drawing_) + " " + q(book) + " -o " + q(dir_ / "out.dxf"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[更新] 編集 = 0, 追加 = 0, 削除 = 0"), std::string::npos) << r.err;
    const std::string py = python("openpyxl");
    if (py.empty()) GTEST_SKIP() << "python3-openpyxl is not installed";
    // The number row and column shift everything by one: table row 4, column 4 is E5.
    EXPECT_EQ(runPython(py,
                        "import openpyxl, sys\n"
                        "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                        "print(sorted(str(m) for m in ws.merged_cells.ranges))\n"
                        "print(ws['B2'].value, ws['E5'].value)\n",
                        book),
              "['B2:E2', 'E5:E6', 'E7:E8']\n部品表 12\n");
}
#endif

}  // namespace
