// Painting and scrolling the grid widget: only the visible cells are painted, so the time per
// frame should not grow with the row count.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>

#include "grid/qt/grid_widget.h"

namespace quernel {
namespace {

void fill(StringGrid& g, std::int32_t rows) {
    g.setColCount(20);
    g.setRowCount(rows);
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c = 0; c < 20; ++c)
            g.setCell(c, r, T("テキスト") + decText(r));
    }
}

void BM_PaintView(benchmark::State& state) {
    StringGrid grid;
    fill(grid, static_cast<std::int32_t>(state.range(0)));
    GridWidget w(grid);
    w.resize(620, 215);
    w.show();
    QImage image(w.viewport()->size(), QImage::Format_ARGB32);
    for (auto _ : state)
        w.viewport()->render(&image);
}
BENCHMARK(BM_PaintView)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// One step of dragging the scroll box: the view follows and paints the new rows.
void BM_ScrollAndPaint(benchmark::State& state) {
    StringGrid grid;
    fill(grid, static_cast<std::int32_t>(state.range(0)));
    GridWidget w(grid);
    w.resize(620, 215);
    w.show();
    QImage image(w.viewport()->size(), QImage::Format_ARGB32);
    QScrollBar* bar = w.verticalScrollBar();
    int value = 0;
    for (auto _ : state) {
        value = (value + 97) % (bar->maximum() + 1);
        bar->setValue(value);
        w.viewport()->render(&image);
    }
}
BENCHMARK(BM_ScrollAndPaint)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quernel

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
