// quernel-cli as a script uses it: exit status, standard output and error, files.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/cli/cli_run.h"

namespace {

using namespace quernel::testing;

TEST_F(Cli, ExtractPrintsTheSampleTable) {
    const std::string before = slurp(sample_);
    Result r = run("extract " + q(sample_));
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string header, first;
    std::getline(lines, header);
    std::getline(lines, first);
    EXPECT_EQ(header, "\t1\t2\t3\t4\t5");
    EXPECT_EQ(first, "1\t番号\t品名\t材質\t数量\t備考");
    EXPECT_NE(r.out.find("2\t1\t六角ボルト M8×30\tSS400\t4\t\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Select = "), std::string::npos);
    EXPECT_NE(r.err.find("Yoko = 8, Tate = 6"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(sample_), before);  // the input is never written
}

TEST_F(Cli, ExtractWithIdsAddsTheObjectBlock) {
    Result r = run("extract " + q(sample_) + " --ids");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto blank = r.out.find("\n\n");
    ASSERT_NE(blank, std::string::npos);
    const std::string ids = r.out.substr(blank + 2);
    EXPECT_EQ(ids.substr(0, 12), "0\t0\t0\t0\t0\t0\n");
    EXPECT_NE(ids.find("\t1000"), std::string::npos) << ids;  // ids above 2^32 in hex
}

TEST_F(Cli, ApplyWritesEditsDeletesAndNewTexts) {
    Result r = run("extract " + q(sample_));
    ASSERT_EQ(r.status, 0);
    std::string edits = r.out;
    auto replace = [&](const std::string& from, const std::string& to) {
        auto p = edits.find(from);
        ASSERT_NE(p, std::string::npos) << from;
        edits.replace(p, from.size(), to);
    };
    replace("ブラケット", "ブラケット改");
    replace("\tSUS304\t4\t\n", "\tSUS304\t4\t追加備考\n");
    replace("\tアルマイト\n", "\t\n");
    spit(dir_ / "edits.tsv", edits);

    const fs::path out = dir_ / "out.dxf";
    r = run("apply " + q(sample_) + " " + q(dir_ / "edits.tsv") + " -o " + q(out));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[更新] 編集 = 1, 追加 = 1, 削除 = 1"), std::string::npos) << r.err;

    r = run("extract " + q(out));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("ブラケット改"), std::string::npos);
    EXPECT_NE(r.out.find("\tSUS304\t4\t追加備考\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("アルマイト"), std::string::npos);
}

TEST_F(Cli, WindowPicksOnlyWhatLiesInside) {
    Result all = run("extract " + q(sample_));
    Result table = run("extract " + q(sample_) + " --window 161,57,-1,-1");
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(table.out, all.out);
    EXPECT_NE(table.err.find("Select = 42"), std::string::npos) << table.err;  // not the title
    EXPECT_NE(all.err.find("Select = 43"), std::string::npos) << all.err;

    Result none = run("extract " + q(sample_) + " --window 200,200,300,300");
    EXPECT_EQ(none.status, 1) << none.err;
    EXPECT_NE(none.err.find("Select = 0"), std::string::npos) << none.err;
    EXPECT_NE(none.err.find("no table found"), std::string::npos) << none.err;
    EXPECT_EQ(none.out, "");
}

struct StatusCase {
    const char* args;
    int status;
};

class CliStatus : public Cli, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(CliStatus, ExitStatusAndOneClearLine) {
    std::string args = GetParam().args;
    for (std::string::size_type p; (p = args.find("@")) != std::string::npos;)
        args.replace(p, 1, dir_.string() + "/");
    Result r = run(args);
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    EXPECT_FALSE(r.err.empty());
    EXPECT_NE(r.err.find("quernel-cli"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliStatus,
    ::testing::Values(StatusCase{"", 2}, StatusCase{"frobnicate @parts-list.dxf", 2},
                      StatusCase{"extract", 2}, StatusCase{"extract @parts-list.dxf --bogus", 2},
                      StatusCase{"extract @parts-list.dxf --window 1,2,3", 2},
                      StatusCase{"apply @parts-list.dxf @parts-list.dxf", 2},
                      StatusCase{"extract @missing.dxf", 1},
                      StatusCase{"apply @parts-list.dxf @missing.tsv -o @o.dxf", 1},
                      StatusCase{"apply @parts-list.dxf @parts-list.dxf -o @no/such/dir/o.dxf",
                                 1}));

TEST_F(Cli, BrokenDrawingIsAFileError) {
    spit(dir_ / "broken.dxf", "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\nnot a number\n");
    Result r = run("extract " + q(dir_ / "broken.dxf"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("line"), std::string::npos) << r.err;
}

TEST_F(Cli, DrawingWithoutTableIsRefusedByBothCommands) {
    spit(dir_ / "empty.dxf", "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n");
    spit(dir_ / "e.tsv", "");
    Result r = run("extract " + q(dir_ / "empty.dxf"));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("quernel-cli: no table found in"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    r = run("apply " + q(dir_ / "empty.dxf") + " " + q(dir_ / "e.tsv") + " -o " +
            q(dir_ / "o.dxf"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("quernel-cli: no table found in"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "o.dxf"));
}

// An edits file of another table sets no cell of this one.
TEST_F(Cli, ApplyRefusesAnEditsFileOfAnotherShape) {
    const std::string sample = slurp(sample_);
    Result table = run("extract " + q(sample_));
    ASSERT_EQ(table.status, 0) << table.err;
    std::string renumbered = table.out;
    renumbered.replace(renumbered.find("\t1\t2"), 4, "\t2\t1");
    for (const auto& [name, edits] : std::vector<std::pair<std::string, std::string>>{
             {"small", "\t1\t2\n1\tx\ty\n"},
             {"one_row_less", table.out.substr(0, table.out.rfind('\n', table.out.size() - 2) + 1)},
             {"renumbered", renumbered}}) {
        spit(dir_ / "edits.tsv", edits);
        const fs::path out = dir_ / "out.dxf";
        Result r = run("apply " + q(sample_) + " " + q(dir_ / "edits.tsv") + " -o " + q(out));
        EXPECT_EQ(r.status, 1) << name << ": " << r.err;
        EXPECT_NE(r.err.find("8 rows of 6 cells"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("[更新]"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out)) << name;
        EXPECT_EQ(slurp(sample_), sample);
    }
    // The table's own file, unchanged, applies and changes nothing.
    spit(dir_ / "edits.tsv", table.out);
    Result r =
        run("apply " + q(sample_) + " " + q(dir_ / "edits.tsv") + " -o " + q(dir_ / "same.dxf"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[更新] 編集 = 0, 追加 = 0, 削除 = 0"), std::string::npos) << r.err;
}

// A table whose text is more than a megabyte goes out in pieces: standard output, a TSV file and a
// CSV file (with the object ids) hold the same cells, every row whole.
TEST_F(Cli, ALargeTableGoesOutWhole) {
    constexpr int kLines = 700;  // 699 x 699 cells: about 1.5 MB of TSV with the ids
    std::string dxf = "0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < kLines; ++i) {
        const std::string at = std::to_string(i * 10), far = std::to_string((kLines - 1) * 10);
        dxf += "0\nLINE\n8\n0\n10\n0\n20\n-" + at + "\n11\n" + far + "\n21\n-" + at + "\n";
        dxf += "0\nLINE\n8\n0\n10\n" + at + "\n20\n0\n11\n" + at + "\n21\n-" + far + "\n";
    }
    dxf += "0\nTEXT\n8\n0\n10\n2\n20\n-7\n40\n2.5\n1\nQ7\n0\nENDSEC\n0\nEOF\n";
    const fs::path drawing = dir_ / "large.dxf";
    spit(drawing, dxf);

    const Result printed = run("extract " + q(drawing) + " --ids");
    ASSERT_EQ(printed.status, 0) << printed.err;
    ASSERT_EQ(run("extract " + q(drawing) + " --ids -o " + q(dir_ / "t.tsv")).status, 0);
    ASSERT_EQ(run("extract " + q(drawing) + " --ids -o " + q(dir_ / "t.csv")).status, 0);
    EXPECT_EQ(slurp(dir_ / "t.tsv"), printed.out);

    std::string csv = slurp(dir_ / "t.csv");
    ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    csv.erase(0, 3);
    for (char& c : csv)
        c = c == ',' ? '\t' : c;
    std::string tsv = printed.out;
    EXPECT_GT(tsv.size(), std::size_t{1} << 20);
    // CSV ends its records in CR LF.
    std::string lf;
    for (std::size_t i = 0; i < csv.size(); ++i)
        if (!(csv[i] == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n')) lf += csv[i];
    EXPECT_EQ(lf, tsv);

    // Two blocks (texts, ids) of a header row and 699 rows, 700 cells each.
    std::istringstream lines(tsv);
    std::string line;
    int rows = 0;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;  // the blank line between the blocks
        ++rows;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), kLines - 1) << "row " << rows;
    }
    EXPECT_EQ(rows, 2 * kLines);
    EXPECT_NE(tsv.find("\tQ7\t"), std::string::npos);
}

TEST_F(Cli, HelpNamesEveryExitStatus) {
    Result r = run("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* status : {"exit status: 0 ", "; 1 ", "; 2 a usage error"})
        EXPECT_NE(r.out.find(status), std::string::npos) << status << "\n" << r.out;
}

}  // namespace
