// The list conversion of a large selection: full-width katakana to half-width (84 entries) over
// 10,000 and 100,000 short mixed cells, with a pump that only counts its runs. Reports the time
// per cell, the pump runs per second and, at the end, how the time grows from 10,000 to 100,000
// cells (linear growth gives 10x).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "textconv/conversion.h"

#include "bench/common/growth_reporter.h"

namespace {

using quernel::Conversion;
using quernel::Text;

// Cells as a parts table holds them: katakana names in both widths, sizes with full-width and
// half-width digits, kanji, symbols, empty cells.
std::vector<Text> makeCells(std::size_t count) {
    const Text pieces[] = {u"ガスケット", u"ボルト", u"ﾊﾟｲﾌﾟ", u"ナット",   u"Ｍ１２",
                           u"×５０",      u"SUS304", u"50A",   u"配管",     u"サポート",
                           u"（Ａ）",     u"ｺﾝｸﾘｰﾄ", u"基礎",  u"ヴァルブ", u"・",
                           u"ー",         u"\u3000", u"φ",     u"L=",       u"ﾌﾗﾝｼﾞ"};
    std::mt19937 random(5);
    std::vector<Text> cells;
    cells.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        Text cell;
        const std::size_t n = random() % 5;  // 0 to 4 pieces: about one cell in five is empty
        for (std::size_t k = 0; k < n; ++k)
            cell += pieces[random() % std::size(pieces)];
        cells.push_back(std::move(cell));
    }
    return cells;
}

void convertSelection(benchmark::State& state, Conversion conversion) {
    const std::vector<Text> cells = makeCells(static_cast<std::size_t>(state.range(0)));
    std::size_t pumped = 0;
    std::size_t units = 0;
    // Wall time, not CPU time: the window's responsiveness is about the clock on the wall.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const quernel::Yield yield([&] { ++pumped; });
        for (const Text& cell : cells) {
            Text out = quernel::convert(conversion, cell, yield);
            units += out.size();
            benchmark::DoNotOptimize(out);
        }
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(units);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * cells.size()));
    state.counters["yields/s"] = static_cast<double>(pumped) / wall.count();
    state.counters["yields/run"] =
        benchmark::Counter(static_cast<double>(pumped), benchmark::Counter::kAvgIterations);
}

void BM_N16_FullKanaToHalf(benchmark::State& state) {
    convertSelection(state, Conversion::FullKanaToHalf);
}
void BM_N11_HalfKanaToFull(benchmark::State& state) {
    convertSelection(state, Conversion::HalfKanaToFull);
}
void BM_N8_ToHalfWidth(benchmark::State& state) {
    convertSelection(state, Conversion::HalfWidth);
}

// The fastest of a set of repetitions: on a shared machine the other runs measure the neighbours.
double fastest(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

// Five repetitions each; the fastest of five is what the growth line below compares.
BENCHMARK(BM_N16_FullKanaToHalf)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BM_N11_HalfKanaToFull)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BM_N8_ToHalfWidth)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest)
    ->DisplayAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    quernel::bench::GrowthReporter reporter(10'000, 100'000, "cells", "min", 12);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
