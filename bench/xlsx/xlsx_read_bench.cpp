// Reading a workbook back as apply does: a sheet of 1,000 to 100,000 rows of a parts list, written
// as extract writes it (every cell a shared string), read whole for a table of its shape; and a
// sheet of a million rows read for a table of eight, which must be refused at its ninth row in
// about the time of a small sheet, whatever follows. Reports the time per row and, at the end,
// how the time grows from 10,000 to 100,000 rows (linear growth gives 10x).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "grid/string_grid.h"
#include "tablefile/xlsx.h"
#include "tablefile/xlsx_read.h"

#include "bench/common/growth_reporter.h"

namespace {

namespace fs = std::filesystem;
using namespace quernel;

constexpr int kColumns = 8;

// The workbook of a parts list of that many data rows, header row and column included; written
// once per size.
const std::string& workbook(long rows) {
    static std::map<long, std::string> made;
    auto& path = made[rows];
    if (!path.empty()) return path;
    path = (fs::temp_directory_path() / ("quernel-xlsx-bench-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(rows) + ".xlsx"))
               .string();
    StringGrid grid;
    grid.setColCount(kColumns + 1);
    grid.setRowCount(static_cast<std::int32_t>(rows + 1));
    const Text names[] = {u"六角ボルト M8×30", u"平座金 M8", u"ベースプレート", u"ブラケット"};
    for (std::int32_t c = 1; c <= kColumns; ++c)
        grid.setCell(c, 0, decText(c));
    for (std::int32_t r = 1; r <= rows; ++r) {
        grid.setCell(0, r, decText(r));
        grid.setCell(1, r, decText(r));
        grid.setCell(2, r, names[r % 4]);
        grid.setCell(3, r, u"SS400");
        grid.setCell(4, r, decText(r % 12 + 1));
        if (r % 3 == 0) grid.setCell(kColumns, r, u"溶融亜鉛めっき");
    }
    tablefile::writeXlsx(path, {{"table 1", &grid}});
    return path;
}

void BM_ReadSheetOfItsShape(benchmark::State& state) {
    const long rows = state.range(0);
    const std::string& path = workbook(rows);
    for (auto _ : state) {
        tablefile::XlsxWorkbook book(path);
        tablefile::SheetRows cells =
            book.readSheet(0, static_cast<std::size_t>(rows + 1), kColumns + 1);
        benchmark::DoNotOptimize(cells);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_RefuseAMillionRowsForEight(benchmark::State& state) {
    const std::string& path = workbook(1000000);
    for (auto _ : state) {
        tablefile::XlsxWorkbook book(path);
        try {
            book.readSheet(0, 8, kColumns + 1);
            state.SkipWithError("a million rows were read for a table of eight");
        } catch (const tablefile::XlsxBeyondShape&) {
        }
    }
}

BENCHMARK(BM_ReadSheetOfItsShape)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RefuseAMillionRowsForEight)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::GrowthReporter reporter(10000, 100000, "rows", "median", 12);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (long rows : {1000L, 10000L, 100000L, 1000000L})
        fs::remove(fs::temp_directory_path() / ("quernel-xlsx-bench-" + std::to_string(::getpid()) +
                                                "-" + std::to_string(rows) + ".xlsx"));
    return 0;
}
