// The drawing canvas: draws a DrawingScene with y up, zooms with the wheel around the cursor,
// pans with the middle button, and while picking turns the mouse and keys into AutoCAD's
// selection: a left-to-right rectangle selects what lies entirely inside (window), a
// right-to-left one what it touches (crossing), a click what lies under the cursor, a click on
// nothing starts a rectangle that a second click ends, Shift removes instead of adding, Enter,
// Space or a right click end the selection and Esc cancels it.
#pragma once

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QTransform>
#include <QWidget>
#include <cstddef>
#include <optional>
#include <vector>

#include "cadsim/viewer/drawing_scene.h"

class QPainter;

namespace quernel::cadsim {

// What a key pressed while picking does, as in AutoCAD: Enter and Space end the selection
// (true), Esc cancels it (false); any other key, nothing.
std::optional<bool> pickKeyOutcome(int qtKey);

class DrawingView : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kPickTolerance = 4;     // pixels around the cursor that a click hits
    static constexpr int kDragDistance = 3;      // pixels the mouse moves before a press drags
    static constexpr double kMinTextPixels = 2;  // smaller texts are not drawn
    // Larger ones neither: zoomed into a single stroke, there are no glyphs left to see, and
    // the rasteriser would be fed absurd coordinates.
    static constexpr double kMaxTextPixels = 1e5;

    static QColor background() { return QColor(33, 40, 48); }

    explicit DrawingView(QWidget* parent = nullptr);

    // Not owned; must outlive the view or be replaced first.
    void setScene(const DrawingScene* scene);

    // The view: `scale` screen pixels per drawing unit, `center` the world point in the middle.
    double scale() const { return scale_; }
    QPointF center() const { return center_; }
    void setView(QPointF center, double scale);
    // Fits everything shown, with a small margin; an empty drawing shows the origin. Until the
    // view is zoomed or panned otherwise, it fits again whenever its size changes (the first
    // time when its window is laid out).
    void zoomExtents();
    // Zooms by the factor keeping the world point under the screen position in place.
    void zoomAt(QPointF screen, double factor);
    void panBy(QPointF screenDelta);

    QTransform worldToScreen() const;
    QPointF toScreen(QPointF world) const;
    QPointF toWorld(QPointF screen) const;

    // Picking: while on, the mouse selects and the keys end the selection.
    void setPicking(bool on);
    bool picking() const { return picking_; }
    // Items picked so far, in drawing order.
    std::vector<std::size_t> pickedItems() const;
    bool isPicked(std::size_t item) const;
    void clearPicked();
    // Adds (or, with remove, takes away) the items.
    void pick(const std::vector<std::size_t>& items, bool remove);

    // One full frame of the given size as paintEvent draws it.
    void paintScene(QPainter& painter, QSize size) const;
    QImage renderImage() const;

  signals:
    void pickEnded(bool accepted);
    void pickedChanged(int count);
    void cursorMoved(QPointF world);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void applyView(QPointF center, double scale);
    QTransform worldToScreen(QSize size) const;
    QRectF visibleWorld(QSize size) const;
    void finishRectangle(QPointF from, QPointF to, bool remove);
    void clickAt(QPointF screen, bool remove);
    void endPick(bool accepted);

    const DrawingScene* scene_ = nullptr;
    QPointF center_{0, 0};
    double scale_ = 1;
    bool followExtents_ = true;

    bool picking_ = false;
    std::vector<char> picked_;

    // Mouse state.
    bool leftDown_ = false;
    bool dragging_ = false;        // a left press moved far enough to draw a rectangle
    bool clickRectangle_ = false;  // a click on nothing started a rectangle
    bool pressShift_ = false;
    QPointF bandFrom_, bandTo_;
    bool panning_ = false;
    QPointF panLast_;

    // Kept between frames so that a repaint does not allocate.
    mutable std::vector<std::size_t> near_;
    mutable std::vector<QLineF> lines_, outlines_, pickedLines_;
};

}  // namespace quernel::cadsim
