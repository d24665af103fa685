// copyGrid over growing grids: the time per cell should stay flat as the grid grows.
#include <benchmark/benchmark.h>

#include "grid/snapshot.h"

namespace quernel {
namespace {

StringGrid filled(std::int32_t cols, std::int32_t rows) {
    StringGrid g;
    g.setColCount(cols);
    g.setRowCount(rows);
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c = 0; c < cols; ++c) {
            g.setCell(c, r, T("セル") + decText(std::int64_t{r} * cols + c));
            g.setObject(c, r, (std::int64_t{1} << 33) + r * cols + c);
        }
    }
    return g;
}

void BM_CopyGrid(benchmark::State& state) {
    const auto rows = static_cast<std::int32_t>(state.range(0));
    const auto cols = static_cast<std::int32_t>(state.range(1));
    const StringGrid source = filled(cols, rows);
    StringGrid target;
    for (auto _ : state) {
        copyGrid(source, target);
        benchmark::DoNotOptimize(target.cell(cols - 1, rows - 1).data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t{rows} * cols);
    state.counters["cells"] = static_cast<double>(std::int64_t{rows} * cols);
}
BENCHMARK(BM_CopyGrid)
    ->Args({100, 100})
    ->Args({1000, 100})
    ->Args({4000, 100})
    ->Unit(benchmark::kMillisecond);

// A fresh target each time: the count change and every string allocated anew.
void BM_CopyGridIntoEmpty(benchmark::State& state) {
    const StringGrid source = filled(100, 1000);
    for (auto _ : state) {
        StringGrid target;
        copyGrid(source, target);
        benchmark::DoNotOptimize(target.cell(99, 999).data());
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_CopyGridIntoEmpty)->Unit(benchmark::kMillisecond);

// Keyboard moves on a large grid with a view: each scrolls the current cell into view.
void BM_ArrowDownLargeGrid(benchmark::State& state) {
    StringGrid g;
    g.setColCount(20);
    g.setRowCount(static_cast<std::int32_t>(state.range(0)));
    g.setClientSize(600, 400);
    for (auto _ : state) {
        if (g.row() == g.rowCount() - 1) g.setRow(1);
        g.keyDown(KeyDown, {});
    }
}
BENCHMARK(BM_ArrowDownLargeGrid)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace
}  // namespace quernel

BENCHMARK_MAIN();
