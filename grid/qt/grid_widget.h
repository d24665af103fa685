// The Qt widget that shows a StringGrid and turns Qt's events into the grid's VCL-style input:
// typed characters (Ctrl+Enter gives LF, Enter CR, Esc 0x1B) through StringGrid::keyPress,
// navigation keys through keyDown, key releases through keyUp, left presses on cells, clicks on
// fixed cells, and mouse down/move/up in client pixels for the window's own drag handling.
#pragma once

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <functional>

#include "grid/string_grid.h"

namespace quernel {

struct DrawCellState {
    bool selected = false;
    bool focused = false;
    bool fixed = false;
};

class GridWidget : public QAbstractScrollArea {
    Q_OBJECT
  public:
    explicit GridWidget(StringGrid& grid, QWidget* parent = nullptr);
    ~GridWidget() override;

    StringGrid& grid() { return grid_; }

    // The cell under a point of the viewport (client pixels), -1 for a coordinate outside the
    // cells (VCL's MouseToCell).
    void mouseToCell(QPoint p, int& col, int& row) const;
    // The cell's rectangle in viewport pixels (empty when it is scrolled out of view).
    QRect cellRect(int col, int row) const;
    // Width in pixels of a string in the grid's font.
    int textWidth(const Text& text) const;
    // The in-place editor (created on first use; null before).
    QLineEdit* editor() const { return editor_; }

    // Raised after the grid drew a cell itself, with the cell's text area.
    std::function<void(QPainter& painter, int col, int row, const QRect& textArea,
                       DrawCellState state)>
        onDrawCell;
    // Mouse in viewport pixels, after the grid's own handling.
    std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint p)> onMouseDown;
    std::function<void(Qt::KeyboardModifiers mods, QPoint p)> onMouseMove;
    std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint p)> onMouseUp;
    std::function<void()> onDblClick;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    StringGrid& grid_;
    QLineEdit* editor_ = nullptr;
};

}  // namespace quernel
