// Table reconstruction of a large acquisition: classifyLines, sortBoundaries, findMergedCells and
// makeGrid for 1,000, 10,000 and 100,000 texts in a table of about as many cells, each cell
// border drawn as its own segment (so the boundary arrays hold about two values per cell before
// merging), the segments in shuffled order. Widths are measured with the grid's Japanese gothic
// font when Qt is built in, else with a fixed-width estimate. Also the text list's look-up by
// object id. Reports time per text and, at the end, how the time grows from 10,000 to 100,000 texts
// (linear growth gives 10x).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "table/merged_cells.h"
#include "table/model.h"

#ifdef QUERNEL_BENCH_QT_FONT
#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QString>
#include <memory>
#endif

#include "bench/common/growth_reporter.h"

namespace {

using quernel::DrawingModel;
using quernel::StringGrid;
using quernel::Text;
using quernel::TQrnLine;
using quernel::TQrnText;

constexpr double kCellW = 10.0, kCellH = 8.0;

// Cell strings as a parts table holds them: kanji and kana names, sizes, codes, empty cells.
Text cellText(std::mt19937& rng) {
    static const Text pieces[] = {u"配管",   u"サポート", u"ボルト", u"Ｍ１２",     u"×５０",
                                  u"SUS304", u"50A",      u"基礎",   u"ﾌﾗﾝｼﾞ",      u"（Ａ）",
                                  u"数量",   u"備考",     u"φ",      u"L=1200",     u"ガスケット",
                                  u"品番-",  u"溶接",     u"塗装",   u"亜鉛めっき", u"2"};
    Text s;
    for (std::size_t n = rng() % 4; n > 0; --n)
        s += pieces[rng() % std::size(pieces)];
    s += quernel::decText(static_cast<std::int64_t>(rng() % 1000));
    return s;
}

// A square-ish table of at least `texts` cells, one text in each of the first `texts` cells.
DrawingModel makeTable(std::size_t texts) {
    const auto side = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(texts))));
    std::mt19937 rng(static_cast<unsigned>(texts));
    DrawingModel m;
    // Each border segment of each cell, its start a little off the border (within tolerance),
    // as drawings made by hand have them.
    auto jitter = [&] { return static_cast<double>(rng() % 3) * 0.02; };
    for (std::size_t r = 0; r < side; ++r) {
        const double top = static_cast<double>(side - r) * kCellH, bottom = top - kCellH;
        for (std::size_t c = 0; c <= side; ++c) {
            const double x = static_cast<double>(c) * kCellW;
            m.lines.push_back({{x + jitter(), top, 0}, {x, bottom, 0}});
        }
    }
    for (std::size_t c = 0; c < side; ++c) {
        const double left = static_cast<double>(c) * kCellW, right = left + kCellW;
        for (std::size_t r = 0; r <= side; ++r) {
            const double y = static_cast<double>(r) * kCellH;
            m.lines.push_back({{left, y - jitter(), 0}, {right, y, 0}});
        }
    }
    std::shuffle(m.lines.begin(), m.lines.end(), rng);
    std::vector<TQrnText> records;
    records.reserve(texts);
    for (std::size_t i = 0; i < texts; ++i) {
        const std::size_t r = i / side, c = i % side;
        TQrnText t;
        t.base = {static_cast<double>(c) * kCellW + 1.5,
                  static_cast<double>(side - r) * kCellH - kCellH + 2.0, 0};
        t.sText = cellText(rng);
        t.objID = (std::int64_t{1} << 33) + static_cast<std::int64_t>(i) * 16;
        records.push_back(std::move(t));
    }
    std::shuffle(records.begin(), records.end(), rng);
    m.texts.assign(std::move(records));
    return m;
}

void reconstruct(benchmark::State& state, const quernel::MeasureText& measure) {
    DrawingModel m = makeTable(static_cast<std::size_t>(state.range(0)));
    StringGrid grid;
    for (auto _ : state) {
        quernel::classifyLines(m, 0.1);
        quernel::sortBoundaries(m, 0.1);
        quernel::findMergedCells(m, 0.1);
        quernel::makeGrid(m, grid, measure);
        benchmark::DoNotOptimize(grid.colWidth(1));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["per_text"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["cells"] =
        static_cast<double>(grid.colCount() - 1) * static_cast<double>(grid.rowCount() - 1);
}

void BM_Reconstruct_EstimatedWidths(benchmark::State& state) {
    reconstruct(state, quernel::estimatedTextWidth);
}

#ifdef QUERNEL_BENCH_QT_FONT
std::unique_ptr<QFontMetrics> gridFontMetrics;

void BM_Reconstruct_GothicFont(benchmark::State& state) {
    const QFontMetrics& fm = *gridFontMetrics;
    reconstruct(
        state, [&fm](const Text& s) { return fm.horizontalAdvance(QString::fromStdU16String(s)); });
}
#endif

// The segment classification and boundary sort alone, to show where the time goes.
void BM_ClassifyAndSort(benchmark::State& state) {
    DrawingModel m = makeTable(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        quernel::classifyLines(m, 0.1);
        quernel::sortBoundaries(m, 0.1);
        benchmark::DoNotOptimize(m.colBounds.data());
    }
    state.counters["segments"] = static_cast<double>(m.lines.size());
    state.counters["per_text"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Which borders are drawn, from every segment: nothing is merged in a table drawn whole.
void BM_FindMergedCells(benchmark::State& state) {
    DrawingModel m = makeTable(static_cast<std::size_t>(state.range(0)));
    quernel::classifyLines(m, 0.1);
    quernel::sortBoundaries(m, 0.1);
    for (auto _ : state) {
        quernel::findMergedCells(m, 0.1);
        benchmark::DoNotOptimize(m.merged.data());
    }
    state.counters["per_text"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FindTextIndex(benchmark::State& state) {
    const DrawingModel m = makeTable(static_cast<std::size_t>(state.range(0)));
    std::vector<std::int64_t> ids;
    for (const TQrnText& t : m.texts)
        ids.push_back(t.objID);
    ids.push_back(12345);  // one miss per round
    std::shuffle(ids.begin(), ids.end(), std::mt19937(1));
    std::size_t i = 0;
    std::int64_t sum = 0;
    for (auto _ : state) {
        sum += quernel::findTextIndex(m, ids[i]);
        if (++i == ids.size()) i = 0;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

void BM_TextListAssign(benchmark::State& state) {
    const DrawingModel m = makeTable(static_cast<std::size_t>(state.range(0)));
    const std::vector<TQrnText> records = m.texts.records();
    for (auto _ : state) {
        quernel::TextList list(records);
        benchmark::DoNotOptimize(list.findTextIndex(1));
    }
    state.counters["per_text"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Three repetitions each: the machine is shared, and the median is what the growth line compares.
void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1'000)->Arg(10'000)->Arg(100'000)->Repetitions(3)->DisplayAggregatesOnly(true);
}

BENCHMARK(BM_Reconstruct_EstimatedWidths)->Apply(sizes)->Unit(benchmark::kMillisecond);
#ifdef QUERNEL_BENCH_QT_FONT
BENCHMARK(BM_Reconstruct_GothicFont)->Apply(sizes)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_ClassifyAndSort)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindMergedCells)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextListAssign)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindTextIndex)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
#ifdef QUERNEL_BENCH_QT_FONT
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QFont font(QStringLiteral("IPAGothic"));
    font.setPixelSize(13);
    gridFontMetrics = std::make_unique<QFontMetrics>(font);
    std::printf("grid font: %s, 13 px\n", QFontInfo(font).family().toUtf8().constData());
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    quernel::bench::GrowthReporter reporter(10'000, 100'000, "texts", "median", 15);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
#ifdef QUERNEL_BENCH_QT_FONT
    gridFontMetrics.reset();
#endif
    return 0;
}
