#include "grid/qt/grid_widget.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <vector>

#include "common/qt/qt_text.h"

namespace quernel {

namespace {

KeyModifiers toKeyModifiers(Qt::KeyboardModifiers m) {
    return KeyModifiers{m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier),
                        m.testFlag(Qt::AltModifier)};
}

// The grid's navigation keys; 0 for any other key.
int navigationKey(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Left:
            return KeyLeft;
        case Qt::Key_Right:
            return KeyRight;
        case Qt::Key_Up:
            return KeyUp;
        case Qt::Key_Down:
            return KeyDown;
        case Qt::Key_Home:
            return KeyHome;
        case Qt::Key_End:
            return KeyEnd;
        case Qt::Key_PageUp:
            return KeyPageUp;
        case Qt::Key_PageDown:
            return KeyPageDown;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return KeyTab;
        case Qt::Key_F2:
            return KeyF2;
        default:
            return 0;
    }
}

// Windows virtual-key code of a Qt key, as the window's key-release handler compares them; 0
// for keys it has no use for.
int virtualKey(int qtKey) {
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) {
        return qtKey;  // Qt uses the upper-case ASCII codes, as the virtual keys do
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 0x70 + (qtKey - Qt::Key_F1);
    if (const int nav = navigationKey(qtKey); nav != 0 && qtKey != Qt::Key_F2) return nav;
    switch (qtKey) {
        case Qt::Key_Backspace:
            return 0x08;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return KeyReturn;
        case Qt::Key_Shift:
            return 0x10;
        case Qt::Key_Control:
            return 0x11;
        case Qt::Key_Alt:
            return 0x12;
        case Qt::Key_Pause:
            return 0x13;
        case Qt::Key_CapsLock:
            return 0x14;
        case Qt::Key_Escape:
            return KeyEscape;
        case Qt::Key_Space:
            return 0x20;
        case Qt::Key_Insert:
            return 0x2D;
        case Qt::Key_Delete:
            return KeyDelete;
        case Qt::Key_Menu:
            return 0x5D;
        default:
            return 0;
    }
}

// The character a key press types, as Windows would deliver it: Enter CR, Ctrl+Enter LF, Esc,
// Backspace, Ctrl+Space a space, Ctrl+letter its control code. 0 when the key types nothing
// or more than one code unit (see charactersOf).
char16_t characterOf(const QKeyEvent* e) {
    const Qt::KeyboardModifiers m = e->modifiers();
    if (m.testFlag(Qt::AltModifier)) return 0;
    const bool ctrl = m.testFlag(Qt::ControlModifier);
    const int key = e->key();
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return ctrl ? 0x0A : 0x0D;
        case Qt::Key_Escape:
            return 0x1B;
        case Qt::Key_Backspace:
            return ctrl ? 0x7F : 0x08;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return 0;
        default:
            break;
    }
    if (ctrl) {
        if (key == Qt::Key_Space) return u' ';
        if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<char16_t>(key - Qt::Key_A + 1);
        return 0;
    }
    const QString text = e->text();
    if (text.size() != 1) return 0;
    const char16_t ch = text.at(0).unicode();
    return isPrintable(ch) ? ch : 0;
}

}  // namespace

GridWidget::GridWidget(StringGrid& grid, QWidget* parent)
    : QAbstractScrollArea(parent), grid_(grid) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    horizontalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setSingleStep(1);
    grid_.onRepaint = [this] { gridChanged(); };
    gridChanged();
}

GridWidget::~GridWidget() {
    grid_.onRepaint = nullptr;
}

Qt::KeyboardModifiers GridWidget::keyModifiers() const {
    return inKeyEvent_ ? keyMods_ : QGuiApplication::keyboardModifiers();
}

// ---- following the core ---------------------------------------------------------------------

void GridWidget::gridChanged() {
    viewport()->update();
    if (syncing_) return;
    syncing_ = true;
    syncScrollBars();
    syncEditor();
    syncing_ = false;
    // The input method's candidates follow the current cell.
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

void GridWidget::syncScrollBars() {
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setRange(0, std::max(0, grid_.maxLeftCol() - grid_.fixedCols()));
    h->setPageStep(grid_.visibleColCount());
    h->setValue(grid_.leftCol() - grid_.fixedCols());
    v->setRange(0, std::max(0, grid_.maxTopRow() - grid_.fixedRows()));
    v->setPageStep(grid_.visibleRowCount());
    v->setValue(grid_.topRow() - grid_.fixedRows());
}

void GridWidget::ensureEditor() {
    if (editor_) return;
    editor_ = new CellEditor(viewport());
    editor_->setFont(font());
    editor_->hide();
    editor_->installEventFilter(this);
    connect(editor_, &CellEditor::textEdited, this,
            [this](const QString& text) { grid_.editorChanged(toText(text)); });
}

void GridWidget::syncEditor() {
    if (!grid_.editorOpen()) {
        composing_ = false;
        if (editor_ && editorShown_) {
            const bool hadFocus = editor_->hasFocus();
            editorShown_ = false;
            editor_->hide();
            if (hadFocus) setFocus();
        }
        return;
    }
    ensureEditor();
    const QString text = toQString(grid_.editorText());
    const bool opening = !editorShown_;
    if (editor_->text() != text) editor_->setText(text);
    if (opening) {
        editorShown_ = true;
        // Typing over a cell leaves the caret after the typed character and F2 at the end of
        // the text, as in a spreadsheet; the other ways of opening select the text so that
        // typing replaces it.
        if (caretAtEnd_) {
            editor_->end(false);
        } else {
            editor_->selectAll();
        }
    }
    const QRect r = cellRect(grid_.editorCol(), grid_.editorRow());
    if (r.isEmpty()) {
        // Scrolled out of view: still open, and the grid passes typing on to it.
        const bool hadFocus = editor_->hasFocus();
        editor_->hide();
        if (hadFocus) setFocus();
        return;
    }
    editor_->placeOver(r);
    if (!editor_->isVisible()) editor_->show();
    if (opening && hasFocus() && !composing_) editor_->setFocus();
}

// ---- geometry -------------------------------------------------------------------------------

void GridWidget::mouseToCell(QPoint p, int& col, int& row) const {
    col = grid_.colAt(p.x());
    row = grid_.rowAt(p.y());
}

QRect GridWidget::cellRect(int col, int row) const {
    if (col < 0 || row < 0 || col >= grid_.colCount() || row >= grid_.rowCount()) return {};
    if (const GridRect area = grid_.areaOf(col, row); area != GridRect{col, row, col, row}) {
        QRect pane;
        const QRect r = areaRect(area, col, row, &pane).intersected(pane);
        return r.intersects(viewport()->rect()) ? r : QRect();
    }
    const int x = grid_.colLeft(col);
    const int y = grid_.rowTop(row);
    if (x < 0 || y < 0) return {};
    const QRect r(x, y, grid_.colWidth(col), grid_.rowHeight(row));
    if (x >= viewport()->width() || y >= viewport()->height()) return {};
    return r;
}

int GridWidget::textWidth(const Text& text) const {
    return QFontMetrics(font()).horizontalAdvance(toQString(text));
}

void GridWidget::fitRowsToLines() {
    fittedLineHeight_ = QFontMetrics(font()).lineSpacing();
    growRowsToLines(grid_, fittedLineHeight_);
}

void GridWidget::fitRowsToLines(const GridChangeLog& changes) {
    const int lineHeight = QFontMetrics(font()).lineSpacing();
    if (lineHeight != fittedLineHeight_) {
        fitRowsToLines();
        return;
    }
    growChangedRowsToLines(grid_, changes, lineHeight);
}

// ---- painting -------------------------------------------------------------------------------

namespace {

// Cells lo..hi of one axis as a pane lays them out: [start, end) in pixels, without the last
// grid line. The header pane puts its cells at their places from 0; the scrolling pane puts
// `first` right after the header cells and the others before or after it, off the view or not.
template <class Size>
std::pair<long long, long long> extentOf(Size size, int fixed, int first, int lo, int hi,
                                         bool scrolling) {
    const auto sum = [&](int from, int to) {  // cells from .. to - 1, with their lines
        long long s = 0;
        for (int i = from; i < to; ++i)
            s += size(i) + StringGrid::GridLineWidth;
        return s;
    };
    long long start = 0;
    if (!scrolling) {
        start = sum(0, lo);
    } else {
        start = sum(0, fixed) + (lo >= first ? sum(first, lo) : -sum(lo, first));
    }
    return {start, start + sum(lo, hi + 1) - StringGrid::GridLineWidth};
}

}  // namespace

QRect GridWidget::areaRect(const GridRect& area, int col, int row, QRect* pane) const {
    const bool scrollX = col >= grid_.fixedCols();
    const bool scrollY = row >= grid_.fixedRows();
    const auto [x0, x1] = extentOf([this](int c) { return grid_.colWidth(c); }, grid_.fixedCols(),
                                   grid_.leftCol(), area.Left, area.Right, scrollX);
    const auto [y0, y1] = extentOf([this](int r) { return grid_.rowHeight(r); }, grid_.fixedRows(),
                                   grid_.topRow(), area.Top, area.Bottom, scrollY);
    if (pane) {
        const int fw = grid_.fixedWidth(), fh = grid_.fixedHeight();
        const int w = viewport()->width(), h = viewport()->height();
        *pane = QRect(
            QPoint(scrollX ? fw : 0, scrollY ? fh : 0),
            QPoint((scrollX ? std::max(w, fw) : fw) - 1, (scrollY ? std::max(h, fh) : fh) - 1));
    }
    const auto clampPixel = [](long long v) {
        return static_cast<int>(std::clamp<long long>(v, -(1 << 24), 1 << 24));
    };
    return QRect(QPoint(clampPixel(x0), clampPixel(y0)),
                 QPoint(clampPixel(x1) - 1, clampPixel(y1) - 1));
}

void GridWidget::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    const QRect area = e->rect();
    p.fillRect(area, palette().color(QPalette::Base));
    const int width = viewport()->width();
    const int height = viewport()->height();

    // Only the cells that reach into the viewport: the header ones, then the scrollable ones
    // from the top-left cell until the viewport's edge.
    std::vector<int> cols;
    std::vector<int> rows;
    auto collect = [](std::vector<int>& out, int fixed, int first, int count, int limit,
                      auto size) {
        long long pos = 0;
        for (int i = 0; i < fixed && pos < limit; ++i) {
            out.push_back(i);
            pos += size(i) + StringGrid::GridLineWidth;
        }
        for (int i = first; i < count && pos < limit; ++i) {
            out.push_back(i);
            pos += size(i) + StringGrid::GridLineWidth;
        }
    };
    collect(cols, grid_.fixedCols(), grid_.leftCol(), grid_.colCount(), width,
            [this](int c) { return grid_.colWidth(c); });
    collect(rows, grid_.fixedRows(), grid_.topRow(), grid_.rowCount(), height,
            [this](int r) { return grid_.rowHeight(r); });

    // A merged area is drawn once in each pane it shows in, when its first cell there comes.
    const bool merged = !grid_.mergedAreas().empty();
    std::vector<std::pair<GridRect, int>> drawnAreas;
    int y = 0;
    for (int r : rows) {
        const int h = grid_.rowHeight(r);
        int x = 0;
        for (int c : cols) {
            const int w = grid_.colWidth(c);
            const QRect rect(x, y, w, h);
            const bool fixed = c < grid_.fixedCols() || r < grid_.fixedRows();
            const GridRect cell = merged ? grid_.areaOf(c, r) : GridRect{c, r, c, r};
            if (cell == GridRect{c, r, c, r}) {
                if (area.intersects(rect.adjusted(0, 0, 1, 1))) drawCell(p, cell, fixed, rect);
            } else {
                const int pane =
                    (c >= grid_.fixedCols() ? 1 : 0) + (r >= grid_.fixedRows() ? 2 : 0);
                const std::pair<GridRect, int> key{cell, pane};
                if (std::find(drawnAreas.begin(), drawnAreas.end(), key) == drawnAreas.end()) {
                    drawnAreas.push_back(key);
                    QRect paneRect;
                    const QRect whole = areaRect(cell, c, r, &paneRect);
                    if (area.intersects(whole.adjusted(0, 0, 1, 1).intersected(paneRect))) {
                        p.save();
                        p.setClipRect(paneRect);
                        drawCell(p, cell, fixed, whole);
                        p.restore();
                    }
                }
            }
            x += w + StringGrid::GridLineWidth;
        }
        y += h + StringGrid::GridLineWidth;
    }
}

void GridWidget::drawCell(QPainter& p, const GridRect& area, bool fixed, const QRect& rect) {
    const int col = area.Left, row = area.Top;
    const GridRect sel = grid_.selection();
    const auto inArea = [&area](int c, int r) {
        return c >= area.Left && c <= area.Right && r >= area.Top && r <= area.Bottom;
    };
    const bool current = inArea(grid_.col(), grid_.row());
    const bool focused = current && (hasFocus() || (editor_ && editor_->hasFocus()));
    DrawCellState state;
    state.fixed = fixed;
    state.selected = !fixed && area.Left <= sel.Right && sel.Left <= area.Right &&
                     area.Top <= sel.Bottom && sel.Top <= area.Bottom;
    state.focused = focused && !fixed;

    // The grid line after the cell (right and below), then the cell itself.
    p.fillRect(QRect(rect.x(), rect.y(), rect.width() + 1, rect.height() + 1),
               fixed ? FixedLineColor : LineColor);
    QColor background = palette().color(QPalette::Base);
    QColor foreground = palette().color(QPalette::Text);
    if (fixed) {
        background = FixedColor;
        foreground = palette().color(QPalette::WindowText);
    } else if (state.selected && !state.focused) {
        background = palette().color(QPalette::Highlight);
        foreground = palette().color(QPalette::HighlightedText);
    } else if (cellBackground) {
        if (const std::optional<QColor> own = cellBackground(col, row)) background = *own;
    }
    p.fillRect(rect, background);

    const QRect textArea = rect.adjusted(3, 2, -3, -2);
    const Text& text = grid_.cell(col, row);
    if (!text.empty() && textArea.width() > 0 && textArea.height() > 0) {
        p.setPen(foreground);
        // A cell of several lines shows them from its top; one line sits in the middle.
        const bool lines = text.find(u'\n') != Text::npos;
        p.drawText(textArea,
                   lines ? Qt::AlignLeft | Qt::AlignTop
                         : Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   toQString(text));
    }
    if (onDrawCell) {
        p.save();
        onDrawCell(p, col, row, textArea, state);
        p.restore();
    }
    // The current cell keeps a frame of its own, with the focus or without it, so that it is
    // seen after a click or an arrow key whatever the style's focus rectangle looks like (some
    // draw none at all): in the highlight colour while the grid has the focus, dark otherwise.
    if (current && !fixed && !grid_.editorOpen()) {
        const QColor frame =
            focused ? palette().color(QPalette::Highlight) : palette().color(QPalette::Shadow);
        const QRect outer = rect.adjusted(0, 0, -1, -1);
        p.setPen(QPen(frame, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(outer);
        p.drawRect(outer.adjusted(1, 1, -1, -1));
    }
}

// ---- size and scrolling ---------------------------------------------------------------------

void GridWidget::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    grid_.setClientSize(viewport()->width(), viewport()->height());
}

void GridWidget::scrollContentsBy(int, int) {
    if (syncing_) return;
    grid_.setLeftCol(grid_.fixedCols() + horizontalScrollBar()->value());
    grid_.setTopRow(grid_.fixedRows() + verticalScrollBar()->value());
}

void GridWidget::changeEvent(QEvent* e) {
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange && editor_) editor_->setFont(font());
}

void GridWidget::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    viewport()->update();
}

void GridWidget::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
}

bool GridWidget::focusNextPrevChild(bool) {
    return false;
}

// ---- keys -----------------------------------------------------------------------------------

// An edit control keeps Left/Home while its caret can still move left, Right/End while it can
// still move right; past that the keys move the grid.
bool GridWidget::editorPassesOn(int key) const {
    const int len = static_cast<int>(editor_->text().size());
    const int selected = static_cast<int>(editor_->selectedText().size());
    const bool noneOrAll = selected == 0 || selected == len;
    switch (key) {
        case KeyLeft:
        case KeyHome:
            return editor_->cursorPosition() == 0 && noneOrAll;
        case KeyRight:
        case KeyEnd:
            return editor_->cursorPosition() == len && noneOrAll;
        default:
            return true;
    }
}

bool GridWidget::handleKeyPress(QKeyEvent* e, bool fromEditor) {
    struct Scope {
        GridWidget& w;
        Scope(GridWidget& widget, Qt::KeyboardModifiers m) : w(widget) {
            w.inKeyEvent_ = true;
            w.keyMods_ = m;
        }
        ~Scope() { w.inKeyEvent_ = false; }
    } scope(*this, e->modifiers());

    if (const int nav = navigationKey(e->key()); nav != 0) {
        if (fromEditor && !editorPassesOn(nav)) return false;
        KeyModifiers mods = toKeyModifiers(e->modifiers());
        if (e->key() == Qt::Key_Backtab) mods.shift = true;
        caretAtEnd_ = nav == KeyF2;
        grid_.keyDown(nav, mods);
        caretAtEnd_ = false;
        return true;
    }

    const QString text = e->text();
    const char16_t ch = characterOf(e);
    if (ch == 0) {
        // Several code units (a character beyond the BMP, a composed sequence): each goes
        // through the key-press notification and what is left is inserted.
        const bool plain = !e->modifiers().testFlag(Qt::ControlModifier) &&
                           !e->modifiers().testFlag(Qt::AltModifier);
        if (!plain || text.size() < 2) return false;
        typeUnits(text);
        return true;
    }

    caretAtEnd_ = true;
    const char16_t left = grid_.keyPress(ch);
    caretAtEnd_ = false;
    if (left == 0 || !grid_.editorOpen()) return true;
    // The editor shows a cell's lines but does not start one (a paste can).
    if (left == u'\r' || left == u'\n') return true;
    if (fromEditor && left == ch) return false;  // the editor types it itself
    if (isPrintable(left) && editor_) editor_->insert(QString(QChar(left)));
    return true;
}

// What is left of the units is inserted in one piece, so that a surrogate pair reaches the
// editor whole.
void GridWidget::typeUnits(const QString& text) {
    QString pending;
    for (QChar unit : text) {
        caretAtEnd_ = true;
        const char16_t left = grid_.keyPress(unit.unicode());
        caretAtEnd_ = false;
        if (!grid_.editorOpen()) {
            pending.clear();
        } else if (left != 0 && isPrintable(left)) {
            pending.append(QChar(left));
        }
    }
    if (!pending.isEmpty() && grid_.editorOpen() && editor_) editor_->insert(pending);
}

void GridWidget::inputMethodEvent(QInputMethodEvent* e) {
    e->accept();
    const bool commit = !e->commitString().isEmpty();
    const bool preedit = !e->preeditString().isEmpty();
    if (composing_) {
        if (editor_) QApplication::sendEvent(editor_, e);
        if (commit || !preedit) {
            composing_ = false;
            if (editor_ && editor_->isVisible()) editor_->setFocus();
        }
        return;
    }
    if (preedit && !grid_.editorOpen()) {
        // Set before the editor opens, so that opening it leaves the focus here.
        composing_ = true;
        caretAtEnd_ = true;
        grid_.openEditor();
        if (grid_.editorOpen()) grid_.editorChanged(Text());
        caretAtEnd_ = false;
        composing_ = grid_.editorOpen() && editor_ != nullptr;
        if (composing_) QApplication::sendEvent(editor_, e);
        return;
    }
    if (commit) typeUnits(e->commitString());
}

QVariant GridWidget::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (composing_ && editor_) {
        QVariant v = editor_->inputMethodQuery(query);
        const QPoint offset = editor_->mapTo(this, QPoint(0, 0));
        if (v.userType() == QMetaType::QRect) return v.toRect().translated(offset);
        if (v.userType() == QMetaType::QRectF) return v.toRectF().translated(offset);
        return v;
    }
    if (query == Qt::ImCursorRectangle) {
        const QRect cell = cellRect(grid_.col(), grid_.row());
        if (!cell.isEmpty()) return cell.translated(viewport()->mapTo(this, QPoint(0, 0)));
    }
    return QAbstractScrollArea::inputMethodQuery(query);
}

void GridWidget::handleKeyRelease(QKeyEvent* e) {
    if (e->isAutoRepeat()) return;
    const int vk = virtualKey(e->key());
    if (vk == 0) return;
    inKeyEvent_ = true;
    keyMods_ = e->modifiers();
    grid_.keyUp(vk, toKeyModifiers(e->modifiers()));
    inKeyEvent_ = false;
}

void GridWidget::keyPressEvent(QKeyEvent* e) {
    if (!handleKeyPress(e, false)) e->ignore();
}

void GridWidget::keyReleaseEvent(QKeyEvent* e) {
    handleKeyRelease(e);
}

bool GridWidget::eventFilter(QObject* watched, QEvent* e) {
    if (watched == editor_) {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (!handleKeyPress(k, true)) {
                // The editor's own handling, kept from bubbling up to the grid, which would
                // take the key a second time.
                static_cast<QObject*>(editor_)->event(e);
            }
            return true;
        }
        if (e->type() == QEvent::KeyRelease) {
            handleKeyRelease(static_cast<QKeyEvent*>(e));
            return true;
        }
    }
    return QAbstractScrollArea::eventFilter(watched, e);
}

// ---- mouse ----------------------------------------------------------------------------------

void GridWidget::mousePressEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    fixedPressCol_ = fixedPressRow_ = -1;
    if (e->button() == Qt::LeftButton) {
        const GridSizingHit hit = grid_.sizingAt(p.x(), p.y());
        int col = -1;
        int row = -1;
        mouseToCell(p, col, row);
        if (hit.kind != GridSizingHit::None) {
            sizing_ = hit;
            sizingOrigin_ = hit.kind == GridSizingHit::Column ? grid_.colLeft(hit.index)
                                                              : grid_.rowTop(hit.index);
        } else if (col >= 0 && row >= 0) {
            if (col >= grid_.fixedCols() && row >= grid_.fixedRows()) {
                grid_.leftPressOnCell(col, row);
            } else {
                fixedPressCol_ = col;
                fixedPressRow_ = row;
            }
        }
    }
    if (onMouseDown) onMouseDown(e->button(), e->modifiers(), p);
}

void GridWidget::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (sizing_.kind == GridSizingHit::Column) {
        grid_.setColWidth(sizing_.index, p.x() - sizingOrigin_);
    } else if (sizing_.kind == GridSizingHit::Row) {
        grid_.setRowHeight(sizing_.index, p.y() - sizingOrigin_);
    } else if (e->buttons() == Qt::NoButton) {
        const GridSizingHit hit = grid_.sizingAt(p.x(), p.y());
        if (hit.kind == GridSizingHit::Column) {
            viewport()->setCursor(Qt::SplitHCursor);
        } else if (hit.kind == GridSizingHit::Row) {
            viewport()->setCursor(Qt::SplitVCursor);
        } else {
            viewport()->unsetCursor();
        }
    }
    if (onMouseMove) onMouseMove(e->modifiers(), p);
}

void GridWidget::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        const bool wasSizing = sizing_.kind != GridSizingHit::None;
        sizing_ = {};
        int col = -1;
        int row = -1;
        mouseToCell(p, col, row);
        if (!wasSizing && fixedPressCol_ >= 0 && col == fixedPressCol_ && row == fixedPressRow_) {
            fixedPressCol_ = fixedPressRow_ = -1;
            grid_.fixedCellClicked(col, row);
        }
        fixedPressCol_ = fixedPressRow_ = -1;
    }
    if (onMouseUp) onMouseUp(e->button(), e->modifiers(), p);
}

// As VCL's grid: a double click is reported instead of the second press moving the current
// cell; the mouse-down handler still sees the press.
void GridWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && onDblClick) onDblClick();
    if (onMouseDown) onMouseDown(e->button(), e->modifiers(), e->position().toPoint());
}

}  // namespace quernel
