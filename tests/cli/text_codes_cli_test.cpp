// AutoCAD's codes in TEXT through quernel-cli: extract shows what they draw, apply writes typed
// symbols back as codes and an unchanged table byte for byte; --raw-codes keeps them as written
// both ways.
#include <gtest/gtest.h>

#include <string>

#include "tests/cadlink/table_dxf.h"
#include "tests/cli/cli_run.h"

namespace {

using namespace quernel::testing;

// Two columns, three rows: an underlined title, a diameter in capitals, an angle and a
// tolerance.
std::string codesTable() {
    DxfBuilder d;
    d.grid({0, 40, 80}, {30, 20, 10, 0});
    d.text("%%u部品表%%u", 2, 27).text("%%C12 H7", 42, 27);
    d.text("45%%d", 2, 17).text("%%p0.1", 42, 17);
    d.text("ピン", 2, 7);
    return d.str();
}

class TextCodesCli : public Cli {
  protected:
    void SetUp() override {
        Cli::SetUp();
        drawing_ = dir_ / "codes.dxf";
        spit(drawing_, codesTable());
    }
    Result apply(const std::string& edits, const fs::path& out, const std::string& options = "") {
        spit(dir_ / "edits.tsv", edits);
        return run("apply " + q(drawing_) + " " + q(dir_ / "edits.tsv") + " -o " + q(out) +
                   options);
    }
    fs::path drawing_;
};

const std::string kShown =
    "\t1\t2\n"
    "1\t部品表\t⌀12 H7\n"
    "2\t45°\t±0.1\n"
    "3\tピン\t\n";
const std::string kRaw =
    "\t1\t2\n"
    "1\t%%u部品表%%u\t%%C12 H7\n"
    "2\t45%%d\t%%p0.1\n"
    "3\tピン\t\n";

TEST_F(TextCodesCli, ExtractShowsTheSymbolsOrWithRawCodesTheCodes) {
    Result r = run("extract " + q(drawing_));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kShown);
    r = run("extract " + q(drawing_) + " --raw-codes");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kRaw);
    r = run("tables " + q(drawing_));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\t0,0,80,30\t3x2\t部品表\n");
}

TEST_F(TextCodesCli, ApplyWritesSymbolsAsCodesAndAnUnchangedTableAsItWas) {
    for (const auto& [edits, options] :
         {std::pair{kShown, std::string()}, std::pair{kRaw, std::string(" --raw-codes")}}) {
        const fs::path same = dir_ / "same.dxf";
        Result r = apply(edits, same, options);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("[更新] 編集 = 0, 追加 = 0, 削除 = 0"), std::string::npos) << r.err;
        EXPECT_EQ(slurp(same), slurp(drawing_)) << options;
    }

    const fs::path out = dir_ / "out.dxf";
    Result r = apply(
        "\t1\t2\n"
        "1\t部品一覧\t⌀12 H7\n"
        "2\t30°\t±0.2\n"
        "3\tピン\t∅5\n",
        out);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[更新] 編集 = 3, 追加 = 1, 削除 = 0"), std::string::npos) << r.err;
    r = run("extract " + q(out) + " --raw-codes");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "\t1\t2\n"
              "1\t%%u部品一覧%%u\t%%C12 H7\n"
              "2\t30%%d\t%%p0.2\n"
              "3\tピン\t%%c5\n");

    // With raw codes a typed symbol is written as it stands.
    r = apply(
        "\t1\t2\n"
        "1\t%%u部品表%%u\t⌀12 H7\n"
        "2\t45%%d\t%%p0.1\n"
        "3\tピン\t\n",
        out, " --raw-codes");
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("extract " + q(out) + " --raw-codes");
    EXPECT_NE(r.out.find("\t⌀12 H7\n"), std::string::npos) << r.out;
}

}  // namespace
