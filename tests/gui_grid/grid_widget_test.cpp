/*
 * Exercises a live GridWidget by sending it synthetic mouse, key and input-method events and then
 * checking the StringGrid behind it, the CellEditor it opens and the pixels it paints. The grid
 * holds the cells, the selection and the editor state, while the widget draws them and turns
 * events into changes, so a test can act on either side and look at the other. Mouse events go to
 * the viewport; keys and compositions go to the widget or, once it is open, to the editor. Events
 * reach exactly the object they are sent to, whatever has the focus, so each test must name the
 * right receiver. The application object has to exist before the first test builds a widget.
 */
#include "grid/qt/grid_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quernel {
namespace {

// Positions are in w's own coordinates; the global position is derived from them so that both
// agree in the event. No keyboard modifier is ever set here.
void mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button,
           Qt::MouseButtons buttons) {
    // sendEvent delivers at once and does not take ownership, so the event may live on the stack
    // and its effects can be checked as soon as the call returns.
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void press(QWidget* w, QPoint p) {
    mouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
}
// A move changes no button, so the button is NoButton and the ones still down are passed in held.
// A drag needs LeftButton there.
void move(QWidget* w, QPoint p, Qt::MouseButtons held) {
    mouse(w, QEvent::MouseMove, p, Qt::NoButton, held);
}
// The button list describes the state after the event, so the released button is named as the
// cause but no longer counted as held.
void release(QWidget* w, QPoint p) {
    mouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}

// Default grid (5 x 5, cells 40 x 20 with a one-pixel line after each) in a shown widget:
// column c starts at x = 41 c, row r at y = 21 r.
class GridWidgetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        widget = std::make_unique<GridWidget>(grid);
        // The default grid is 205 x 105 pixels, so 400 x 300 shows all of it without scrolling and
        // leaves empty space beyond the last cell.
        widget->resize(400, 300);
        widget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    }

    // Renders the viewport afresh, which also runs the onDrawCell callback, so tests use it both
    // for pixels and to trigger drawing. Image coordinates are viewport coordinates, the same as
    // those of cellRect and of the mouse helpers.
    QImage paint() {
        QImage image(widget->viewport()->size(), QImage::Format_ARGB32);
        // Magenta marks whatever the widget leaves unpainted, so such a pixel fails a comparison
        // instead of passing by chance.
        image.fill(Qt::magenta);
        widget->viewport()->render(&image);
        return image;
    }

    QWidget* view() { return widget->viewport(); }

    // Declared before the widget because members are destroyed in reverse order: the widget built
    // on this grid goes first.
    StringGrid grid;
    std::unique_ptr<GridWidget> widget;
};

TEST_F(GridWidgetTest, PaintsHeaderColourGridLinesAndSelection) {
    // The rectangle reads left, top, right, bottom, and the right bottom corner becomes the
    // current cell, here (2, 2).
    grid.setSelection(GridRect{1, 1, 2, 2});
    widget->clearFocus();
    const QImage image = paint();
    EXPECT_EQ(image.pixelColor(10, 10), GridWidget::FixedColor);      // corner cell
    EXPECT_EQ(image.pixelColor(10, 50), GridWidget::FixedColor);      // header column
    EXPECT_EQ(image.pixelColor(40, 10), GridWidget::FixedLineColor);  // line after a header cell
    EXPECT_EQ(image.pixelColor(10, 20), GridWidget::FixedLineColor);
    // Column 2 covers x = 82 to 121, which puts its line at 122; y = 70 lies inside row 3, which
    // covers 63 to 82. The next check takes the line below the last row, at 21 * 4 + 20 = 104.
    EXPECT_EQ(image.pixelColor(122, 70), GridWidget::LineColor);  // line after data cell (2, 3)
    EXPECT_EQ(image.pixelColor(100, 104), GridWidget::LineColor);
    const QColor highlight = widget->palette().color(QPalette::Highlight);
    EXPECT_EQ(image.pixelColor(60, 30), highlight);   // (1, 1) selected
    EXPECT_EQ(image.pixelColor(100, 50), highlight);  // (2, 2) current and selected, unfocused
    EXPECT_EQ(image.pixelColor(140, 30), widget->palette().color(QPalette::Base));  // (3, 1)

    // With the focus the current cell is drawn plain, the rest of the selection highlighted.
    widget->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget.get()));
    widget->setFocus();
    ASSERT_TRUE(widget->hasFocus());
    const QImage focused = paint();
    EXPECT_EQ(focused.pixelColor(100, 50), widget->palette().color(QPalette::Base));
    EXPECT_EQ(focused.pixelColor(60, 30), highlight);
}

TEST_F(GridWidgetTest, CellBackgroundOfTheWindowsChoiceUnderTheSelection) {
    const QColor mine(255, 242, 204);
    // The callback is asked for a colour and nullopt means the usual one. Its answer ranks below
    // both the header colour and the selection: of the three cells coloured here, (0, 2) and (3,
    // 2) keep their own look.
    widget->cellBackground = [&](int c, int r) -> std::optional<QColor> {
        if (r == 2 && (c == 0 || c == 1 || c == 3)) return mine;  // (0, 2) is a header cell
        return std::nullopt;
    };
    grid.setSelection(GridRect{3, 2, 3, 3});  // (3, 2) is selected, current is (3, 3)
    widget->clearFocus();
    const QImage image = paint();
    // Sampling at 30 across and 5 down stays clear of the lines and of the cell's edges.
    EXPECT_EQ(image.pixelColor(41 * 1 + 30, 21 * 2 + 5), mine);
    EXPECT_EQ(image.pixelColor(41 * 2 + 30, 21 * 2 + 5), widget->palette().color(QPalette::Base));
    EXPECT_EQ(image.pixelColor(10, 21 * 2 + 5), GridWidget::FixedColor);
    EXPECT_EQ(image.pixelColor(41 * 3 + 30, 21 * 2 + 5),
              widget->palette().color(QPalette::Highlight));
}

TEST_F(GridWidgetTest, TextStartsThreePixelsIntoTheCell) {
    grid.setCell(3, 2, T("WWWW"));
    const QImage image = paint();
    const QColor base = widget->palette().color(QPalette::Base);
    const int x0 = 41 * 3;
    const int y0 = 21 * 2;
    // The two loops split the cell at its third pixel: columns 123 to 125 must be pure background,
    // and columns 126 to 142 must hold at least one other pixel. Wide letters make sure there is
    // ink to find.
    bool margin = true;
    bool ink = false;
    for (int y = y0; y < y0 + 20; ++y) {
        for (int x = x0; x < x0 + 3; ++x)
            margin = margin && image.pixelColor(x, y) == base;
        for (int x = x0 + 3; x < x0 + 20; ++x)
            ink = ink || image.pixelColor(x, y) != base;
    }
    EXPECT_TRUE(margin);
    EXPECT_TRUE(ink);
}

TEST_F(GridWidgetTest, DrawNotificationGetsTheTextArea) {
    // Keyed by cell, so a cell drawn twice would count once; the size checked at the end says that
    // all 5 x 5 cells were reported, headers included.
    std::map<std::pair<int, int>, std::pair<QRect, DrawCellState>> drawn;
    widget->onDrawCell = [&](QPainter&, int c, int r, const QRect& area, DrawCellState s) {
        drawn[{c, r}] = {area, s};
    };
    grid.setSelection(GridRect{2, 3, 3, 3});
    paint();
    auto at = [&](int c, int r) { return drawn.at(std::make_pair(c, r)); };
    ASSERT_EQ(drawn.count(std::make_pair(2, 3)), 1u);
    EXPECT_EQ(widget->cellRect(2, 3), QRect(82, 63, 40, 20));
    // The text area is the cell less 3 pixels at the left and right and 2 at the top and bottom:
    // 82 + 3, 63 + 2, 40 - 6 and 20 - 4.
    EXPECT_EQ(at(2, 3).first, QRect(85, 65, 34, 16));
    EXPECT_TRUE(at(2, 3).second.selected);
    EXPECT_FALSE(at(2, 3).second.fixed);
    EXPECT_EQ(at(0, 3).first, QRect(3, 65, 34, 16));
    EXPECT_TRUE(at(0, 3).second.fixed);
    EXPECT_FALSE(at(0, 3).second.selected);
    EXPECT_EQ(drawn.size(), 25u);
}

TEST_F(GridWidgetTest, PaintsOnlyTheVisibleCellsOfALargeGrid) {
    grid.setRowCount(10000);
    grid.setColCount(20);
    // A list rather than a map, so that a cell drawn twice in one paint counts twice against the
    // upper bound.
    std::vector<std::pair<int, int>> drawn;
    widget->onDrawCell = [&](QPainter&, int c, int r, const QRect&, DrawCellState) {
        drawn.emplace_back(c, r);
    };
    paint();
    const int cols = grid.visibleColCount() + 2;  // header, full, one partly shown
    const int rows = grid.visibleRowCount() + 2;
    // The upper bound allows a partly shown column and row at the far edges. The lower bound drops
    // them, since the view may happen to end exactly on a cell border.
    EXPECT_LE(drawn.size(), static_cast<std::size_t>(cols * rows));
    EXPECT_GE(drawn.size(), static_cast<std::size_t>((cols - 1) * (rows - 1)));

    // The scroll bar moves the view by whole rows and only the new rows are painted.
    widget->verticalScrollBar()->setValue(5000);
    // The bar counts from the first row that can scroll. Row 0 is a fixed header, so value 0
    // stands for top row 1 and value 5000 for top row 5001.
    EXPECT_EQ(grid.topRow(), 5001);
    // Forgets the cells of the first paint, which would otherwise fail the row check below.
    drawn.clear();
    paint();
    EXPECT_LE(drawn.size(), static_cast<std::size_t>(cols * rows));
    for (auto [c, r] : drawn)
        EXPECT_TRUE(r == 0 || (r >= 5001 && r < 5001 + rows)) << r;

    // A program move far away scrolls the bar with it.
    grid.setRow(9999);
    EXPECT_EQ(widget->verticalScrollBar()->value(), grid.topRow() - 1);
    EXPECT_EQ(widget->verticalScrollBar()->maximum(), grid.maxTopRow() - 1);
}

// Whether the row band y0..y1 of column col holds any ink.
bool inkIn(const QImage& image, const QColor& base, int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (image.pixelColor(x, y) != base) return true;
    return false;
}

TEST_F(GridWidgetTest, RowsOfSeveralLinesGrowAndShowEveryLine) {
    grid.setCell(2, 1, T("WW\nWW\nWW"));
    grid.setCell(3, 3, T("one line"));
    grid.setRowHeight(3, 14);  // a row the user made small stays so
    // Taken after the setup calls, so that the difference below comes from the fitting alone.
    const std::uint64_t repaints = grid.repaintCount();
    widget->fitRowsToLines();
    const int line = QFontMetrics(widget->font()).lineSpacing();
    // One line spacing for each line plus the 2-pixel margins above and below; with a spacing of
    // 15 that is 3 * 15 + 4 = 49.
    EXPECT_EQ(grid.rowHeight(1), 3 * line + 4);
    EXPECT_EQ(grid.rowHeight(0), 20);
    EXPECT_EQ(grid.rowHeight(2), 20);
    EXPECT_EQ(grid.rowHeight(3), 14);
    // However many rows grow, the fit asks for a single repaint.
    EXPECT_EQ(grid.repaintCount(), repaints + 1);
    widget->fitRowsToLines();  // nothing more to grow: no repaint either
    EXPECT_EQ(grid.repaintCount(), repaints + 1);

    const QImage image = paint();
    const QColor base = widget->palette().color(QPalette::Base);
    const int top = 21;
    const int x0 = 41 * 2 + 3;
    // Each line gets its own band below the top margin. With a spacing of 15 the bands start at y
    // = 23, 38 and 53, so a line that is missing or drawn over another leaves its band empty.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(inkIn(image, base, x0, x0 + 20, top + 2 + i * line, top + 2 + (i + 1) * line))
            << "line " << i;
}

// Rows fitted to what changed: a first fit, and a fit after the font changed, look at every row.
TEST_F(GridWidgetTest, RowsFittedToWhatChangedAreAllFittedAgainForAnotherFont) {
    grid.setCell(1, 3, T("a\nb"));  // before the log listens
    // The log starts out knowing nothing of row 3. That row can reach its height below because the
    // first fit does not rely on the log.
    GridChangeLog log(grid);
    grid.onCellChanged = [&](std::int32_t c, std::int32_t r) { log.cellChanged(c, r); };
    grid.setCell(2, 1, T("a\nb\nc"));
    widget->fitRowsToLines(log);
    const int line = QFontMetrics(widget->font()).lineSpacing();
    EXPECT_EQ(grid.rowHeight(1), 3 * line + 4);
    EXPECT_EQ(grid.rowHeight(3), 2 * line + 4);
    // With the log emptied, nothing points at any row when the fit runs again; the new font alone
    // has to bring all of them back in.
    log.clear();

    QFont larger = widget->font();
    // A pixel size of twice the old line spacing makes the new spacing larger whatever font the
    // platform supplies.
    larger.setPixelSize(2 * line);
    widget->setFont(larger);
    const int largerLine = QFontMetrics(widget->font()).lineSpacing();
    ASSERT_GT(largerLine, line);
    widget->fitRowsToLines(log);
    EXPECT_EQ(grid.rowHeight(1), 3 * largerLine + 4);
    EXPECT_EQ(grid.rowHeight(3), 2 * largerLine + 4);
    // Row 2 has no text of several lines, so it keeps its height even though the font has outgrown
    // it.
    EXPECT_EQ(grid.rowHeight(2), 20);
    // The callback refers to log, a local that dies before the fixture's grid does, so it has to
    // be detached here.
    grid.onCellChanged = nullptr;
}

TEST_F(GridWidgetTest, EditorKeepsTheLinesOfACellItDidNotChange) {
    grid.setCell(1, 1, T("a\nb"));
    QTest::keyClick(widget.get(), Qt::Key_F2);
    ASSERT_TRUE(grid.editorOpen());
    QTest::keyClick(widget->editor(), Qt::Key_Return);
    EXPECT_FALSE(grid.editorOpen());
    // Opening and closing the editor without typing must not flatten the line break. The second
    // half types after the last line and expects the break to survive an actual change too.
    EXPECT_EQ(grid.cell(1, 1), T("a\nb"));
    QTest::keyClick(widget.get(), Qt::Key_F2);
    widget->editor()->end(false);
    QTest::keyClick(widget->editor(), 'c');
    EXPECT_EQ(grid.cell(1, 1), T("a\nbc"));
}

TEST_F(GridWidgetTest, TypedCharacterOpensTheEditorAndReachesTheCell) {
    grid.setCell(1, 1, T("old"));
    QTest::keyClick(widget.get(), 'x');
    EXPECT_TRUE(grid.editorOpen());
    // The cell follows the editor at each keystroke, not just when Enter closes it. The character
    // that opened the editor replaces the old text.
    EXPECT_EQ(grid.cell(1, 1), T("x"));
    ASSERT_NE(widget->editor(), nullptr);
    EXPECT_TRUE(widget->editor()->isVisible());
    EXPECT_EQ(widget->editor()->text(), "x");
    EXPECT_EQ(widget->editor()->geometry(), widget->cellRect(1, 1));

    QTest::keyClick(widget->editor(), 'y');
    EXPECT_EQ(grid.cell(1, 1), T("xy"));
    QTest::keyClick(widget->editor(), Qt::Key_Backspace);
    EXPECT_EQ(grid.cell(1, 1), T("x"));

    QTest::keyClick(widget->editor(), Qt::Key_Return);
    EXPECT_FALSE(grid.editorOpen());
    EXPECT_FALSE(widget->editor()->isVisible());
    EXPECT_EQ(grid.cell(1, 1), T("x"));
}

TEST_F(GridWidgetTest, ChangedOrConsumedCharactersAreHonouredInTheEditor) {
    // The character comes by reference: the callback may put another in its place, or set it to 0
    // to swallow the key. Here 'a' becomes 'A', '#' vanishes and '1' passes unchanged.
    grid.onKeyPress = [](char16_t& ch) {
        if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - u'a' + u'A');
        if (ch == u'#') ch = 0;
    };
    int edits = 0;
    grid.onSetEditText = [&](std::int32_t, std::int32_t, const Text&) { ++edits; };
    QTest::keyClick(widget.get(), 'a');
    // The first key went to the grid and opened the editor; the following ones go to the editor,
    // and the same notification must apply there.
    QTest::keyClick(widget->editor(), 'b');
    QTest::keyClick(widget->editor(), '#');
    QTest::keyClick(widget->editor(), '1');
    EXPECT_EQ(grid.cell(1, 1), T("AB1"));
    EXPECT_EQ(widget->editor()->text(), "AB1");
    EXPECT_EQ(edits, 3);  // one per change, none doubled
}

TEST_F(GridWidgetTest, TextFromAnInputMethodIsTypedIntoTheCell) {
    std::u16string seen;
    grid.onKeyPress = [&](char16_t& ch) { seen.push_back(ch); };
    QInputMethodEvent commit;
    // The commit is three UTF-16 code units: one for the first character and a surrogate pair for
    // the second. The notification sees the halves of the pair one by one, and they must still
    // join up in the cell.
    commit.setCommitString(QString::fromUtf8("表\U0001F600"));
    QApplication::sendEvent(widget.get(), &commit);
    EXPECT_EQ(seen, T("表\U0001F600"));  // every code unit passes the key-press notification
    EXPECT_EQ(grid.cell(1, 1), T("表\U0001F600"));
    EXPECT_EQ(widget->editor()->text(), QString::fromUtf8("表\U0001F600"));
}

// ---- typing Japanese: an input method's composition ---------------------------------------------

void preedit(QWidget* to, const QString& text) {
    // The cursor attribute puts the caret behind the last character of the composition; its length
    // of 1 makes the caret visible. The candidate position checked further down depends on this
    // caret.
    QInputMethodEvent e(
        text, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor,
                                            static_cast<int>(text.size()), 1, QVariant())});
    QApplication::sendEvent(to, &e);
}

void commit(QWidget* to, const QString& text) {
    // The event's composition text is empty, so the commit also ends a composition that is under
    // way.
    QInputMethodEvent e;
    e.setCommitString(text);
    QApplication::sendEvent(to, &e);
}

void giveUp(QWidget* to) {
    // Neither composition nor commit text: this is how an input method reports that the
    // composition was dropped.
    QInputMethodEvent e;
    QApplication::sendEvent(to, &e);
}

// What the editor shows of a composition not yet committed.
QString composition(const CellEditor* editor) {
    return editor->textCursor().block().layout()->preeditAreaText();
}

// Adds what a composition needs: an active window, the focus on the grid, and a current cell with
// old text, so that replacing and restoring it can be seen.
class Composing : public GridWidgetTest {
  protected:
    void SetUp() override {
        GridWidgetTest::SetUp();
        grid.setCell(1, 1, T("old"));
        widget->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(widget.get()));
        widget->setFocus();
    }
};

// As the keys of "kanji" reach an input method: the reading grows, is converted, then committed.
TEST_F(Composing, TheReadingAndTheConversionShowInTheCellAndTheFirstCharacterIsKeptOnce) {
    // Sent to the grid, not to an editor, as none is open yet. The first piece of a composition
    // opens the editor just as a typed character does.
    preedit(widget.get(), QStringLiteral("k"));
    ASSERT_TRUE(grid.editorOpen());
    CellEditor* editor = widget->editor();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->geometry(), widget->cellRect(1, 1));
    EXPECT_EQ(composition(editor), QStringLiteral("k"));
    EXPECT_EQ(editor->text(), QString());  // typing over the cell: the old text goes
    EXPECT_EQ(grid.cell(1, 1), T(""));
    // The grid keeps the focus while the composition runs: moving it would end it.
    EXPECT_TRUE(widget->hasFocus());
    // Each step replaces the whole composition, so "かn" takes the place of "か" and is not added to
    // it. The cell stays empty until the commit.
    for (const char* step : {"か", "かn", "かん", "かんj", "かんじ", "漢字"}) {
        preedit(widget.get(), QString::fromUtf8(step));
        EXPECT_EQ(composition(editor), QString::fromUtf8(step));
        EXPECT_EQ(grid.cell(1, 1), T(""));
    }
    // The commit still goes to the grid, which holds the focus. Once it has arrived, the focus
    // passes to the editor, and later input-method events belong there.
    commit(widget.get(), QStringLiteral("漢字"));
    EXPECT_EQ(composition(editor), QString());
    EXPECT_EQ(editor->text(), QStringLiteral("漢字"));
    EXPECT_EQ(grid.cell(1, 1), T("漢字"));
    EXPECT_TRUE(editor->hasFocus());

    // The next composition goes to the editor itself, after what is there.
    preedit(editor, QStringLiteral("ひょう"));
    EXPECT_EQ(composition(editor), QStringLiteral("ひょう"));
    commit(editor, QStringLiteral("表"));
    EXPECT_EQ(grid.cell(1, 1), T("漢字表"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(grid.editorOpen());
    EXPECT_EQ(grid.cell(1, 1), T("漢字表"));
}

// A composition given up leaves the editor open and empty, and its undo brings the text back, as
// Esc then does in the main window.
TEST_F(Composing, ACancelledCompositionLosesNothing) {
    preedit(widget.get(), QStringLiteral("か"));
    giveUp(widget.get());
    ASSERT_TRUE(grid.editorOpen());
    EXPECT_EQ(composition(widget->editor()), QString());
    EXPECT_TRUE(widget->editor()->hasFocus());
    // The undo has to reach back past the clearing that the composition caused when it opened the
    // editor.
    ASSERT_TRUE(grid.editorUndo());
    EXPECT_EQ(grid.cell(1, 1), T("old"));
    EXPECT_EQ(widget->editor()->text(), QStringLiteral("old"));
}

// Where the input method puts its candidates: the current cell, then the composition.
TEST_F(Composing, CandidatesAreShownAtTheCellAndThenAtTheComposition) {
    QTest::keyClick(widget.get(), Qt::Key_Down);
    // cellRect is in viewport coordinates, while inputMethodQuery on the widget answers in the
    // widget's own; adding the viewport's position makes them comparable.
    const QRect cell = widget->cellRect(1, 2).translated(widget->viewport()->pos());
    const QRect before = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_TRUE(cell.contains(before.center())) << before.x() << "," << before.y();
    preedit(widget.get(), QStringLiteral("あい"));
    const QRect during = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // The extra pixel at the right and bottom allows for a caret standing on the cell's far edge.
    EXPECT_TRUE(cell.adjusted(0, 0, 1, 1).contains(during.topLeft()))
        << during.x() << "," << during.y();
    // Text starts 3 pixels into the cell, so a caret further right than that has moved past the
    // characters composed so far.
    EXPECT_GT(during.x(), cell.x() + 3);  // after the reading shown so far
}

// ---- the editor as a spreadsheet's -------------------------------------------------------------

TEST_F(GridWidgetTest, F2PutsTheCaretAtTheEndAndASecondClickSelectsTheText) {
    grid.setCell(1, 1, T("abc"));
    QTest::keyClick(widget.get(), Qt::Key_F2);
    ASSERT_TRUE(grid.editorOpen());
    EXPECT_EQ(widget->editor()->cursorPosition(), 3);
    EXPECT_EQ(widget->editor()->selectedText(), QString());
    QTest::keyClick(widget->editor(), 'd');
    EXPECT_EQ(grid.cell(1, 1), T("abcd"));

    // Return closes the editor but leaves (1, 1) current, which is why the press that follows
    // opens it again instead of just moving there.
    QTest::keyClick(widget->editor(), Qt::Key_Return);
    const QPoint inside = widget->cellRect(1, 1).center();
    press(view(), inside);
    release(view(), inside);
    ASSERT_TRUE(grid.editorOpen());
    EXPECT_EQ(widget->editor()->selectedText(), QStringLiteral("abcd"));
}

TEST_F(GridWidgetTest, TheEditorShowsACellsLinesAsLinesAndAddsNone) {
    grid.setCell(1, 1, T("上\n下"));
    // Without this the row would keep its 20 pixels, and the editor, which takes the cell's
    // rectangle, might have no room for the second line.
    widget->fitRowsToLines();
    QTest::keyClick(widget.get(), Qt::Key_F2);
    CellEditor* editor = widget->editor();
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->geometry(), widget->cellRect(1, 1));
    EXPECT_EQ(editor->document()->blockCount(), 2);
    EXPECT_EQ(editor->text(), QStringLiteral("上\n下"));
    // Both lines are drawn, one above the other.
    const QImage shown = editor->grab().toImage();
    const QColor base = editor->palette().color(QPalette::Base);
    const int line = QFontMetrics(editor->font()).lineSpacing();
    // The bands meet at 2 + line, the end of the first line below the top margin; with a spacing
    // of 15 they are rows 0 to 16 and 17 to 31.
    EXPECT_TRUE(inkIn(shown, base, 0, shown.width(), 0, 2 + line));
    EXPECT_TRUE(inkIn(shown, base, 0, shown.width(), 2 + line, 2 + 2 * line));

    // Enter in any of its forms ends the edit instead of starting a line.
    for (const Qt::KeyboardModifiers mods :
         {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        QTest::keyClick(widget.get(), Qt::Key_F2);
        if (grid.editorOpen()) QTest::keyClick(editor, Qt::Key_Return, mods);
        EXPECT_EQ(grid.cell(1, 1), T("上\n下"));
        // Closes the editor if the key press left it open, so both modifiers start from the same
        // state.
        grid.closeEditor();
    }
}

// ---- where the current cell is
// -------------------------------------------------------------------

TEST_F(GridWidgetTest, TheCurrentCellIsFramedAfterAClickAndAfterArrowKeys) {
    widget->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget.get()));
    widget->setFocus();
    const QColor highlight = widget->palette().color(QPalette::Highlight);
    const QColor base = widget->palette().color(QPalette::Base);
    // Paints anew on each call, so it reports the current state. The leftmost pixel at half height
    // belongs to the frame and lies in the text margin, so no letter can disturb it.
    const auto edge = [&](int c, int r) {
        const QRect cell = widget->cellRect(c, r);
        return paint().pixelColor(cell.left(), cell.center().y());
    };
    const QPoint at = widget->cellRect(2, 3).center();
    // Pressing a cell that is not current just moves there. No editor opens to cover the frame.
    press(view(), at);
    release(view(), at);
    EXPECT_EQ(edge(2, 3), highlight);
    EXPECT_EQ(edge(1, 1), base);
    // Right and Up lead from (2, 3) by way of (3, 3) to (3, 2).
    QTest::keyClick(widget.get(), Qt::Key_Right);
    QTest::keyClick(widget.get(), Qt::Key_Up);
    EXPECT_EQ(edge(3, 2), highlight);
    EXPECT_EQ(edge(2, 3), base);
    // Without the focus the frame stays, dark against the selection's highlight.
    widget->clearFocus();
    const QColor unfocused = edge(3, 2);
    EXPECT_NE(unfocused, highlight);
    // Lightness runs from 0 to 255, so anything below 128 is in the darker half.
    EXPECT_LT(unfocused.lightness(), 128);
}

TEST_F(GridWidgetTest, EditorShowsTextReloadedByTheProgram) {
    QTest::keyClick(widget.get(), Qt::Key_F2);
    ASSERT_TRUE(grid.editorOpen());
    grid.setCell(1, 1, T("reloaded"));
    EXPECT_EQ(widget->editor()->text(), "reloaded");
    // Stands in for typing in the editor. The undo must return to the reloaded text and not to the
    // empty cell the edit began with, so a reload also renews what undo restores.
    grid.editorChanged(T("reloaded!"));
    ASSERT_TRUE(grid.editorUndo());
    EXPECT_EQ(widget->editor()->text(), "reloaded");
}

// One key press and what the key-press notification should see: the character, and whether Ctrl
// counts as held at that moment.
struct CharCase {
    int key;
    Qt::KeyboardModifiers mods;
    char16_t expected;
    bool ctrl;
};

TEST_F(GridWidgetTest, KeysArriveAsWindowsCharacters) {
    // Ctrl changes the character itself: Return gives 0x0A instead of 0x0D, and Ctrl with C gives
    // 0x43 - 0x40 = 0x03. Shift leaves Return as it is, and Ctrl leaves the space as it is.
    const std::vector<CharCase> cases = {
        {Qt::Key_Return, Qt::ControlModifier, 0x0A, true},
        {Qt::Key_Enter, Qt::ControlModifier, 0x0A, true},
        {Qt::Key_Return, Qt::NoModifier, 0x0D, false},
        {Qt::Key_Return, Qt::ShiftModifier, 0x0D, false},
        {Qt::Key_Escape, Qt::NoModifier, 0x1B, false},
        {Qt::Key_Space, Qt::ControlModifier, 0x20, true},
        {Qt::Key_C, Qt::ControlModifier, 0x03, true},
    };
    std::vector<std::pair<char16_t, bool>> got;
    grid.onKeyPress = [&](char16_t& ch) {
        // The modifiers are read inside the callback because the notification passes just the
        // character; keyModifiers has to match the key being handled.
        got.emplace_back(ch, widget->keyModifiers().testFlag(Qt::ControlModifier));
        ch = 0;  // nothing further, so every key meets the same grid
    };
    for (const CharCase& k : cases) {
        got.clear();
        QTest::keyClick(widget.get(), static_cast<Qt::Key>(k.key), k.mods);
        ASSERT_EQ(got.size(), 1u) << k.key;
        EXPECT_EQ(got[0].first, k.expected) << k.key;
        EXPECT_EQ(got[0].second, k.ctrl) << k.key;
    }
    // Plain navigation and Delete type no character.
    got.clear();
    QTest::keyClick(widget.get(), Qt::Key_Delete);
    QTest::keyClick(widget.get(), Qt::Key_Down);
    EXPECT_TRUE(got.empty());
}

TEST_F(GridWidgetTest, KeyReleasesArriveAsVirtualKeysOnce) {
    std::vector<std::pair<int, bool>> got;
    grid.onKeyUp = [&](int key, KeyModifiers m) { got.emplace_back(key, m.ctrl); };
    QTest::keyRelease(widget.get(), Qt::Key_Delete);
    // QTest follows the release of C with one of the Ctrl key, so this single call yields two
    // notifications.
    QTest::keyRelease(widget.get(), Qt::Key_C, Qt::ControlModifier);
    // Letting go of Ctrl is a key release of its own (VK_CONTROL).
    EXPECT_EQ(got,
              (std::vector<std::pair<int, bool>>{{KeyDelete, false}, {'C', true}, {0x11, false}}));

    QTest::keyClick(widget.get(), 'v');  // opens the editor
    // Drops the release that belongs to the click above, leaving the one sent to the editor to be
    // counted. It must arrive once, not once from the editor and again from the grid.
    got.clear();
    QTest::keyRelease(widget->editor(), Qt::Key_V);
    EXPECT_EQ(got, (std::vector<std::pair<int, bool>>{{'V', false}}));
}

TEST_F(GridWidgetTest, NavigationKeysMoveAndTabStaysInTheGrid) {
    QTest::keyClick(widget.get(), Qt::Key_Right);
    // From (2, 1), Shift with Down stretches the selection to row 2, which becomes the current
    // row. Tab then goes on from (2, 2) and shrinks the selection to one cell.
    QTest::keyClick(widget.get(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(grid.selection(), (GridRect{2, 1, 2, 2}));
    QTest::keyClick(widget.get(), Qt::Key_Tab);
    EXPECT_EQ(grid.selection(), (GridRect{3, 2, 3, 2}));
    QTest::keyClick(widget.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(grid.selection(), (GridRect{2, 2, 2, 2}));

    // In the editor Left first moves the caret; at the start it moves the grid.
    QTest::keyClick(widget.get(), 'a');
    QTest::keyClick(widget->editor(), 'b');
    QTest::keyClick(widget->editor(), Qt::Key_Left);
    EXPECT_EQ(grid.col(), 2);
    EXPECT_EQ(widget->editor()->cursorPosition(), 1);
    QTest::keyClick(widget->editor(), Qt::Key_Left);
    // The caret stood at 2 behind "ab"; two presses bring it to 0 and the third, having nowhere to
    // go in the text, closes the editor and moves to column 1. The typed text stays in the cell.
    QTest::keyClick(widget->editor(), Qt::Key_Left);
    EXPECT_EQ(grid.col(), 1);
    EXPECT_FALSE(grid.editorOpen());
    EXPECT_EQ(grid.cell(2, 2), T("ab"));
}

TEST_F(GridWidgetTest, LeftPressMovesThenOpensAndMouseDownComesLast) {
    std::vector<std::string> events;
    grid.onClick = [&] { events.push_back("click"); };
    widget->onMouseDown = [&](Qt::MouseButton, Qt::KeyboardModifiers, QPoint p) {
        events.push_back("down " + std::to_string(p.x()) + "," + std::to_string(p.y()));
    };
    widget->onMouseUp = [&](Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {
        events.push_back("up");
    };
    press(view(), QPoint(100, 50));  // cell (2, 2)
    release(view(), QPoint(100, 50));
    EXPECT_EQ(grid.col(), 2);
    EXPECT_EQ(grid.row(), 2);
    // onClick comes from the move to the new cell, and onMouseDown follows once that is done, so
    // its handler already finds the new current cell.
    EXPECT_EQ(events, (std::vector<std::string>{"click", "down 100,50", "up"}));
    press(view(), QPoint(100, 50));
    EXPECT_TRUE(grid.editorOpen());
    EXPECT_TRUE(widget->editor()->isVisible());
}

TEST_F(GridWidgetTest, ClickOnAHeaderCellIsReported) {
    std::vector<std::string> events;
    grid.onFixedCellClick = [&](std::int32_t c, std::int32_t r) {
        events.push_back("fixed " + std::to_string(c) + "," + std::to_string(r));
    };
    widget->onMouseUp = [&](Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {
        events.push_back("up");
    };
    press(view(), QPoint(130, 10));  // (3, 0)
    release(view(), QPoint(130, 10));
    // Row 3 covers y = 63 to 82 and row 4 starts at 84, so the release at 95 is one row further
    // down. The release is still reported through onMouseUp.
    press(view(), QPoint(10, 70));  // (0, 3), released on another cell: no click
    release(view(), QPoint(10, 95));
    EXPECT_EQ(events, (std::vector<std::string>{"fixed 3,0", "up", "up"}));
    EXPECT_EQ(grid.selection(), (GridRect{1, 1, 1, 1}));
}

TEST_F(GridWidgetTest, DraggingHeaderBordersResizes) {
    int fixedClicks = 0;
    grid.onFixedCellClick = [&](std::int32_t, std::int32_t) { ++fixedClicks; };
    // Column 1 starts at x = 41 and is 40 wide, so its line is at 81. Dragging that line to 121
    // makes the column 121 - 41 = 80 wide; column 2 moves over without changing its own width.
    press(view(), QPoint(81, 10));  // right border of column 1, in the header row
    move(view(), QPoint(101, 12), Qt::LeftButton);
    move(view(), QPoint(121, 12), Qt::LeftButton);
    release(view(), QPoint(121, 12));
    EXPECT_EQ(grid.colWidth(1), 80);
    EXPECT_EQ(grid.colWidth(2), 40);

    press(view(), QPoint(5, 41));  // bottom border of row 1, in the header column
    move(view(), QPoint(5, 30), Qt::LeftButton);
    release(view(), QPoint(5, 30));
    // Row 1 starts at y = 21, and its border was let go at 30, which leaves 9 pixels. Dragging can
    // thus make a row smaller as well as larger.
    EXPECT_EQ(grid.rowHeight(1), 9);
    EXPECT_EQ(fixedClicks, 0);

    // The same border in a data row is no border to drag.
    press(view(), QPoint(163, 50));
    move(view(), QPoint(200, 50), Qt::LeftButton);
    release(view(), QPoint(200, 50));
    // With column 1 now ending before x = 121, column 2 runs from 122 to 161 and its line is at
    // 162, one pixel from the press at 163. Being that near has no effect outside the header.
    EXPECT_EQ(grid.colWidth(2), 40);
}

TEST_F(GridWidgetTest, DoubleClickIsReported) {
    int dbl = 0;
    std::vector<QPoint> downs;
    widget->onDblClick = [&] { ++dbl; };
    widget->onMouseDown = [&](Qt::MouseButton, Qt::KeyboardModifiers, QPoint p) {
        downs.push_back(p);
    };
    // Qt sends this event in place of the second press, so the widget has to report it as a
    // mouse-down as well, or that press would be missed.
    mouse(view(), QEvent::MouseButtonDblClick, QPoint(60, 30), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(dbl, 1);
    EXPECT_EQ(downs, (std::vector<QPoint>{QPoint(60, 30)}));
}

TEST_F(GridWidgetTest, MouseToCellAndCellRectAgree) {
    int c = 0;
    int r = 0;
    // (82, 63) is the very first pixel of cell (2, 3). The other point lies beyond the 205 x 105
    // pixels of the grid and gives -1 for both coordinates.
    widget->mouseToCell(QPoint(82, 63), c, r);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(r, 3);
    widget->mouseToCell(QPoint(390, 290), c, r);
    EXPECT_EQ(c, -1);
    EXPECT_EQ(r, -1);
    grid.setColCount(30);
    grid.setLeftCol(20);
    EXPECT_TRUE(widget->cellRect(5, 1).isEmpty());  // scrolled out
    // The fixed column stays at the left when the grid scrolls, so the first scrolled column
    // begins right after it at x = 41 and not at 41 * 20.
    EXPECT_EQ(widget->cellRect(20, 1), QRect(41, 21, 40, 20));
    EXPECT_GT(widget->textWidth(T("WWWW")), widget->textWidth(T("W")));
}

}  // namespace
}  // namespace quernel

// The application object must outlive every widget and go before Qt's own globals.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Also when ctest lists the tests, which it does without the test's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen while this object is built, so the environment variable must
    // be set before. Google Test has by then taken its own options out of argv.
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
