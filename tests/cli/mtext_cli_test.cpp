// Tables of MTEXT cells and of cells of several texts through quernel-cli: extract shows every
// line, apply writes them back, and the DXF written reads back in another program's reader.
#include <gtest/gtest.h>

#include <string>

#include "tests/cadlink/table_dxf.h"
#include "tests/cli/cli_run.h"

namespace {

using namespace quernel::testing;

// Three columns, three rows. Row 1: a two-line cell of TEXTs, an MTEXT with a font group
// around it, an MTEXT with formatting inside. Rows 2 and 3: an MTEXT and a TEXT to copy.
std::string mtextTable() {
    DxfBuilder d;
    d.grid({0, 40, 80, 120}, {60, 40, 20, 0});
    d.text("ボルト", 2, 55).text("M6x20", 2, 50);
    d.mtext("{\\fMS Gothic|b0|i0|c128|p49;部品\\P一覧}", 42, 58);
    d.mtext("{\\C1;赤}と\\L青", 82, 58);
    d.mtext("型式", 42, 38).text("材質", 82, 35);
    return d.str();
}

class MTextCli : public Cli {
  protected:
    void SetUp() override {
        Cli::SetUp();
        drawing_ = dir_ / "mtext.dxf";
        spit(drawing_, mtextTable());
    }
    fs::path drawing_;
};

TEST_F(MTextCli, ExtractShowsEveryLineAndTheMTextsPlainText) {
    Result r = run("extract " + q(drawing_));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "\t1\t2\t3\n"
              "1\tボルト\\nM6x20\t部品\\n一覧\t赤と青\n"
              "2\t\t型式\t材質\n"
              "3\t\t\t\n");
    EXPECT_NE(r.err.find("Select = 14"), std::string::npos) << r.err;

    r = run("extract " + q(drawing_) + " --no-mtext");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "\t1\t2\t3\n"
              "1\tボルト\\nM6x20\t\t\n"
              "2\t\t\t材質\n"
              "3\t\t\t\n");
    EXPECT_NE(r.err.find("Select = 11"), std::string::npos) << r.err;

    r = run("tables " + q(drawing_));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\t0,0,120,60\t3x3\tボルト\\nM6x20\n");
}

TEST_F(MTextCli, ApplyWritesLinesAndMTextBackIntoTheDxf) {
    const std::string longLine(600, 'x');
    const std::string edits =
        "\t1\t2\t3\n"
        "1\tボルト\\nM6x25\\n追加\t部品\\n一覧表\t赤と青と{緑}\n"
        "2\t\t型式\t材質\n"
        "3\t\t" +
        longLine + "\\n二行目\t\n";
    spit(dir_ / "edits.tsv", edits);
    const fs::path out = dir_ / "out.dxf";
    Result r = run("apply " + q(drawing_) + " " + q(dir_ / "edits.tsv") + " -o " + q(out));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[更新] 編集 = 3, 追加 = 2, 削除 = 0"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Row= 1, Col= 3 : 書式を解除しました."), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Row= 1, Col= 2 : 書式"), std::string::npos) << r.err;

    // The added line goes one pitch of its cell's lines (5) below the last. Read back by
    // Quernel: the same cells.
    r = run("extract " + q(out));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, edits);
    const std::string dxf = slurp(out);
    EXPECT_NE(dxf.find("{\\fMS Gothic|b0|i0|c128|p49;部品\\P一覧表}"), std::string::npos);
    EXPECT_NE(dxf.find("赤と青と\\{緑\\}"), std::string::npos);

    // Read back by ezdxf, where it is installed.
    const std::string py = python("ezdxf");
    if (py.empty()) GTEST_SKIP() << "python3-ezdxf is not installed";
    const std::string texts = runPython(py, R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
found = []
for e in doc.modelspace():
    if e.dxftype() == 'MTEXT':
        found.append((-e.dxf.insert.y, e.dxf.insert.x, 'M', e.plain_text().replace('\n', '|')))
    elif e.dxftype() == 'TEXT':
        found.append((-e.dxf.insert.y, e.dxf.insert.x, 'T', e.dxf.text))
for f in sorted(found):
    sys.stdout.write('%s %g %g %s\n' % (f[2], f[1], -f[0], f[3][:12] + ('...' if len(f[3]) > 12 else '')))
)",
                                        out);
    EXPECT_EQ(texts,
              "M 42 58 部品|一覧表\n"
              "M 82 58 赤と青と{緑}\n"
              "T 2 55 ボルト\n"
              "T 2 50 M6x25\n"
              "T 2 45 追加\n"
              "M 42 38 型式\n"
              "T 82 35 材質\n"
              "M 42 18 xxxxxxxxxxxx...\n");
}

}  // namespace
