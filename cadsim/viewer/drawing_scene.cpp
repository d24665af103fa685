#include "cadsim/viewer/drawing_scene.h"

#include <QFontMetricsF>
#include <QStringList>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "cadsim/viewer/geometry.h"
#include "common/ocs.h"
#include "common/qt/qt_text.h"
#include "dxf/mtext.h"
#include "textconv/mtext_string.h"

namespace quernel::cadsim {

namespace {

using dxf::EntityKind;

bool finite(double x, double y) {
    return std::isfinite(x) && std::isfinite(y);
}

// The point on a side of a box that runs from start to end.
double along(BoxAnchor anchor, double start, double end) {
    switch (anchor) {
        case BoxAnchor::Start:
            return start;
        case BoxAnchor::Middle:
            return (start + end) / 2;
        case BoxAnchor::End:
            break;
    }
    return end;
}

// Where the text's reference point sits on its box, in reference glyph pixels measured from the
// baseline start (x right, y up), for AutoCAD's Alignment values 0-14.
QPointF anchorOffset(std::int32_t alignment, double width, double cap, double descent) {
    double ay = 0;
    switch (verticalAnchor(alignment)) {
        case BoxAnchor::Start:
            ay = cap;
            break;
        case BoxAnchor::Middle:  // halfway up the capitals
            ay = cap / 2;
            break;
        case BoxAnchor::End:
            ay = onBaseline(alignment) ? 0 : -descent;
            break;
    }
    return {along(horizontalAnchor(alignment), 0, width), ay};
}

// A polyline's vertices in world coordinates (x and y), from its OCS at its elevation.
std::vector<std::array<double, 2>> worldVertices(const Entity& e) {
    const Ocs ocs = Ocs::of(e.extrusion);
    if (ocs.isWorld()) return e.vertices;
    std::vector<std::array<double, 2>> out;
    out.reserve(e.vertices.size());
    for (const auto& v : e.vertices) {
        const Point3 w = ocs.toWorld({v[0], v[1], e.elevation});
        out.push_back({w[0], w[1]});
    }
    return out;
}

// The plan view of an entity's plane at height z along its extrusion: OCS x and y to world x
// and y.
QTransform planeToWorld(const Point3& extrusion, double z) {
    const Ocs ocs = Ocs::of(extrusion);
    if (ocs.isWorld()) return QTransform();
    const Point3 &ax = ocs.xAxis(), &ay = ocs.yAxis(), &az = ocs.zAxis();
    const double dz = std::isfinite(z) ? z : 0;
    return QTransform(ax[0], ax[1], ay[0], ay[1], dz * az[0], dz * az[1]);
}

}  // namespace

DrawingScene::DrawingScene() : font_(textFont(kReferencePixels)) {
    const QFontMetricsF fm(font_);
    cap_ = fm.capHeight() > 0 ? fm.capHeight() : fm.ascent() * 0.7;
    if (!(cap_ > 0)) cap_ = kReferencePixels * 0.7;
    descent_ = std::max(0.0, fm.descent());
}

QFont DrawingScene::textFont(int pixelSize) {
    QFont font;
    // The first family is the one the program maps to an installed gothic; the others keep
    // Japanese glyphs in a gothic face where that mapping was not made.
    font.setFamilies(QStringList{QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"),
                                 QStringLiteral("IPAexGothic"), QStringLiteral("Noto Sans CJK JP"),
                                 QStringLiteral("Noto Sans JP"), QStringLiteral("TakaoGothic"),
                                 QStringLiteral("VL Gothic")});
    font.setStyleHint(QFont::SansSerif);
    // Unhinted glyphs scale linearly, so a width measured once at the reference size holds at
    // every zoom.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setPixelSize(std::max(1, pixelSize));
    return font;
}

double DrawingScene::measure(const QString& s) {
    auto it = widths_.constFind(s);
    if (it != widths_.constEnd()) return *it;
    const double w = QFontMetricsF(font_).horizontalAdvance(s);
    widths_.insert(s, w);
    return w;
}

const QList<QGlyphRun>& DrawingScene::glyphs(const SceneText& text) const {
    if (!text.glyphs) {
        QTextLayout layout(text.string, font_);
        layout.setCacheEnabled(false);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        QList<QGlyphRun> runs = layout.glyphRuns();
        // Glyph positions count from the layout's top; the text stands on y = 0.
        const double ascent = line.isValid() ? line.ascent() : 0;
        for (QGlyphRun& run : runs) {
            QList<QPointF> positions = run.positions();
            for (QPointF& p : positions)
                p.ry() -= ascent;
            run.setPositions(positions);
        }
        text.glyphs = std::move(runs);
    }
    return *text.glyphs;
}

void DrawingScene::compute(const Drawing& drawing, std::size_t i) {
    const Entity& e = drawing.view(i);
    SceneItem& item = items_[i];
    item = SceneItem{};
    item.segBegin = item.segEnd = static_cast<std::uint32_t>(segments_.size());
    if (e.erased || e.paperSpace || drawing.onHiddenLayer(i)) return;

    auto addSegment = [&](double x0, double y0, double x1, double y1) {
        if (finite(x0, y0) && finite(x1, y1)) segments_.emplace_back(x0, y0, x1, y1);
    };
    // A text item: shown where its box is.
    auto addText = [&](SceneText t) {
        item.text = static_cast<std::int32_t>(texts_.size());
        texts_.push_back(std::move(t));
        item.bounds = pointBounds(texts_.back().box);
        item.shown = finite(item.bounds.left(), item.bounds.top()) &&
                     finite(item.bounds.right(), item.bounds.bottom());
    };
    auto addPath = [&](const std::vector<std::array<double, 2>>& points, bool closed) {
        if (points.size() == 1) {
            addSegment(points[0][0], points[0][1], points[0][0], points[0][1]);
            return;
        }
        for (std::size_t k = 1; k < points.size(); ++k) {
            addSegment(points[k - 1][0], points[k - 1][1], points[k][0], points[k][1]);
        }
        if (closed && points.size() > 2) {
            addSegment(points.back()[0], points.back()[1], points[0][0], points[0][1]);
        }
    };
    // What the drawing keeps of an entity it does not model: thin lines.
    auto addOutline = [&] {
        item.outline = true;
        for (const auto& part : e.outline)
            addPath(part, false);
    };

    // One case per kind.
    switch (e.kind) {
        case EntityKind::Line:
            addSegment(e.start[0], e.start[1], e.end[0], e.end[1]);
            break;
        case EntityKind::LwPolyline:
        case EntityKind::Polyline:
            addPath(worldVertices(e), e.closed);
            break;
        case EntityKind::MText: {
            SceneText t;
            if (computeMText(drawing, i, t)) {
                addText(std::move(t));
                return;
            }
            addOutline();
            break;
        }
        case EntityKind::Other:
            addOutline();
            break;
        case EntityKind::Text: {
            SceneText t;
            // As AutoCAD draws it: "%%c" as ⌀, and the lines "%%u" and "%%o" ask for.
            std::optional<DrawnText> drawn;
            if (hasTextCodes(e.text)) drawn = drawTextCodes(e.text);
            t.string = toQString(drawn ? drawn->text : e.text);
            const double width = measure(t.string);
            if (drawn) addStrokes(t, *drawn);
            const std::int32_t alignment = e.alignment();
            const double height = std::isfinite(e.height) ? std::fabs(e.height) : 0;
            const double k = height / cap_;  // drawing units per reference pixel
            double sx = k * e.widthFactor, sy = k;
            double angle = std::isfinite(e.rotation) ? e.rotation : 0;
            QPointF at(e.insertion[0], e.insertion[1]);
            const QPointF second(e.alignmentPoint[0], e.alignmentPoint[1]);
            const bool hasSecond = e.hasAlignmentPoint && finite(second.x(), second.y());
            QPointF offset(0, 0);
            if (twoPointAlignment(alignment) && hasSecond && width > 0) {
                // Aligned and fit texts run from the first point to the second; aligned keeps
                // its proportions, fit keeps its height.
                const double dx = second.x() - at.x(), dy = second.y() - at.y();
                const double length = std::hypot(dx, dy);
                if (length > 0 && std::isfinite(length)) {
                    angle = std::atan2(dy, dx) * 180 / M_PI;
                    sx = length / width;
                    if (alignment == acAlignmentAligned) sy = sx;
                }
            } else if (!placedByInsertionPoint(alignment)) {
                if (hasSecond) at = second;
                offset = anchorOffset(alignment, width, cap_, descent_);
            }
            if (!finite(at.x(), at.y()) || !std::isfinite(sx) || !std::isfinite(sy)) break;
            t.toWorld.translate(at.x(), at.y());
            t.toWorld.rotate(std::fmod(angle, 360.0));
            t.toWorld.scale(sx, sy);
            t.toWorld.translate(-offset.x(), -offset.y());
            t.toWorld.scale(1, -1);
            t.toWorld *= planeToWorld(e.extrusion, e.insertion[2]);
            t.capWorld = std::fabs(sy) * cap_;
            t.box = t.toWorld.map(QPolygonF(QRectF(0, -cap_, width, cap_ + descent_)));
            t.box.removeLast();  // QPolygonF(QRectF) closes the ring; keep the four corners
            addText(std::move(t));
            return;
        }
    }
    item.segEnd = static_cast<std::uint32_t>(segments_.size());
    if (item.segEnd == item.segBegin) return;
    QPolygonF points;
    points.reserve(static_cast<qsizetype>(item.segEnd - item.segBegin) + 1);
    for (std::uint32_t s = item.segBegin; s < item.segEnd; ++s) {
        points << segments_[s].p1() << segments_[s].p2();
    }
    item.bounds = pointBounds(points);
    item.shown = true;
}

void DrawingScene::addStrokes(SceneText& t, const DrawnText& drawn) {
    // Where AutoCAD's fonts put them: a little below the baseline, a little above the capitals.
    const double under = cap_ * 0.2, over = -cap_ * 1.2;
    const auto add = [&](const std::vector<TextSpan>& spans, double y) {
        for (const TextSpan& span : spans) {
            const double x0 = measure(t.string.left(static_cast<qsizetype>(span.begin)));
            const double x1 = measure(t.string.left(static_cast<qsizetype>(span.end)));
            t.strokes.append(QLineF(x0, y, x1, y));
        }
    };
    add(drawn.underline, under);
    add(drawn.overline, over);
}

dxf::TextCodec& DrawingScene::codecFor(const dxf::Header& header) {
    if (!codec_ || codecUtf8_ != header.utf8 || codecPage_ != header.codePage) {
        codec_ = std::make_unique<dxf::TextCodec>(header.utf8, header.codePage);
        codecUtf8_ = header.utf8;
        codecPage_ = header.codePage;
    }
    return *codec_;
}

bool DrawingScene::computeMText(const Drawing& drawing, std::size_t i, SceneText& t) {
    const dxf::MTextProperties m =
        dxf::readMTextProperties(drawing.groups(i), codecFor(drawing.header));
    const QString plain = toQString(mtextPlainText(m.contents));
    const double height = std::fabs(m.height);
    if (plain.trimmed().isEmpty() || !(height > 0) || !std::isfinite(height)) return false;
    const double k = height / cap_;  // drawing units per reference pixel
    const double wrap = m.width / k;
    // AutoCAD's standard spacing is 5/3 of the character height.
    const double advance = cap_ * 5.0 / 3.0 * m.lineSpacing;
    if (!std::isfinite(wrap) || !std::isfinite(advance)) return false;

    // Each paragraph laid out on its own, wrapped at the width where there is one (at a word
    // boundary where the line has one, anywhere in Japanese text).
    struct Line {
        QList<QGlyphRun> runs;
        double width = 0;
    };
    std::vector<Line> lines;
    for (const QString& paragraph : plain.split(QLatin1Char('\n'))) {
        if (paragraph.isEmpty()) {
            lines.emplace_back();
            continue;
        }
        QTextLayout layout(paragraph, font_);
        layout.setCacheEnabled(false);
        QTextOption option;
        option.setWrapMode(wrap > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                    : QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(wrap > 0 ? wrap : 1e9);
            Line out;
            out.width = line.naturalTextWidth();
            out.runs = line.glyphRuns();
            // Glyph positions count from the layout's top; each line stands on y = 0 here.
            const double baseline = line.y() + line.ascent();
            for (QGlyphRun& run : out.runs) {
                QList<QPointF> positions = run.positions();
                for (QPointF& p : positions)
                    p.ry() -= baseline;
                run.setPositions(positions);
            }
            lines.push_back(std::move(out));
        }
        layout.endLayout();
    }
    if (lines.empty()) return false;

    double boxWidth = wrap > 0 ? wrap : 0;
    for (const Line& line : lines)
        boxWidth = std::max(boxWidth, line.width);
    const std::int32_t attachedAs = alignmentOfAttachment(m.attachment);
    const BoxAnchor across = horizontalAnchor(attachedAs);
    const double depth = static_cast<double>(lines.size() - 1) * advance;
    QList<QGlyphRun> runs;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double dx = along(across, 0, boxWidth - lines[i].width);
        const double dy = static_cast<double>(i) * advance;
        for (QGlyphRun& run : lines[i].runs) {
            QList<QPointF> positions = run.positions();
            for (QPointF& p : positions)
                p += QPointF(dx, dy);
            run.setPositions(positions);
            runs.append(run);
        }
    }

    // The attachment point on the box, in reference pixels from the first baseline's start (x
    // right, y up): the box runs from the first line's cap line to the last line's descent.
    const double top = cap_, bottom = -depth - descent_;
    const QPointF offset(along(across, 0, boxWidth),
                         along(verticalAnchor(attachedAs), top, bottom));
    const QPointF at(m.insertion[0], m.insertion[1]);
    if (!finite(at.x(), at.y()) || !std::isfinite(m.rotation)) return false;
    t.string = plain;
    t.toWorld.translate(at.x(), at.y());
    t.toWorld.rotate(std::fmod(m.rotation * 180 / M_PI, 360.0));
    t.toWorld.scale(k, k);
    t.toWorld.translate(-offset.x(), -offset.y());
    t.toWorld.scale(1, -1);
    t.capWorld = height;
    t.box = t.toWorld.map(QPolygonF(QRectF(0, -cap_, boxWidth, cap_ + depth + descent_)));
    t.box.removeLast();  // QPolygonF(QRectF) closes the ring; keep the four corners
    t.glyphs = std::move(runs);
    return true;
}

void DrawingScene::build(const Drawing& drawing) {
    items_.assign(drawing.size(), SceneItem{});
    segments_.clear();
    texts_.clear();
    wide_.clear();
    for (std::size_t i = 0; i < items_.size(); ++i)
        compute(drawing, i);

    // The grid gets about four shown items per cell, in the drawing's proportions.
    std::size_t shown = 0;
    QRectF area;
    for (const SceneItem& item : items_) {
        if (!item.shown) continue;
        area = shown == 0 ? item.bounds : unite(area, item.bounds);
        ++shown;
    }
    gridArea_ = area;
    const double cellsWanted = std::clamp(static_cast<double>(shown) / 4, 1.0, 262144.0);
    double aspect = area.height() > 0 ? area.width() / area.height() : 1;
    if (!std::isfinite(aspect) || aspect <= 0) aspect = 1;
    aspect = std::clamp(aspect, 1e-3, 1e3);
    columns_ = std::clamp(static_cast<int>(std::lround(std::sqrt(cellsWanted * aspect))), 1, 512);
    rows_ = std::clamp(static_cast<int>(std::lround(cellsWanted / columns_)), 1, 512);
    cells_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), {});
    seen_.assign(items_.size(), 0);
    visit_ = 0;
    for (std::size_t i = 0; i < items_.size(); ++i)
        index(i);
}

void DrawingScene::appendNew(const Drawing& drawing) {
    if (cells_.empty()) {
        build(drawing);
        return;
    }
    while (items_.size() < drawing.size()) {
        items_.emplace_back();
        seen_.push_back(0);
        compute(drawing, items_.size() - 1);
        index(items_.size() - 1);
    }
}

void DrawingScene::refresh(const Drawing& drawing, std::size_t i) {
    appendNew(drawing);
    if (i >= items_.size() || i >= drawing.size()) return;
    unindex(i);
    const SceneItem old = items_[i];
    const std::size_t segmentsBefore = segments_.size();
    compute(drawing, i);
    // The new geometry goes where the old was when it fits, so that updating one entity again
    // and again does not pile up; otherwise the old stays behind unused until the next build.
    SceneItem& item = items_[i];
    const std::uint32_t count = item.segEnd - item.segBegin;
    if (count > 0 && count <= old.segEnd - old.segBegin) {
        std::copy(segments_.begin() + item.segBegin, segments_.begin() + item.segEnd,
                  segments_.begin() + old.segBegin);
        segments_.resize(segmentsBefore);
        item.segBegin = old.segBegin;
        item.segEnd = old.segBegin + count;
    }
    if (item.text >= 0 && old.text >= 0) {
        texts_[static_cast<std::size_t>(old.text)] = std::move(texts_.back());
        texts_.pop_back();
        item.text = old.text;
    }
    index(i);
}

void DrawingScene::cellRange(const QRectF& r, int& x0, int& y0, int& x1, int& y1) const {
    auto cell = [](double v, double from, double span, int n) {
        const double t = span > 0 ? (v - from) / span * n : 0;
        if (!(t >= 0)) return 0;  // also NaN
        if (t >= n) return n - 1;
        return static_cast<int>(t);
    };
    x0 = cell(r.left(), gridArea_.left(), gridArea_.width(), columns_);
    x1 = cell(r.right(), gridArea_.left(), gridArea_.width(), columns_);
    y0 = cell(r.top(), gridArea_.top(), gridArea_.height(), rows_);
    y1 = cell(r.bottom(), gridArea_.top(), gridArea_.height(), rows_);
}

void DrawingScene::index(std::size_t i) {
    const SceneItem& item = items_[i];
    if (!item.shown || cells_.empty()) return;
    int x0, y0, x1, y1;
    cellRange(item.bounds, x0, y0, x1, y1);
    const auto id = static_cast<std::uint32_t>(i);
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > 16) {
        wide_.push_back(id);
        return;
    }
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x)
            cells_[static_cast<std::size_t>(y * columns_ + x)].push_back(id);
    }
}

void DrawingScene::unindex(std::size_t i) {
    const SceneItem& item = items_[i];
    if (!item.shown || cells_.empty()) return;
    const auto id = static_cast<std::uint32_t>(i);
    auto drop = [id](std::vector<std::uint32_t>& list) {
        auto it = std::find(list.begin(), list.end(), id);
        if (it != list.end()) {
            *it = list.back();
            list.pop_back();
        }
    };
    int x0, y0, x1, y1;
    cellRange(item.bounds, x0, y0, x1, y1);
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > 16) {
        drop(wide_);
        return;
    }
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x)
            drop(cells_[static_cast<std::size_t>(y * columns_ + x)]);
    }
}

template <class F>
void DrawingScene::visitNear(const QRectF& world, F&& f) const {
    if (cells_.empty()) return;
    if (++visit_ == 0) {  // the stamps wrapped: forget them all once
        std::fill(seen_.begin(), seen_.end(), 0);
        visit_ = 1;
    }
    auto consider = [&](std::uint32_t id) {
        if (seen_[id] == visit_) return;
        seen_[id] = visit_;
        const SceneItem& item = items_[id];
        if (item.shown && meets(item.bounds, world)) f(static_cast<std::size_t>(id));
    };
    for (std::uint32_t id : wide_)
        consider(id);
    int x0, y0, x1, y1;
    cellRange(world, x0, y0, x1, y1);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            for (std::uint32_t id : cells_[static_cast<std::size_t>(y * columns_ + x)])
                consider(id);
        }
    }
}

std::vector<std::size_t> DrawingScene::itemsNear(const QRectF& world) const {
    std::vector<std::size_t> found;
    collectNear(world, found);
    std::sort(found.begin(), found.end());
    return found;
}

void DrawingScene::collectNear(const QRectF& world, std::vector<std::size_t>& out) const {
    out.clear();
    visitNear(world.normalized(), [&](std::size_t i) { out.push_back(i); });
}

std::optional<QRectF> DrawingScene::extents() const {
    std::optional<QRectF> area;
    for (const SceneItem& item : items_) {
        if (item.shown) area = area ? unite(*area, item.bounds) : item.bounds;
    }
    return area;
}

std::vector<std::size_t> DrawingScene::windowPick(const QRectF& world) const {
    const QRectF r = world.normalized();
    std::vector<std::size_t> found;
    // Entirely inside means the bounds are inside, whatever the shape.
    visitNear(r, [&](std::size_t i) {
        if (containsRect(r, items_[i].bounds)) found.push_back(i);
    });
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::size_t> DrawingScene::crossingPick(const QRectF& world) const {
    const QRectF r = world.normalized();
    std::vector<std::size_t> found;
    visitNear(r, [&](std::size_t i) {
        const SceneItem& item = items_[i];
        bool touches = false;
        if (item.text >= 0) {
            touches = polygonMeetsRect(texts_[static_cast<std::size_t>(item.text)].box, r);
        } else {
            for (std::uint32_t s = item.segBegin; s < item.segEnd && !touches; ++s) {
                QLineF l = segments_[s];
                touches = clipSegment(l, r);
            }
        }
        if (touches) found.push_back(i);
    });
    std::sort(found.begin(), found.end());
    return found;
}

std::optional<std::size_t> DrawingScene::itemAt(QPointF world, double tolerance) const {
    if (!finite(world.x(), world.y()) || !(tolerance >= 0)) return std::nullopt;
    const QRectF around(world.x() - tolerance, world.y() - tolerance, 2 * tolerance, 2 * tolerance);
    std::optional<std::size_t> best;
    double bestDistance = tolerance;
    for (std::size_t i : itemsNear(around)) {
        const SceneItem& item = items_[i];
        double d = std::numeric_limits<double>::infinity();
        if (item.text >= 0) {
            const QPolygonF& box = texts_[static_cast<std::size_t>(item.text)].box;
            d = box.containsPoint(world, Qt::OddEvenFill) ? 0 : distanceToPolygon(world, box);
        } else {
            for (std::uint32_t s = item.segBegin; s < item.segEnd; ++s) {
                d = std::min(d, distanceToSegment(world, segments_[s]));
            }
        }
        // Later entities lie on top: they win a tie.
        if (d <= bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

}  // namespace quernel::cadsim
