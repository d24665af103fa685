// The drawing window on large drawings: building the geometry cache when a drawing is opened,
// and a full repaint (rendered into a 1280 x 800 image, as the window paints itself) at zoom
// extents, at the zoom where the most texts are drawn, zoomed into one table, and panned one
// step at a time; also a
// crossing selection over a quarter of the drawing and the refresh after one Update. Drawings of
// 5,000 and 50,000 entities: tables of LINE borders in an LWPOLYLINE frame, one Japanese TEXT
// per cell, and a circle beside each table. At the end, the median time for 50,000 entities
// over the median for 5,000, per benchmark (10x is linear growth; a repaint that culls well
// grows less, except at zoom extents, where everything is on screen).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cadsim/drawing.h"
#include "cadsim/viewer/drawing_scene.h"
#include "cadsim/viewer/drawing_view.h"

#include "bench/common/growth_reporter.h"

namespace {

using quernel::cadsim::Drawing;
using quernel::cadsim::DrawingScene;
using quernel::cadsim::DrawingView;
using quernel::cadsim::Entity;
using quernel::dxf::EntityKind;

constexpr int kColumns = 8, kRows = 20;
constexpr double kCellW = 30, kCellH = 8, kTextHeight = 3.5;
// One table: 21 inner and outer horizontal lines, 9 vertical ones (the frame is a polyline,
// so two of each are left out), one frame, one text per cell and one circle.
constexpr int kPerTable = (kRows - 1) + (kColumns - 1) + 1 + kColumns * kRows + 1;

const char* const kNames[] = {"六角ボルト", "平座金", "ベースプレート", "ブラケット",    "ばね座金",
                              "カバー",     "SS400",  "SUS304",         "溶融亜鉛めっき"};

Entity entity(const char* type, EntityKind kind) {
    Entity e;
    e.type = type;
    e.kind = kind;
    return e;
}

Drawing makeDrawing(int entities) {
    std::vector<Entity> all;
    const int tables = std::max(1, entities / kPerTable);
    const int across = static_cast<int>(std::ceil(std::sqrt(tables)));
    const double tw = kColumns * kCellW, th = kRows * kCellH;
    for (int t = 0; t < tables; ++t) {
        const double x0 = (t % across) * (tw + 60), y0 = (t / across) * (th + 40);
        Entity frame = entity("LWPOLYLINE", EntityKind::LwPolyline);
        frame.vertices = {{x0, y0}, {x0 + tw, y0}, {x0 + tw, y0 + th}, {x0, y0 + th}};
        frame.closed = true;
        all.push_back(frame);
        for (int r = 1; r < kRows; ++r) {
            Entity l = entity("LINE", EntityKind::Line);
            l.start = {x0, y0 + r * kCellH, 0};
            l.end = {x0 + tw, y0 + r * kCellH, 0};
            all.push_back(l);
        }
        for (int c = 1; c < kColumns; ++c) {
            Entity l = entity("LINE", EntityKind::Line);
            l.start = {x0 + c * kCellW, y0, 0};
            l.end = {x0 + c * kCellW, y0 + th, 0};
            all.push_back(l);
        }
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                Entity s = entity("TEXT", EntityKind::Text);
                const std::string text = std::string(kNames[(r * 7 + c + t) % 9]) + " " +
                                         std::to_string((t * kRows + r) % 1000);
                s.text = quernel::T(text);
                s.height = kTextHeight;
                s.insertion = {x0 + c * kCellW + 1.5, y0 + r * kCellH + 2.2, 0};
                all.push_back(s);
            }
        }
        Entity circle = entity("CIRCLE", EntityKind::Other);
        std::vector<std::array<double, 2>> ring;
        for (int k = 0; k <= 32; ++k) {
            const double a = 2 * M_PI * k / 32;
            ring.push_back({x0 + tw + 30 + 20 * std::cos(a), y0 + 20 + 20 * std::sin(a)});
        }
        circle.outline.push_back(ring);
        all.push_back(circle);
    }
    Drawing d;
    d.fileName = u"/bench/large.dxf";
    for (Entity& e : all)
        d.add(std::move(e));
    return d;
}

// Drawings and scenes are made once per size and shared by the benchmarks.
struct Fixture {
    Drawing drawing;
    DrawingScene scene;
    std::unique_ptr<DrawingView> view;
};

Fixture& fixture(int entities) {
    static std::map<int, std::unique_ptr<Fixture>> made;
    auto& f = made[entities];
    if (!f) {
        f = std::make_unique<Fixture>();
        f->drawing = makeDrawing(entities);
        f->scene.build(f->drawing);
        f->view = std::make_unique<DrawingView>();
        f->view->resize(1280, 800);
        f->view->setScene(&f->scene);
    }
    return *f;
}

void render(benchmark::State& state, DrawingView& view) {
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        view.paintScene(p, image.size());
    }
    benchmark::DoNotOptimize(image.bits());
}

void BM_Open(benchmark::State& state) {
    const Drawing& d = fixture(static_cast<int>(state.range(0))).drawing;
    for (auto _ : state) {
        DrawingScene scene;  // a new one: texts are measured again, as when a file is opened
        scene.build(d);
        benchmark::DoNotOptimize(scene.size());
    }
    state.counters["entities"] = static_cast<double>(d.size());
}

void BM_RepaintExtents(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    f.view->zoomExtents();
    render(state, *f.view);
}

// The worst zoom: as much of the drawing on screen as can be while every text is still drawn
// (just over 2 pixels high).
void BM_RepaintSmallTexts(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    f.view->setView(f.scene.extents()->center(), 2.2 / kTextHeight);
    render(state, *f.view);
}

// One table fills the view and its texts are drawn.
void BM_RepaintOneTable(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    f.view->setView(QPointF(kColumns * kCellW / 2, kRows * kCellH / 2), 1280 / (kColumns * kCellW));
    render(state, *f.view);
}

// Panning a zoomed view across the drawing: each frame a step to the right.
void BM_RepaintPanning(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    const double scale = 1280 / (3 * kColumns * kCellW);
    f.view->setView(QPointF(0, 0), scale);
    QImage image(f.view->size(), QImage::Format_ARGB32_Premultiplied);
    double x = 0;
    for (auto _ : state) {
        x += 40 / scale;
        if (x > 3000) x = 0;
        f.view->setView(QPointF(x, 300), scale);
        QPainter p(&image);
        f.view->paintScene(p, image.size());
    }
    benchmark::DoNotOptimize(image.bits());
}

void BM_CrossingPickQuarter(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    const QRectF all = *f.scene.extents();
    const QRectF quarter(all.topLeft(), all.size() / 2);
    std::size_t picked = 0;
    for (auto _ : state)
        picked = f.scene.crossingPick(quarter).size();
    state.counters["picked"] = static_cast<double>(picked);
}

// What an Update costs the window: one entity's geometry again.
void BM_RefreshOne(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        f.scene.refresh(f.drawing, (i += 7919) % f.drawing.size());
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(5'000)->Arg(50'000)->Repetitions(3)->DisplayAggregatesOnly(true);
}

BENCHMARK(BM_Open)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintExtents)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintSmallTexts)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintOneTable)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintPanning)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossingPickQuarter)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshOne)->Apply(sizes)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    quernel::bench::GrowthReporter reporter(5'000, 50'000, "entities", "median", 0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
