// Acquisition and write-back through the simulated CAD: time per entity and per cell, how the
// acquisition grows with the drawing, and how much of the time is ours rather than the CAD's
// (the same automation calls made bare, without anything done with their results). Also what a
// keystroke costs the main window, on grids of 10,000 to 1,000,000 cells: the count of pending
// cells and the row heights over the whole grid, and following the grid's changes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench/common/growth_reporter.h"
#include "cadlink/open_table.h"
#include "cadlink/pending.h"
#include "cadsim/drawing.h"
#include "cadsim/sim_cad.h"
#include "grid/grid_changes.h"

namespace {

using namespace quernel;
using Clock = std::chrono::steady_clock;

int width(const Text& s) {
    return static_cast<int>(s.size()) * 7;
}

// A table of 20 columns and as many rows as it takes for about `entities` entities: one border
// line per row and column, one text per cell.
std::string tableDxf(int entities) {
    const int cols = 20;
    const int rows = std::max(1, (entities - cols - 1) / (cols + 1));
    std::string s =
        "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1027\n  0\nENDSEC\n"
        "  0\nSECTION\n  2\nENTITIES\n";
    char buf[256];
    const double w = 20, h = 8;
    for (int c = 0; c <= cols; ++c) {
        std::snprintf(buf, sizeof buf, "  0\nLINE\n 10\n%g\n 20\n0\n 11\n%g\n 21\n%g\n", c * w,
                      c * w, -rows * h);
        s += buf;
    }
    for (int r = 0; r <= rows; ++r) {
        std::snprintf(buf, sizeof buf, "  0\nLINE\n 10\n0\n 20\n%g\n 11\n%g\n 21\n%g\n", -r * h,
                      cols * w, -r * h);
        s += buf;
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            std::snprintf(buf, sizeof buf, "  0\nTEXT\n 10\n%g\n 20\n%g\n 40\n2.5\n  1\nR%dC%d\n",
                          c * w + 1, -r * h - 6, r, c);
            s += buf;
        }
    }
    return s + "  0\nENDSEC\n  0\nEOF\n";
}

struct Bench {
    cadsim::SimCad cad;
    WindowlessUi ui;
    OpenTable table{ui, width};
    const DrawingModel& model = table.model();
    StringGrid& grid = table.grid();
    CadConnection connection{cad.automation(), cad.desktop()};

    explicit Bench(const std::string& dxf) {
        table.connect(cad.automation(), cad.desktop());
        cad.open(cadsim::readDxfBytes(dxf, u"bench.dxf"));
    }
    void acquire() { table.acquire(u"0.1"); }
};

// The automation calls of one acquisition, made bare: what the CAD itself costs.
double bareAcquisitionCalls(Bench& b) {
    const auto start = Clock::now();
    auto app = b.connection.attach();
    auto doc = app->ActiveDocument();
    auto set = doc->SelectionSets()->Add(u"bench");
    set->SelectOnScreen({0}, {u"TEXT,*LINE"});
    const std::int32_t n = set->Count();
    for (std::int32_t k = 0; k < n; ++k) {
        auto e = set->Item(k);
        if (e->EntityName() == u"AcDbLine") {
            benchmark::DoNotOptimize(e->StartPoint());
            benchmark::DoNotOptimize(e->EndPoint());
        } else {
            benchmark::DoNotOptimize(e->Alignment());
            benchmark::DoNotOptimize(e->ObjectID());
            benchmark::DoNotOptimize(e->TextString());
            benchmark::DoNotOptimize(e->InsertionPoint());
        }
    }
    set->Clear();
    set->Delete();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_Acquire(benchmark::State& state) {
    const std::string dxf = tableDxf(static_cast<int>(state.range(0)));
    Bench b(dxf);
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        b.acquire();
        total += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double perRun = total / static_cast<double>(state.iterations());
    const double bare = bareAcquisitionCalls(b);
    const auto entities = static_cast<double>(b.model.lines.size() + b.model.texts.size());
    state.counters["us_per_entity"] = perRun / entities * 1e6;
    state.counters["our_share_%"] = 100.0 * std::max(0.0, perRun - bare) / perRun;
}

// 10,000 (or the argument's number of) changed cells written back.
void BM_WriteBack(benchmark::State& state) {
    const int cells = static_cast<int>(state.range(0));
    const std::string dxf = tableDxf(cells + cells / 20 + 21);
    Bench b(dxf);
    b.acquire();
    int round = 0;
    double total = 0;
    std::int32_t changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Text suffix = u"-" + decText(++round);
        changed = 0;
        for (std::int32_t r = 1; r < b.grid.rowCount(); ++r)
            for (std::int32_t c = 1; c < b.grid.colCount() && changed < cells; ++c, ++changed)
                b.grid.setCell(c, r, b.grid.cell(c, r) + suffix);
        state.ResumeTiming();
        const auto start = Clock::now();
        b.table.writeBack();
        total += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double perRun = total / static_cast<double>(state.iterations());
    // The CAD's part: the same three calls per cell, made bare.
    auto doc = b.connection.attach()->ActiveDocument();
    const auto start = Clock::now();
    std::int32_t done = 0;
    for (std::int32_t r = 1; r < b.grid.rowCount(); ++r) {
        for (std::int32_t c = 1; c < b.grid.colCount() && done < changed; ++c, ++done) {
            auto e = doc->ObjectIdToObject(b.grid.object(c, r));
            e->SetTextString(b.grid.cell(c, r));
            e->Update();
        }
    }
    const double bare = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["us_per_cell"] = perRun / changed * 1e6;
    state.counters["our_share_%"] = 100.0 * std::max(0.0, perRun - bare) / perRun;
}

// What the main window does after a repaint of the grid: the pending cells counted and the rows
// fitted to their lines, both over every cell (one cell in a hundred edited).
void BM_AfterRepaint(benchmark::State& state) {
    Bench b(tableDxf(static_cast<int>(state.range(0))));
    b.acquire();
    for (std::int32_t r = 1; r < b.grid.rowCount(); r += 10)
        b.grid.setCell(r % (b.grid.colCount() - 1) + 1, r, u"改");
    std::int32_t pending = 0;
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        pending = countPendingCells(b.grid, b.model);
        growRowsToLines(b.grid, 16);
        total += std::chrono::duration<double>(Clock::now() - start).count();
    }
    benchmark::DoNotOptimize(pending);
    const auto cells = static_cast<double>(b.grid.rowCount()) * b.grid.colCount();
    state.counters["ns_per_cell"] = total / static_cast<double>(state.iterations()) / cells * 1e9;
}

// A table of 20 columns and about `cells` grid cells as an acquisition leaves it (one text a
// data cell), one data cell in a hundred edited. Made once per size: the keystroke benchmarks
// are run many times.
struct TypedTable {
    DrawingModel model;
    StringGrid grid;

    explicit TypedTable(std::int64_t cells) {
        const int cols = 20;
        const int rows = static_cast<int>(cells / (cols + 1)) - 1;
        const double w = 20, h = 8;
        for (int c = 0; c <= cols; ++c)
            model.lines.push_back(TQrnLine{{c * w, 0, 0}, {c * w, -rows * h, 0}});
        for (int r = 0; r <= rows; ++r)
            model.lines.push_back(TQrnLine{{0, -r * h, 0}, {cols * w, -r * h, 0}});
        std::vector<TQrnText> texts;
        texts.reserve(static_cast<std::size_t>(rows) * cols);
        std::int64_t id = std::int64_t{1} << 33;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                TQrnText& t = texts.emplace_back();
                t.base = {c * w + 1, -r * h - 6, 0};
                t.sText = u"R" + decText(r) + u"C" + decText(c);
                t.objID = id++;
            }
        }
        model.texts.assign(std::move(texts));
        classifyLines(model, 0.1);
        sortBoundaries(model, 0.1);
        makeGrid(model, grid, estimatedTextWidth, &model.cellTexts);
        for (std::int32_t r = 1; r < grid.rowCount(); r += 10)
            grid.setCell(r % (grid.colCount() - 1) + 1, r, u"改");
    }

    static TypedTable& of(std::int64_t cells) {
        static std::map<std::int64_t, std::unique_ptr<TypedTable>> made;
        auto& table = made[cells];
        if (!table) table = std::make_unique<TypedTable>(cells);
        return *table;
    }

    // The k-th keystroke's cell, spread over the grid, and what it now says.
    std::pair<GridCell, Text> keystroke(std::int64_t k) const {
        const std::int64_t data = std::int64_t{grid.colCount() - 1} * (grid.rowCount() - 1);
        const std::int64_t at = (k * 7919) % data;
        const auto c = static_cast<std::int32_t>(at % (grid.colCount() - 1)) + 1;
        const auto r = static_cast<std::int32_t>(at / (grid.colCount() - 1)) + 1;
        return {GridCell{c, r}, u"打" + decText(k)};
    }
};

void keystrokeCounters(benchmark::State& state, const StringGrid& grid, std::int32_t pending) {
    benchmark::DoNotOptimize(pending);
    state.counters["cells"] = static_cast<double>(grid.rowCount()) * grid.colCount();
}

// One cell typed, then what the main window does after the repaint, as it did before the grid
// told its changes: every cell judged for the count, every cell looked at for lines.
void BM_KeystrokeFullRecount(benchmark::State& state) {
    TypedTable& t = TypedTable::of(state.range(0));
    std::int32_t pending = 0;
    std::int64_t k = 0;
    for (auto _ : state) {
        const auto [cell, text] = t.keystroke(++k);
        t.grid.setCell(cell.col, cell.row, text);
        pending = countPendingCells(t.grid, t.model);
        growRowsToLines(t.grid, 16);
    }
    keystrokeCounters(state, t.grid, pending);
}

// The same keystroke with the count and the row heights following the grid's change log.
void BM_KeystrokeTracked(benchmark::State& state) {
    TypedTable& t = TypedTable::of(state.range(0));
    GridChangeLog log(t.grid);
    PendingCells tracker(t.grid, t.model);
    t.grid.onCellChanged = [&](std::int32_t c, std::int32_t r) { log.cellChanged(c, r); };
    t.grid.onRowHeightChanged = [&](std::int32_t r) { log.rowHeightChanged(r); };
    std::int32_t pending = tracker.count();  // the recount after the acquisition
    growRowsToLines(t.grid, 16);
    std::int64_t k = 0;
    for (auto _ : state) {
        const auto [cell, text] = t.keystroke(++k);
        t.grid.setCell(cell.col, cell.row, text);
        tracker.cellsChanged(log);
        pending = tracker.count();
        growChangedRowsToLines(t.grid, log, 16);
        log.clear();
    }
    t.grid.onCellChanged = nullptr;
    t.grid.onRowHeightChanged = nullptr;
    keystrokeCounters(state, t.grid, pending);
}

// The same keystroke as the main window follows it: the open table's grid, its count told to an
// observer, the rows of changed cells grown to their lines.
void BM_KeystrokeOpenTable(benchmark::State& state) {
    const TypedTable& t = TypedTable::of(state.range(0));
    WindowlessUi ui;
    OpenTableObserver observer;
    OpenTable table(ui, estimatedTextWidth);
    table.setObserver(&observer);
    DrawingModel model = t.model;
    model.cellTexts.clear();
    table.open(std::move(model));
    StringGrid& grid = table.grid();
    for (std::int32_t r = 1; r < grid.rowCount(); r += 10)
        grid.setCell(r % (grid.colCount() - 1) + 1, r, u"改");
    const auto fitRows = [&grid](const GridChangeLog& changes) {
        growChangedRowsToLines(grid, changes, 16);
    };
    table.followChanges(fitRows);
    std::int64_t k = 0;
    for (auto _ : state) {
        const auto [cell, text] = t.keystroke(++k);
        grid.setCell(cell.col, cell.row, text);
        table.followChanges(fitRows);
    }
    keystrokeCounters(state, grid, table.pendingCount());
}

// The keystroke benchmarks, on grids of these many cells.
void keystrokeSizes(benchmark::internal::Benchmark* b) {
    for (const std::int64_t cells : {10'000, 100'000, 1'000'000})
        b->Arg(cells);
    b->Repetitions(3)->DisplayAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Acquire)
    ->Arg(5'000)
    ->Arg(50'000)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AfterRepaint)
    ->Arg(5'000)
    ->Arg(50'000)
    ->Arg(500'000)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeFullRecount)->Apply(keystrokeSizes);
BENCHMARK(BM_KeystrokeTracked)->Apply(keystrokeSizes);
BENCHMARK(BM_KeystrokeOpenTable)->Apply(keystrokeSizes);
BENCHMARK(BM_WriteBack)
    ->Arg(10'000)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    quernel::bench::GrowthReporter reporter(5'000, 50'000, "entities", "median", 12);
    reporter.also(10'000, 1'000'000, "cells", 2);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
