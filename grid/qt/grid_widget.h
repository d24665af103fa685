// The Qt widget that shows a StringGrid and turns Qt's events into the grid's VCL-style input:
// typed characters (Ctrl+Enter gives LF, Enter CR, Esc 0x1B) through StringGrid::keyPress,
// navigation keys through keyDown, key releases through keyUp, left presses on cells, clicks on
// fixed cells, and mouse down/move/up in client pixels for the window's own drag handling.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <functional>
#include <optional>

#include "grid/grid_changes.h"
#include "grid/qt/cell_editor.h"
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
    // Header cells' background.
    static inline const QColor FixedColor{166, 202, 240};
    // Grid lines after data cells and after header cells.
    static inline const QColor LineColor{192, 192, 192};
    static inline const QColor FixedLineColor{0, 0, 0};

    // The widget owns the grid's onRepaint notification; the other notifications are the
    // window's.
    explicit GridWidget(StringGrid& grid, QWidget* parent = nullptr);
    ~GridWidget() override;

    StringGrid& grid() { return grid_; }

    // The cell under a point of the viewport (client pixels), -1 for a coordinate outside the
    // cells (VCL's MouseToCell).
    void mouseToCell(QPoint p, int& col, int& row) const;
    // The cell's rectangle in viewport pixels, without its grid lines (empty when it is
    // scrolled out of view or lies beyond the viewport). For a cell of a merged area, the
    // area's, cut to the part of the view it is shown in.
    QRect cellRect(int col, int row) const;
    // Width in pixels of a string in the grid's font.
    int textWidth(const Text& text) const;
    // Rows holding a cell of several lines grow to show every line in the grid's font.
    void fitRowsToLines();
    // The same for the rows of what the log says changed (growChangedRowsToLines); every row
    // when the font's line height is not the one of the last fit.
    void fitRowsToLines(const GridChangeLog& changes);
    // The in-place editor (created on first use; null before).
    CellEditor* editor() const { return editor_; }
    // Where the input method places its candidates: the composition in the editor, or else the
    // current cell.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    // The modifier keys of the key event being handled (what the key-press notification should
    // read as "Ctrl held", "Shift held"); outside a key event, the keyboard's present state.
    Qt::KeyboardModifiers keyModifiers() const;

    // A background of the window's choosing for a data cell that is not drawn highlighted;
    // none keeps the grid's own.
    std::function<std::optional<QColor>(int col, int row)> cellBackground;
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
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;
    // Typing over a cell with an input method: its first composition opens the editor, empty as
    // for a typed character, and is shown there as it goes (the reading, the conversion); the
    // grid keeps the focus until it is committed or cancelled, because moving the focus would end
    // it. Text committed without a composition is typed character by character.
    void inputMethodEvent(QInputMethodEvent* e) override;
    // Tab and Shift+Tab move between cells instead of leaving the grid.
    bool focusNextPrevChild(bool next) override;

  private:
    void gridChanged();
    void syncScrollBars();
    void syncEditor();
    void ensureEditor();
    // True when the key press was used up; false leaves it to the editor's own handling.
    bool handleKeyPress(QKeyEvent* e, bool fromEditor);
    void handleKeyRelease(QKeyEvent* e);
    void typeUnits(const QString& text);
    bool editorPassesOn(int key) const;
    // A cell, or a merged area drawn at its top-left cell; `fixed` tells how it is drawn.
    void drawCell(QPainter& p, const GridRect& area, bool fixed, const QRect& rect);
    // Where a merged area lies as the view lays out the part (pane) of it that holds the cell
    // (col, row), and that pane's rectangle: the header columns and rows stay, the others
    // scroll.
    QRect areaRect(const GridRect& area, int col, int row, QRect* pane = nullptr) const;

    StringGrid& grid_;
    CellEditor* editor_ = nullptr;
    bool syncing_ = false;
    // The editor being opened puts its caret at the end (typing over a cell, F2) rather than
    // selecting the text.
    bool caretAtEnd_ = false;
    // The input method's composition that opened the editor is still running in it.
    bool composing_ = false;
    bool editorShown_ = false;
    Qt::KeyboardModifiers keyMods_;
    bool inKeyEvent_ = false;
    // Header border being dragged (kind None when not resizing) and where its cell begins.
    GridSizingHit sizing_;
    int sizingOrigin_ = 0;
    // The fixed cell the left button went down on, for the fixed-cell click; -1 when none.
    int fixedPressCol_ = -1;
    int fixedPressRow_ = -1;
    // The line height the rows were last fitted for; -1 before the first fit.
    int fittedLineHeight_ = -1;
};

}  // namespace quernel
