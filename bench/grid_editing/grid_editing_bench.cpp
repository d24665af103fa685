// Bulk edits on large grids: the tiled paste, find and replace, and the candidates list, each
// at a base size and at ten times that size, so that the growth shows (the complexity line
// fits it to N).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "grid/candidates.h"
#include "grid/clipboard.h"
#include "grid/replace.h"

namespace quernel {
namespace {

Text number(std::int64_t v) {
    return decText(v);
}

// A spreadsheet-like block: `lines` rows of `fields` cells, TAB between cells, CR LF after
// every row.
Text clipboardBlock(int lines, int fields) {
    Text text;
    for (int i = 0; i < lines; ++i) {
        for (int j = 0; j < fields; ++j) {
            text += u"部材" + number(i) + u"-" + number(j);
            text += j + 1 < fields ? u"\t" : u"\r\n";
        }
    }
    return text;
}

// Pastes a 1,000-line x 20-field text tiled over a selection of range(0) rows x 20 columns.
void BM_PasteTiled(benchmark::State& state) {
    const auto rows = static_cast<std::int32_t>(state.range(0));
    StringGrid grid;
    grid.setColCount(21);
    grid.setRowCount(rows + 1);
    grid.setSelection({1, 1, 20, rows});
    const Text text = clipboardBlock(1000, 20);
    for (auto _ : state) {
        pasteText(grid, text);
        benchmark::DoNotOptimize(grid.cell(20, rows));
    }
    state.SetComplexityN(rows);
    state.SetItemsProcessed(state.iterations() * rows * 20);
    state.counters["cells"] = static_cast<double>(rows) * 20;
}
BENCHMARK(BM_PasteTiled)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Find and replace over range(0) cells (10 columns), every cell holding one occurrence. The
// search flips between two strings so that every round finds something to replace.
void replaceBench(benchmark::State& state, bool ignoreCase) {
    const auto cells = static_cast<std::int32_t>(state.range(0));
    const std::int32_t rows = cells / 10;
    StringGrid grid;
    grid.setColCount(11);
    grid.setRowCount(rows + 1);
    for (std::int32_t r = 1; r <= rows; ++r) {
        for (std::int32_t c = 1; c <= 10; ++c) {
            grid.setCell(c, r, u"第" + number(r) + u"工区-ab-" + number(c));
        }
    }
    bool flip = false;
    for (auto _ : state) {
        replaceInSelection(grid, {1, 1, 10, rows}, flip ? u"CD" : u"ab", flip ? u"ab" : u"cd",
                           ignoreCase);
        flip = !flip;
    }
    state.SetComplexityN(cells);
    state.SetItemsProcessed(state.iterations() * cells);
}

void BM_ReplaceExact(benchmark::State& state) {
    replaceBench(state, false);
}
void BM_ReplaceIgnoreCase(benchmark::State& state) {
    replaceBench(state, true);
}
BENCHMARK(BM_ReplaceExact)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ReplaceIgnoreCase)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The candidates of a column of range(0) rows holding 5,000 distinct texts, each repeated.
void BM_CandidateTexts(benchmark::State& state) {
    const auto rows = static_cast<std::int32_t>(state.range(0));
    StringGrid grid;
    grid.setColCount(2);
    grid.setRowCount(rows + 1);
    for (std::int32_t r = 1; r <= rows; ++r)
        grid.setCell(1, r, u"SUS304-" + number(r % 5000));
    for (auto _ : state) {
        auto list = candidateTexts(grid, 1);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetComplexityN(rows);
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_CandidateTexts)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// All distinct: the worst case for the list and the hash set.
void BM_CandidateTextsDistinct(benchmark::State& state) {
    const auto rows = static_cast<std::int32_t>(state.range(0));
    StringGrid grid;
    grid.setColCount(2);
    grid.setRowCount(rows + 1);
    for (std::int32_t r = 1; r <= rows; ++r)
        grid.setCell(1, r, u"部材-" + number(r));
    for (auto _ : state) {
        auto list = candidateTexts(grid, 1);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetComplexityN(rows);
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_CandidateTextsDistinct)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Sorting that many distinct candidates with the default comparator.
void BM_SortCandidates(benchmark::State& state) {
    const auto rows = static_cast<std::int32_t>(state.range(0));
    std::vector<Text> source;
    source.reserve(static_cast<std::size_t>(rows));
    // A scrambled order, as a column's texts come.
    for (std::int32_t r = 1; r <= rows; ++r) {
        source.push_back(u"部材-" + number((std::int64_t{r} * 7919) % rows));
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto list = source;
        state.ResumeTiming();
        sortCandidates(list);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetComplexityN(rows);
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_SortCandidates)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

// Splitting a 10 MB clipboard text into lines.
void BM_SplitLines(benchmark::State& state) {
    const Text text = clipboardBlock(static_cast<int>(state.range(0)), 20);
    for (auto _ : state) {
        auto lines = splitPieces(text, u'\n');
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size() * 2));
}
BENCHMARK(BM_SplitLines)
    ->Arg(2'000)
    ->Arg(20'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace quernel

BENCHMARK_MAIN();
