/*
 * Turns a borrowed scene, a world centre and a scale into a picture, and turns mouse and key
 * events into view changes or marks on scene items. The centre and scale are shared by painting,
 * coordinate conversion and hit testing, so what is drawn and what is picked agree. View changes
 * end in applyView, which checks and stores them and asks for a repaint. Picking gestures run
 * through press, move and release to finishRectangle or clickAt, which query the scene in world
 * units and hand the found indices to pick.
 */
#include "cadsim/viewer/drawing_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "cadsim/viewer/geometry.h"

namespace quernel::cadsim {

namespace {

// Both ends are finite and above zero, so the divisions by scale_ in the conversions stay defined.
constexpr double kMinScale = 1e-12, kMaxScale = 1e12;
constexpr double kExtentsMargin = 0.05;  // of the view, on each side

const QColor kLineColor(235, 235, 235);
const QColor kOutlineColor(120, 130, 140);
const QColor kTextColor(235, 235, 235);
const QColor kPickedColor(80, 170, 255);
const QColor kWindowFill(40, 110, 255, 60);
const QColor kCrossingFill(40, 200, 90, 60);

}  // namespace

DrawingView::DrawingView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Moves must arrive with no button held: cursorMoved is reported all the time, and a rectangle
    // begun by a click follows the mouse after the button is up.
    setMouseTracking(true);
    // Qt then skips clearing the background, which is why paintScene must fill the whole area
    // before drawing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 150);
}

void DrawingView::setScene(const DrawingScene* scene) {
    scene_ = scene;
    // The marks are indexed by item of the old scene and would point at unrelated items in the new
    // one.
    picked_.clear();
    update();
}

void DrawingView::setView(QPointF center, double scale) {
    // An explicit view stops the refitting on resize; zoomExtents calls applyView directly to keep
    // it on.
    followExtents_ = false;
    applyView(center, scale);
}

void DrawingView::applyView(QPointF center, double scale) {
    // A bad value leaves the former view as it was. The test has to come before the clamp, which
    // would let NaN through.
    if (!std::isfinite(center.x()) || !std::isfinite(center.y()) || !std::isfinite(scale) ||
        scale <= 0) {
        return;
    }
    center_ = center;
    scale_ = std::clamp(scale, kMinScale, kMaxScale);
    update();
}

void DrawingView::zoomExtents() {
    followExtents_ = true;
    const std::optional<QRectF> shown = scene_ ? scene_->extents() : std::nullopt;
    if (!shown) {
        applyView(QPointF(0, 0), 1);
        return;
    }
    const QRectF& extents = *shown;
    const double usable = 1 - 2 * kExtentsMargin;
    const double w = std::max(1, width()) * usable, h = std::max(1, height()) * usable;
    double s = std::numeric_limits<double>::infinity();
    // A side of zero length sets no limit, so a vertical line is fitted by its height alone. For
    // extents of 200 by 100 in a 1000 by 1000 widget, 900 pixels are usable each way; the limits
    // are 4.5 and 9, and the smaller one, 4.5, shows both sides whole.
    if (extents.width() > 0) s = std::min(s, w / extents.width());
    if (extents.height() > 0) s = std::min(s, h / extents.height());
    if (!std::isfinite(s)) s = scale_;  // a single point: keep the zoom, centre on it
    applyView(extents.center(), s);
}

void DrawingView::zoomAt(QPointF screen, double factor) {
    if (!std::isfinite(factor) || factor <= 0) return;
    const QPointF before = toWorld(screen);
    // Clamped here as well as in applyView, because the new centre must be solved with the scale
    // that will really be used; otherwise the drawing would slide at the zoom limits. With width
    // 800, centre x 0 and scale 1, screen x 600 is world 200; a factor of 2 gives centre 200 - 200
    // / 2 = 100, which puts 200 at 600 again.
    const double s = std::clamp(scale_ * factor, kMinScale, kMaxScale);
    // Keep `before` under the cursor: solve toScreen(before) == screen for the new centre.
    const QPointF c(before.x() - (screen.x() - width() / 2.0) / s,
                    before.y() + (screen.y() - height() / 2.0) / s);
    setView(c, s);
}

void DrawingView::panBy(QPointF delta) {
    // The centre moves against the drag. The y sign is the opposite of x because screen y runs
    // down and world y up.
    setView(QPointF(center_.x() - delta.x() / scale_, center_.y() + delta.y() / scale_), scale_);
}

QTransform DrawingView::worldToScreen(QSize size) const {
    QTransform t;
    // QTransform applies the last call to a point first: move the centre to the origin, scale and
    // flip y, then shift to the middle of the area. The result must match toScreen and the map in
    // paintScene, or texts would part from lines.
    t.translate(size.width() / 2.0, size.height() / 2.0);
    t.scale(scale_, -scale_);
    t.translate(-center_.x(), -center_.y());
    return t;
}

QTransform DrawingView::worldToScreen() const {
    return worldToScreen(size());
}

QPointF DrawingView::toScreen(QPointF w) const {
    return QPointF((w.x() - center_.x()) * scale_ + width() / 2.0,
                   height() / 2.0 - (w.y() - center_.y()) * scale_);
}

QPointF DrawingView::toWorld(QPointF s) const {
    return QPointF(center_.x() + (s.x() - width() / 2.0) / scale_,
                   center_.y() - (s.y() - height() / 2.0) / scale_);
}

QRectF DrawingView::visibleWorld(QSize size) const {
    // A few pixels more, so that pens and text boxes on the edge are not cut off.
    const double hw = (size.width() / 2.0 + 4) / scale_, hh = (size.height() / 2.0 + 4) / scale_;
    // In world coordinates the rectangle's top() is the smaller y, which keeps its width and
    // height positive.
    return QRectF(QPointF(center_.x() - hw, center_.y() - hh),
                  QPointF(center_.x() + hw, center_.y() + hh));
}

void DrawingView::setPicking(bool on) {
    picking_ = on;
    // Drops a half-made gesture when the mode changes either way; the marks in picked_ are kept.
    leftDown_ = dragging_ = clickRectangle_ = false;
    setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
    update();
}

std::vector<std::size_t> DrawingView::pickedItems() const {
    std::vector<std::size_t> items;
    if (!scene_) return items;
    // picked_ grows only in pick, so it may be shorter than a scene that has gained items since.
    // An item marked earlier may also no longer be shown, and is left out.
    const std::size_t n = std::min(picked_.size(), scene_->size());
    for (std::size_t i = 0; i < n; ++i) {
        if (picked_[i] && scene_->item(i).shown) items.push_back(i);
    }
    return items;
}

bool DrawingView::isPicked(std::size_t item) const {
    return item < picked_.size() && picked_[item];
}

void DrawingView::clearPicked() {
    picked_.clear();
    emit pickedChanged(0);
    update();
}

void DrawingView::pick(const std::vector<std::size_t>& items, bool remove) {
    if (!scene_) return;
    // Existing marks survive and new items start unmarked. Since pick sets flags, an index given
    // twice counts once.
    picked_.resize(scene_->size(), 0);
    for (std::size_t i : items) {
        if (i < picked_.size()) picked_[i] = remove ? 0 : 1;
    }
    emit pickedChanged(static_cast<int>(pickedItems().size()));
    update();
}

void DrawingView::paintScene(QPainter& p, QSize size) const {
    p.fillRect(QRect(QPoint(0, 0), size), background());
    if (scene_ != nullptr && scene_->size() > 0) {
        const double s = scale_, hw = size.width() / 2.0, hh = size.height() / 2.0;
        const double cx = center_.x(), cy = center_.y();
        auto map = [&](QPointF w) { return QPointF((w.x() - cx) * s + hw, hh - (w.y() - cy) * s); };
        const QRectF visible = visibleWorld(size);
        scene_->collectNear(visible, near_);
        lines_.clear();
        outlines_.clear();
        pickedLines_.clear();
        const std::vector<QLineF>& segments = scene_->segments();
        std::size_t texts = 0;
        for (std::size_t i : near_) {
            const SceneItem& item = scene_->item(i);
            if (item.text >= 0) {
                // Overwriting near_ while looping over it works because texts never passes the
                // position being read. With items 5 (a line), 7 and 9 (texts), the front becomes
                // 7, 9.
                near_[texts++] = i;  // texts are drawn after the lines, from the front of near_
                continue;
            }
            std::vector<QLineF>& out = isPicked(i)    ? pickedLines_
                                       : item.outline ? outlines_
                                                      : lines_;
            for (std::uint32_t k = item.segBegin; k < item.segEnd; ++k) {
                QLineF l = segments[k];
                // Clipping is done in world units before mapping, so at high zoom a long line does
                // not reach the painter with far-off coordinates.
                if (clipSegment(l, visible)) out.emplace_back(map(l.p1()), map(l.p2()));
            }
        }
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(kOutlineColor, 1));
        p.drawLines(outlines_.data(), static_cast<int>(outlines_.size()));
        p.setPen(QPen(kLineColor, 1));
        p.drawLines(lines_.data(), static_cast<int>(lines_.size()));
        // Picked entities: thicker and dashed in the highlight colour, as AutoCAD shows them.
        QPen pickedPen(kPickedColor, 2, Qt::DashLine);
        p.setPen(pickedPen);
        p.drawLines(pickedLines_.data(), static_cast<int>(pickedLines_.size()));

        const QTransform view = worldToScreen(size);
        for (std::size_t n = 0; n < texts; ++n) {
            const std::size_t i = near_[n];
            const SceneText& t = scene_->text(scene_->item(i).text);
            const bool picked = isPicked(i);
            const double pixels = t.capWorld * s;
            // Written as a negated comparison so that a NaN height is also treated as unreadable.
            if (!(pixels >= kMinTextPixels) || pixels > kMaxTextPixels || t.string.isEmpty()) {
                // Too small to read (or nothing to draw): a picked one still shows as its box.
                if (picked) {
                    QPolygonF box = t.box;
                    for (QPointF& corner : box)
                        corner = map(corner);
                    p.setPen(pickedPen);
                    p.drawPolygon(box);
                }
                continue;
            }
            // The left factor applies first: glyph coordinates to world, then world to screen.
            p.setTransform(t.toWorld * view);
            p.setPen(picked ? kPickedColor : kTextColor);
            for (const QGlyphRun& run : scene_->glyphs(t))
                p.drawGlyphRun(QPointF(0, 0), run);
            if (!t.strokes.isEmpty()) {
                QPen stroke(picked ? kPickedColor : kTextColor, 1);
                // A cosmetic pen stays one pixel wide whatever the text's transform scales by.
                stroke.setCosmetic(true);
                p.setPen(stroke);
                p.drawLines(t.strokes);
            }
            // Boxes of later texts and the selection rectangle are given in screen pixels, so the
            // text's transform must not linger.
            p.resetTransform();
        }
    }
    if (dragging_ || clickRectangle_) {
        // The same test as in finishRectangle, so the look foretells the kind of selection; equal
        // x counts as a window.
        const bool crossing = bandTo_.x() < bandFrom_.x();
        QPen pen(Qt::white, 1, crossing ? Qt::DashLine : Qt::SolidLine);
        p.setPen(pen);
        p.setBrush(crossing ? kCrossingFill : kWindowFill);
        p.drawRect(QRectF(bandFrom_, bandTo_).normalized());
        p.setBrush(Qt::NoBrush);
    }
}

QImage DrawingView::renderImage() const {
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    paintScene(p, image.size());
    return image;
}

void DrawingView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintScene(p, size());
}

void DrawingView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (followExtents_) zoomExtents();
}

void DrawingView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // One usual wheel notch is 120 units and zooms by 1.2; 240 gives 1.44, -120 gives 1 / 1.2, and
    // finer wheels give steps in between.
    if (delta != 0) zoomAt(event->position(), std::pow(1.2, delta / 120.0));
    event->accept();
}

void DrawingView::mousePressEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    switch (event->button()) {
        case Qt::MiddleButton:
            panning_ = true;
            panLast_ = pos;
            break;
        case Qt::RightButton:
            if (picking_) endPick(true);
            break;
        case Qt::LeftButton:
            if (!picking_) break;
            // The second click ends the rectangle on the press. leftDown_ stays false, so the
            // release that follows does nothing. Shift held at either click removes.
            if (clickRectangle_) {
                clickRectangle_ = false;
                finishRectangle(bandFrom_, pos,
                                pressShift_ || (event->modifiers() & Qt::ShiftModifier));
                break;
            }
            leftDown_ = true;
            dragging_ = false;
            bandFrom_ = bandTo_ = pos;
            pressShift_ = event->modifiers() & Qt::ShiftModifier;
            break;
        default:
            break;
    }
    event->accept();
}

void DrawingView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    emit cursorMoved(toWorld(pos));
    if (panning_) {
        panBy(pos - panLast_);
        // Each move pans by the step since the last one, so the start must advance too.
        panLast_ = pos;
    }
    // The distance is |dx| + |dy|: a move of 2 and 2 gives 4, above 3, and starts a drag. Once
    // started it stays a drag, even if the mouse returns to its start.
    if (leftDown_ && !dragging_ && (pos - bandFrom_).manhattanLength() > kDragDistance) {
        dragging_ = true;
    }
    if (dragging_ || clickRectangle_) {
        bandTo_ = pos;
        update();
    }
    event->accept();
}

void DrawingView::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    if (event->button() == Qt::MiddleButton) panning_ = false;
    if (event->button() == Qt::LeftButton && leftDown_) {
        leftDown_ = false;
        const bool remove = pressShift_ || (event->modifiers() & Qt::ShiftModifier);
        if (dragging_) {
            dragging_ = false;
            finishRectangle(bandFrom_, pos, remove);
        } else {
            clickAt(pos, remove);
        }
    }
    event->accept();
}

void DrawingView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        zoomExtents();
        event->accept();
        return;
    }
    // Qt sends a double click in place of the second press, so it is passed on as one; a quick
    // second click would otherwise not close a rectangle.
    mousePressEvent(event);
}

std::optional<bool> pickKeyOutcome(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            return true;
        case Qt::Key_Escape:
            return false;
        default:
            return std::nullopt;
    }
}

void DrawingView::keyPressEvent(QKeyEvent* event) {
    if (picking_) {
        // The test is whether there is a value, not what it is: Esc yields false and still gets
        // in. Other keys go on to QWidget.
        if (const std::optional<bool> accepted = pickKeyOutcome(event->key())) {
            endPick(*accepted);
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void DrawingView::finishRectangle(QPointF from, QPointF to, bool remove) {
    if (!scene_) return;
    // Flipping y turns a downward drag into a negative height, so the rectangle is normalized
    // before the scene is asked.
    const QRectF world = QRectF(toWorld(from), toWorld(to)).normalized();
    // Left to right is a window, right to left a crossing, as in AutoCAD.
    pick(to.x() >= from.x() ? scene_->windowPick(world) : scene_->crossingPick(world), remove);
}

void DrawingView::clickAt(QPointF screen, bool remove) {
    if (!scene_) return;
    // The pixel tolerance becomes drawing units: 4 pixels at scale 0.5 reach 8 units, so a click
    // feels the same at each zoom.
    if (auto hit = scene_->itemAt(toWorld(screen), kPickTolerance / scale_)) {
        pick({*hit}, remove);
        return;
    }
    // Nothing there: the click is the first corner of a rectangle, as AutoCAD's implied window.
    clickRectangle_ = true;
    // Carries this click's Shift over to the one that closes the rectangle.
    pressShift_ = remove;
    bandFrom_ = bandTo_ = screen;
    update();
}

void DrawingView::endPick(bool accepted) {
    leftDown_ = dragging_ = clickRectangle_ = false;
    update();
    // Emitted last, so that a slot finds the gesture state already reset. picking_ and the marks
    // are untouched here, and pickedItems can still be read.
    emit pickEnded(accepted);
}

}  // namespace quernel::cadsim
