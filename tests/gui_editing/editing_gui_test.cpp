// The main window's grid editing driven through the real widgets: keys, mouse and popup menu on
// Qt's offscreen platform. The rules themselves are tested on the core (the editing session and
// the grid operations); these tests show that the handlers reach them, in the right order, with
// the right log lines, and what the window itself shows.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/input_list_form.h"
#include "app/main_form.h"
#include "app/program.h"
#include "app/text_tikan_form.h"
#include "common/qt/qt_text.h"
#include "grid/candidates.h"
#include "grid/snapshot.h"
#include "tests/common/main_form_controls.h"
#include "tests/common/qt_environment.h"
#include "tests/common/test_folder.h"

namespace quernel {

inline void PrintTo(const GridRect& r, std::ostream* os) {
    *os << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}

namespace {

namespace fs = std::filesystem;
using testing::MainFormControls;

QuernelApplication* app = nullptr;

[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing::QtEnvironment<QuernelApplication>(app));

// A clipboard that is busy for its first `busyAttempts` attempts.
class FakeClipboard : public ClipboardPort {
  public:
    int busyAttempts = 0;
    int attempts = 0;
    Text text;
    bool tryPutText(const Text& t) override {
        if (++attempts <= busyAttempts) return false;
        text = t;
        return true;
    }
    Text getText() override { return text; }
};

// The three windows as the program makes them, the main one shown and active, the grid focused.
template <class Form = TveskQRNForm>
class EditingT : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = testing::freshTestFolder("quernel_editing_");
        form_ = std::make_unique<Form>((dir_ / "quernel.ini").string());
        replace_ = std::make_unique<TnTextTikanForm>();
        popup_ = std::make_unique<TInputListForm>();
        form_->setAuxiliaryForms(replace_.get(), popup_.get());
        form_->setMessageBox([this](const QString& text) { messages.push_back(text); });
        form_->setClipboardWait([this](int ms) { waits.push_back(ms); });
        controls_ = std::make_unique<MainFormControls>(*form_);
        form_->move(100, 150);
        form_->show();
        form_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
        ui().StringGrid1->setFocus();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        controls_.reset();
        popup_.reset();
        replace_.reset();
        form_.reset();
        testing::removeTestFolder(dir_);
    }

    Form& form() { return *form_; }
    const MainFormControls& ui() const { return *controls_; }
    GridSession& session() { return form_->table().session(); }
    StringGrid& grid() { return form_->table().grid(); }
    QWidget* view() { return ui().StringGrid1->viewport(); }
    QString log() const { return ui().Memo1->toPlainText(); }
    // A control of the replace dialog, by its name.
    template <class T>
    T* replaceControl(const char* name) {
        return testing::control<T>(*replace_, name);
    }

    // The focused widget: the grid, or its editor once typing has opened it.
    static QWidget* focused() { return QApplication::focusWidget(); }
    static void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(focused(), k, mods);
    }
    // Characters typed one by one, as a keyboard or an input method delivers them.
    static void type(const QString& text) {
        for (QChar ch : text) {
            const int k = ch.unicode() < 0x80 ? QChar(ch).toUpper().unicode() : 0;
            QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(focused(), &press);
            QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(focused(), &release);
        }
    }

    // Fills a cols x rows grid: texts[r][c] and objects[r][c] where given.
    void setTable(const std::vector<std::vector<const char*>>& texts,
                  const std::vector<std::vector<std::int64_t>>& objects = {}) {
        StringGrid& g = grid();
        g.setRowCount(static_cast<std::int32_t>(texts.size()));
        g.setColCount(static_cast<std::int32_t>(texts.at(0).size()));
        for (std::size_t r = 0; r < texts.size(); ++r) {
            for (std::size_t c = 0; c < texts[r].size(); ++c) {
                const auto col = static_cast<std::int32_t>(c);
                const auto row = static_cast<std::int32_t>(r);
                g.setCell(col, row, T(texts[r][c]));
                const bool hasObject = r < objects.size() && c < objects[r].size();
                g.setObject(col, row, hasObject ? objects[r][c] : 0);
            }
        }
    }

    std::vector<QString> messages;
    std::vector<int> waits;
    std::unique_ptr<Form> form_;
    std::unique_ptr<TnTextTikanForm> replace_;
    std::unique_ptr<TInputListForm> popup_;
    std::unique_ptr<MainFormControls> controls_;

  private:
    fs::path dir_;
};

using Editing = EditingT<>;

void sendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Runs `during` once the modal window that opens next is running. A window that `during` left
// open fails the test and is cancelled after 5 s, so that the test does not hang.
void whileModal(QDialog* dialog, std::function<void()> during) {
    QTimer::singleShot(0, dialog, std::move(during));
    QTimer::singleShot(5000, dialog, [dialog] {
        if (!dialog->isVisible()) return;
        ADD_FAILURE() << "the modal window stayed open";
        dialog->reject();
    });
}

QStringList items(const QListWidget* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->item(i)->text();
    return out;
}

// ---- typing, Esc, Enter, capitals ----------------------------------------------------------

// Japanese typed over a cell, as an input method delivers it: the reading and its conversion are
// composed in the cell's editor, then committed once, and the history records the cell's old
// text as for any typing.
TEST_F(Editing, JapaneseTypedOverACellIsComposedInTheCell) {
    grid().setCell(1, 1, u"old");
    const auto composing = [](QWidget* to, const QString& text, bool commit) {
        QInputMethodEvent e(commit ? QString() : text, {});
        if (commit) e.setCommitString(text);
        QApplication::sendEvent(to, &e);
    };
    composing(ui().StringGrid1, QStringLiteral("ぶ"), false);
    ASSERT_TRUE(grid().editorOpen());
    CellEditor* editor = ui().StringGrid1->editor();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->textCursor().block().layout()->preeditAreaText(), QStringLiteral("ぶ"));
    composing(ui().StringGrid1, QStringLiteral("ぶらけっと"), false);
    composing(ui().StringGrid1, QStringLiteral("ブラケット"), false);
    EXPECT_EQ(grid().cell(1, 1), u"");
    composing(ui().StringGrid1, QStringLiteral("ブラケット"), true);
    EXPECT_EQ(grid().cell(1, 1), u"ブラケット");
    EXPECT_EQ(focused(), editor);
    key(Qt::Key_Return);
    EXPECT_EQ(grid().cell(1, 1), u"ブラケット");
    ASSERT_EQ(session().undoCells().Count(), 1);
    ui().SpeedButton1->click();
    EXPECT_EQ(grid().cell(1, 1), u"old");
}

TEST_F(Editing, TypedCharacterReachesTheCellAndTheHistory) {
    grid().setCell(1, 1, u"old");
    type(QStringLiteral("x"));
    EXPECT_TRUE(grid().editorOpen());
    EXPECT_EQ(ui().StringGrid1->editor(), focused());
    type(QStringLiteral("y"));
    EXPECT_EQ(grid().cell(1, 1), u"xy");
    // One opening of the editor, recorded with the text it loaded.
    EXPECT_EQ(session().undoCells().Count(), 1);
    EXPECT_EQ(session().edtCol(), 1);
    EXPECT_EQ(session().edtRow(), 1);
    EXPECT_EQ(session().editSelection(), (GridRect{1, 1, 1, 1}));
}

TEST_F(Editing, SpeedButtonUndoesTypedCellsNewestFirst) {
    grid().setCell(1, 1, u"a0");
    grid().setCell(2, 1, u"b0");
    type(QStringLiteral("A"));
    key(Qt::Key_Return);  // closes the editor (no Enter option: nothing moves)
    key(Qt::Key_Right);
    type(QStringLiteral("B"));
    key(Qt::Key_Return);
    key(Qt::Key_Down);
    ASSERT_EQ(grid().cell(1, 1), u"A");
    ASSERT_EQ(grid().cell(2, 1), u"B");

    ui().SpeedButton1->click();
    EXPECT_EQ(grid().cell(2, 1), u"b0");
    EXPECT_EQ(grid().col(), 2);
    EXPECT_EQ(grid().row(), 1);
    ui().SpeedButton1->click();
    EXPECT_EQ(grid().cell(1, 1), u"a0");
    EXPECT_EQ(grid().col(), 1);
    ui().SpeedButton1->click();  // nothing left: nothing happens
    EXPECT_EQ(grid().cell(1, 1), u"a0");
    // Each press says what it took back, so that it is not taken for Ctrl+Z's undo.
    EXPECT_EQ(log(), QStringLiteral("[UNDO] Row= 1, Col= 2 : 編集を始める前の「b0」に戻しました。\n"
                                    "[UNDO] Row= 1, Col= 1 : 編集を始める前の「a0」に戻しました。\n"
                                    "[UNDO] 戻せるセル内編集はありません。"));
    EXPECT_FALSE(ui().SpeedButton1->toolTip().isEmpty());
}

TEST_F(Editing, EscBeforeAnyEditorLogsTheFailedUndo) {
    key(Qt::Key_Escape);
    EXPECT_EQ(log(), QStringLiteral("[ESC]\nUNDO 失敗"));
    EXPECT_FALSE(grid().editorOpen());
}

TEST_F(Editing, EscInTheEditorUndoesItsLastChange) {
    grid().setCell(1, 1, u"was");
    type(QStringLiteral("ab"));
    key(Qt::Key_Escape);
    EXPECT_EQ(log(), QStringLiteral("[ESC]"));
    EXPECT_EQ(grid().cell(1, 1), u"was");
    EXPECT_EQ(ui().StringGrid1->editor()->text(), QStringLiteral("was"));
}

class CountingForm : public TveskQRNForm {
  public:
    using TveskQRNForm::TveskQRNForm;
    int updates = 0;
    void Button2Click() override { ++updates; }
};

using CtrlEnter = EditingT<CountingForm>;

TEST_F(CtrlEnter, RunsTheUpdateOnlyWhileTheButtonIsEnabled) {
    key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(form().updates, 0);
    EXPECT_EQ(log(), QStringLiteral("[Ctrl]+[Enter]"));
    EXPECT_FALSE(grid().editorOpen());  // consumed: the editor is not toggled

    ui().Button2->setEnabled(true);
    key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(form().updates, 1);
    EXPECT_EQ(log(), QStringLiteral("[Ctrl]+[Enter]\n[Ctrl]+[Enter]"));
}

TEST_F(Editing, CtrlAndShiftAreReadFromTheInjectedKeyboardState) {
    // The key event says nothing of Shift; the keyboard's state does.
    form().setKeyboardState([] { return Qt::KeyboardModifiers(Qt::ShiftModifier); });
    ui().CheckBox2->setChecked(true);
    grid().setCol(2);
    key(Qt::Key_Return);
    EXPECT_EQ(log(), QStringLiteral("[Shift]+[Enter]"));
    EXPECT_EQ(grid().col(), 1);
}

TEST_F(Editing, CapitalsOptionTurnsTypedSmallLettersIntoCapitals) {
    ui().CheckBox4->setChecked(true);
    type(QStringLiteral("ab1ａ"));  // the first opens the editor, the rest go into it
    EXPECT_EQ(grid().cell(1, 1), u"AB1ａ");
    ui().CheckBox4->setChecked(false);
    type(QStringLiteral("c"));
    EXPECT_EQ(grid().cell(1, 1), u"AB1ａc");
}

// ---- status bar and the grey columns -------------------------------------------------------

TEST_F(Editing, StatusPanelsShowTheCurrentCellsIdAndNote) {
    // Column 1 has a drawing text, column 2 none.
    setTable({{"", "1", "2"}, {"1", "a", ""}, {"2", "", "b"}}, {{0, 0, 0}, {0, 31, 0}});
    grid().setCol(2);
    EXPECT_EQ(ui().StatusPanels[0]->text(), QString());
    EXPECT_EQ(ui().StatusPanels[1]->text(), QStringLiteral("新規作成不可"));
    grid().setCol(1);
    EXPECT_EQ(ui().StatusPanels[0]->text(), QStringLiteral(" ID = 0000001F"));
    EXPECT_EQ(ui().StatusPanels[1]->text(), QString());
}

TEST_F(Editing, ColumnWithoutDrawingTextsIsDrawnGrey) {
    setTable({{"", "1", "2"}, {"1", "a", "WW"}, {"2", "b", ""}}, {{0, 0, 0}, {0, 7, 0}});
    grid().setCol(1);
    grid().setRow(2);
    QImage image(view()->size(), QImage::Format_ARGB32);
    view()->render(&image);
    const QColor grey = QApplication::palette().color(QPalette::Button);
    const QColor base = ui().StringGrid1->palette().color(QPalette::Base);
    ASSERT_NE(grey, base);

    // Cell (2, 2), empty: the text area widened by 4 left (onto the line before the cell) and
    // by 1 right and down; 2 pixels above it and the cell's own last column and row stay.
    const QRect cell = ui().StringGrid1->cellRect(2, 2);
    EXPECT_EQ(image.pixelColor(cell.left() - 1, cell.center().y()), grey);
    EXPECT_EQ(image.pixelColor(cell.left(), cell.center().y()), grey);
    EXPECT_EQ(image.pixelColor(cell.right() - 2, cell.center().y()), grey);
    EXPECT_EQ(image.pixelColor(cell.right() - 1, cell.center().y()), base);
    EXPECT_EQ(image.pixelColor(cell.center().x(), cell.top() + 2), grey);
    EXPECT_EQ(image.pixelColor(cell.center().x(), cell.top() + 1), base);
    EXPECT_EQ(image.pixelColor(cell.center().x(), cell.bottom() - 1), grey);
    EXPECT_EQ(image.pixelColor(cell.center().x(), cell.bottom()), base);
    // Its text is drawn over the grey.
    const QRect withText = ui().StringGrid1->cellRect(2, 1).adjusted(3, 2, -3, -2);
    bool inked = false;
    for (int x = withText.left(); x <= withText.right(); ++x) {
        for (int y = withText.top(); y <= withText.bottom(); ++y)
            inked = inked || image.pixelColor(x, y) != grey;
    }
    EXPECT_TRUE(inked);
    // A column with a drawing text and the header keep the grid's own look.
    const QRect plain = ui().StringGrid1->cellRect(1, 1);
    EXPECT_EQ(image.pixelColor(plain.center().x(), plain.bottom() - 1), base);
    const QRect header = ui().StringGrid1->cellRect(2, 0);
    EXPECT_EQ(image.pixelColor(header.left() + 1, header.bottom() - 1), GridWidget::FixedColor);
}

TEST_F(Editing, AmpersandIsAMnemonicInGreyColumns) {
    // "a&&b" shows as "a&b", exactly as that text drawn with the mnemonic rule does.
    setTable({{"", "1", "2"}, {"1", "", "a&&b"}, {"2", "", "a&b"}});
    QImage image(view()->size(), QImage::Format_ARGB32);
    view()->render(&image);
    const QRect area = ui().StringGrid1->cellRect(2, 1).adjusted(3, 2, -3, -2);

    QImage expected(view()->size(), QImage::Format_ARGB32);
    view()->render(&expected);
    {
        QPainter p(&expected);
        p.setFont(view()->font());
        p.fillRect(area, QApplication::palette().color(QPalette::Button));
        p.setPen(ui().StringGrid1->palette().color(QPalette::Text));
        p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QStringLiteral("a&b"));
    }
    EXPECT_EQ(image.copy(area), expected.copy(area));
}

// ---- header clicks, drag, spinners ---------------------------------------------------------

TEST_F(Editing, HeaderClickSelectsAColumn) {
    QTest::mouseClick(view(), Qt::LeftButton, {}, ui().StringGrid1->cellRect(3, 0).center());
    EXPECT_EQ(grid().selection(), (GridRect{3, 1, 3, 4}));
    EXPECT_EQ(grid().col(), 3);
    EXPECT_EQ(grid().row(), 4);
    QTest::mouseClick(view(), Qt::LeftButton, {}, ui().StringGrid1->cellRect(0, 2).center());
    EXPECT_EQ(grid().selection(), (GridRect{1, 2, 4, 2}));
    QTest::mouseClick(view(), Qt::LeftButton, {}, ui().StringGrid1->cellRect(0, 0).center());
    EXPECT_EQ(grid().selection(), (GridRect{1, 1, 4, 4}));
}

TEST_F(Editing, DragSelectsARectangleStoppingAtTheHeader) {
    GridWidget* w = ui().StringGrid1;
    sendMouse(view(), QEvent::MouseButtonPress, w->cellRect(3, 3).center(), Qt::LeftButton,
              Qt::LeftButton);
    EXPECT_EQ(session().startCol(), 3);
    EXPECT_EQ(session().startRow(), 3);
    sendMouse(view(), QEvent::MouseMove, w->cellRect(4, 4).center(), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(grid().selection(), (GridRect{3, 3, 4, 4}));
    // Into the header column: the far corner stays in the first non-fixed column.
    sendMouse(view(), QEvent::MouseMove, w->cellRect(0, 1).center(), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(grid().selection(), (GridRect{1, 1, 3, 3}));
    EXPECT_EQ(grid().col(), 1);  // the current cell at the far corner
    EXPECT_EQ(grid().row(), 1);
    EXPECT_EQ(session().moveCol(), 0);
    EXPECT_EQ(session().moveRow(), 1);
    sendMouse(view(), QEvent::MouseButtonRelease, w->cellRect(0, 1).center(), Qt::LeftButton,
              Qt::NoButton);
    EXPECT_EQ(session().startCol(), -1);
    EXPECT_EQ(session().startRow(), -1);
    // Moving without a drag changes nothing.
    sendMouse(view(), QEvent::MouseMove, w->cellRect(4, 4).center(), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(grid().selection(), (GridRect{1, 1, 3, 3}));

    // A press on a header cell starts no drag.
    sendMouse(view(), QEvent::MouseButtonPress, w->cellRect(2, 0).center(), Qt::LeftButton,
              Qt::LeftButton);
    EXPECT_EQ(session().startCol(), -1);
}

TEST_F(Editing, SpinnersSetTheFixedCounts) {
    ui().UpDown1->upButton()->click();  // rows: position 1
    EXPECT_EQ(grid().fixedRows(), 2);
    ui().UpDown2->upButton()->click();
    ui().UpDown2->upButton()->click();  // columns: position 2
    EXPECT_EQ(grid().fixedCols(), 3);
    EXPECT_EQ(grid().col(), 3);  // the first non-fixed cell is current
    EXPECT_EQ(grid().row(), 2);

    // Position 2 on a grid of 3 rows leaves the fixed row count as it is.
    grid().setRowCount(3);
    ui().UpDown1->upButton()->click();
    EXPECT_EQ(ui().UpDown1->position(), 2);
    EXPECT_EQ(grid().fixedRows(), 2);
    ui().UpDown1->downButton()->click();
    ui().UpDown1->downButton()->click();
    EXPECT_EQ(grid().fixedRows(), 1);
}

// ---- clipboard, Delete, undo ---------------------------------------------------------------

TEST_F(Editing, CtrlCPutsTheTextOnTheClipboardAndReplacesTheLog) {
    setTable({{"", "1", "2"}, {"1", "a", "b"}, {"2", "c", ""}, {"3", "e", "f"}, {"4", "g", "h"}});
    form().uiPort().log(u"earlier");
    grid().setSelection(GridRect{1, 1, 2, 4});
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("a\tb\r\nc\t\r\ne\tf\r\ng\th\r\n"));
    EXPECT_EQ(log(), QStringLiteral("a\tb\nc\t\ne\tf\ng\th\n[Ctrl]+[C]"));
    // Shown from its first line, the caret at the start.
    EXPECT_GT(ui().Memo1->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(ui().Memo1->verticalScrollBar()->value(), 0);
    EXPECT_EQ(ui().Memo1->textCursor().position(), 0);
    EXPECT_FALSE(ui().Memo1->hasFocus());
    EXPECT_TRUE(messages.empty());
}

TEST_F(Editing, CopyOfOneEmptyCellLeavesAnEmptyFirstLine) {
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("\r\n"));
    EXPECT_EQ(log(), QStringLiteral("\n[Ctrl]+[C]"));
    form().uiPort().log(u"next");  // later lines go below as usual
    EXPECT_EQ(log(), QStringLiteral("\n[Ctrl]+[C]\nnext"));
}

TEST_F(Editing, CtrlCNeedsCtrlAtTheRelease) {
    grid().setCell(1, 1, u"x");
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyPress(focused(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyRelease(focused(), Qt::Key_Control);
    QTest::keyRelease(focused(), Qt::Key_C);  // Ctrl already let go
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);  // Shift may be held too
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("x\r\n"));
}

TEST_F(Editing, CtrlVPastesTiledDownTheSelection) {
    grid().setRowCount(8);
    QGuiApplication::clipboard()->setText(QStringLiteral("x\ty\r\n"));
    grid().setSelection(GridRect{2, 5, 2, 7});
    key(Qt::Key_V, Qt::ControlModifier);
    for (std::int32_t r = 5; r <= 7; ++r) {
        EXPECT_EQ(grid().cell(2, r), u"x") << r;
        EXPECT_EQ(grid().cell(3, r), u"y") << r;
    }
    EXPECT_EQ(grid().cell(2, 4), u"");
    EXPECT_EQ(log(), QStringLiteral("[Ctrl]+[V]"));
    EXPECT_EQ(session().selectionSnapshot(), (GridRect{2, 5, 2, 7}));
}

TEST_F(Editing, DeleteClearsAndCtrlZRestores) {
    setTable({{"", "1", "2"}, {"1", "a", "b"}, {"2", "c", "d"}, {"3", "e", "f"}},
             {{0, 0, 0}, {0, 11, 12}, {0, 21, 22}, {0, 31, 32}});
    grid().setSelection(GridRect{1, 1, 2, 2});
    key(Qt::Key_Delete);
    EXPECT_EQ(grid().cell(1, 1), u"");
    EXPECT_EQ(grid().cell(2, 2), u"");
    EXPECT_EQ(grid().object(2, 2), 22);  // the next update deletes the drawing text
    EXPECT_EQ(grid().cell(1, 3), u"e");
    EXPECT_FALSE(ui().UNDO1->isEnabled());

    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(grid().cell(1, 1), u"a");
    EXPECT_EQ(grid().cell(2, 2), u"d");
    EXPECT_TRUE(ui().UNDO1->isEnabled());
    // One cell selected: the snapshot rectangle's bottom-left one.
    EXPECT_EQ(grid().selection(), (GridRect{1, 2, 1, 2}));
    EXPECT_EQ(log(),
              QStringLiteral("[DELETE]\n[Ctrl]+[Z]\n表全体の UNDO: 最後の一括編集（貼り付け・"
                             "削除・置換・変換など）の前の表に戻しました。"));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(
        log().endsWith(QStringLiteral("[Ctrl]+[Z]\n表全体の UNDO: 戻す変更はありません。")));
}

// The popup's whole-grid undo is usable whenever it would take something back.
TEST_F(Editing, TheUndoEntryIsEnabledWheneverThereIsSomethingToTakeBack) {
    setTable({{"", "1", "2"}, {"1", "a", "b"}, {"2", "c", "d"}});
    copyGrid(grid(), session().snapshotGrid());  // as an acquisition leaves it
    const auto shownEnabled = [this] {
        emit ui().PopupMenu1->aboutToShow();
        return ui().UNDO1->isEnabled();
    };
    EXPECT_FALSE(shownEnabled());
    grid().setSelection(GridRect{1, 1, 1, 1});
    key(Qt::Key_Delete);
    EXPECT_TRUE(shownEnabled());
    ui().UNDO1->trigger();
    EXPECT_EQ(grid().cell(1, 1), u"a");
    EXPECT_FALSE(shownEnabled());
    EXPECT_FALSE(ui().UNDO1->toolTip().isEmpty());
    EXPECT_TRUE(ui().PopupMenu1->toolTipsVisible());
}

TEST_F(Editing, DeleteWhileEditingEmptiesTheCellNotJustOneCharacter) {
    grid().setCell(1, 1, u"abc");
    key(Qt::Key_F2);
    ASSERT_TRUE(grid().editorOpen());
    ui().StringGrid1->editor()->setCursorPosition(1);  // the editor deletes "b" itself
    key(Qt::Key_Delete);
    EXPECT_EQ(grid().cell(1, 1), u"");
    EXPECT_EQ(ui().StringGrid1->editor()->text(), QString());
    // The editor loaded the emptied cell again, which the history records.
    EXPECT_EQ(session().undoCells().Count(), 2);
    EXPECT_EQ(log(), QStringLiteral("[DELETE]"));
}

TEST_F(Editing, CtrlASelectsEveryNonFixedCell) {
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(grid().selection(), (GridRect{1, 1, 4, 4}));
    EXPECT_EQ(grid().col(), 4);
    EXPECT_EQ(grid().row(), 4);
    EXPECT_EQ(log(), QStringLiteral("[Ctrl]+[A]"));
}

TEST_F(Editing, PopupEntriesCopyCutPasteWithoutLogLinesAndUndoSaysWhatItDid) {
    setTable({{"", "1", "2"}, {"1", "a", "b"}, {"2", "c", "d"}});
    grid().setSelection(GridRect{1, 1, 2, 1});
    ui().N2->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a\tb\r\n"));
    EXPECT_EQ(log(), QStringLiteral("a\tb\n"));
    ui().N1->trigger();
    EXPECT_EQ(grid().cell(1, 1), u"");
    EXPECT_EQ(grid().cell(2, 1), u"");
    grid().setSelection(GridRect{1, 2, 1, 2});
    ui().N3->trigger();
    EXPECT_EQ(grid().cell(1, 2), u"a");
    EXPECT_EQ(grid().cell(2, 2), u"b");
    ui().UNDO1->setEnabled(true);
    ui().UNDO1->trigger();
    EXPECT_EQ(grid().cell(1, 2), u"c");
    EXPECT_EQ(grid().cell(1, 1), u"");  // one level: the cut stays
    EXPECT_EQ(log(),
              QStringLiteral("a\tb\n表全体の UNDO: 最後の一括編集（貼り付け・削除・置換・変換"
                             "など）の前の表に戻しました。"));
}

struct BusyCase {
    const char* name;
    int busyAttempts;
    std::vector<int> waits;
    bool failed;
    friend void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.name; }
};

class BusyClipboard : public Editing, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(BusyClipboard, CutRetriesThenReportsAndStillEmptiesTheCells) {
    const BusyCase& c = GetParam();
    FakeClipboard fake;
    fake.busyAttempts = c.busyAttempts;
    form().setClipboard(&fake);
    grid().setCell(1, 1, u"cut me");
    form().uiPort().log(u"before");
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(waits, c.waits);
    EXPECT_EQ(fake.attempts, std::min(c.busyAttempts + 1, 10));
    EXPECT_EQ(grid().cell(1, 1), u"");
    if (c.failed) {
        EXPECT_EQ(messages,
                  std::vector<QString>{QStringLiteral("クリップボードへのコピーに失敗しました．")});
        EXPECT_EQ(fake.text, u"");
        EXPECT_EQ(log(), QStringLiteral("before\n[Ctrl]+[X]"));
    } else {
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(fake.text, u"cut me\r\n");
        EXPECT_EQ(log(), QStringLiteral("cut me\n[Ctrl]+[X]"));
    }
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(grid().cell(1, 1), u"cut me");
    form().setClipboard(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, BusyClipboard,
                         ::testing::Values(BusyCase{"FreeAtOnce", 0, {}, false},
                                           BusyCase{"FreeAtTheThirdAttempt", 2, {250, 250}, false},
                                           BusyCase{"BusyThroughout", 100,
                                                    std::vector<int>(10, 250), true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- find and replace ----------------------------------------------------------------------

TEST_F(Editing, ReplaceDialogRunsModallyAndReplacesTheSelection) {
    setTable({{"", "1", "2"}, {"1", "xxx", "axb"}, {"2", "x", "zz"}});
    grid().setSelection(GridRect{1, 1, 2, 2});
    replaceControl<QLineEdit>("Edit2")->setText(QStringLiteral("kept"));
    QString searchShown;
    QPoint centre;
    whileModal(replace_.get(), [&] {
        searchShown = replaceControl<QLineEdit>("Edit1")->text();
        centre = replace_->frameGeometry().center();
        EXPECT_EQ(replaceControl<QLineEdit>("Edit2")->text(), QStringLiteral("kept"));
        replaceControl<QLineEdit>("Edit1")->setText(QStringLiteral("xx"));
        replaceControl<QLineEdit>("Edit2")->setText(QStringLiteral("y"));
        replaceControl<QPushButton>("Button1")->click();
    });
    const std::uint64_t repaints = grid().repaintCount();
    ui().N21->trigger();
    EXPECT_EQ(grid().repaintCount() - repaints, 1u);  // one repaint for the whole selection
    EXPECT_EQ(searchShown, QStringLiteral("xxx"));    // the selection's top-left cell
    // Centred over the main window, give or take the frame, which is not known before the
    // dialog is first shown.
    EXPECT_LE((centre - form().frameGeometry().center()).manhattanLength(), 4);
    EXPECT_EQ(grid().cell(1, 1), u"yx");
    EXPECT_EQ(grid().cell(2, 1), u"axb");
    EXPECT_EQ(session().selectionSnapshot(), (GridRect{1, 1, 2, 2}));
    EXPECT_EQ(session().snapshotGrid().cell(1, 1), u"xxx");
    // How many cells changed: "xxx" and "x" did, "axb" and "zz" did not.
    EXPECT_EQ(log(), QStringLiteral("[置換] 「xx」 → 「y」: 1 セルを置き換えました。"));

    ui().UNDO1->setEnabled(true);
    ui().UNDO1->trigger();
    EXPECT_EQ(grid().cell(1, 1), u"xxx");
}

TEST_F(Editing, CancelledReplaceChangesNothingAndTakesNoSnapshot) {
    setTable({{"", "1"}, {"1", "abc"}});
    session().snapshotGrid().setCell(1, 1, u"older");
    form().setModalRunner([this](QDialog& d) {
        EXPECT_EQ(&d, replace_.get());
        replaceControl<QLineEdit>("Edit2")->setText(QStringLiteral("z"));
        return static_cast<int>(QDialog::Rejected);
    });
    const std::uint64_t repaints = grid().repaintCount();
    ui().N21->trigger();
    EXPECT_EQ(grid().repaintCount(), repaints);
    EXPECT_EQ(grid().cell(1, 1), u"abc");
    EXPECT_EQ(session().snapshotGrid().cell(1, 1), u"older");
    EXPECT_EQ(session().selectionSnapshot(), (GridRect{0, 0, 0, 0}));
}

struct CaseOptionCase {
    bool ignoreCase;
    const char* cell;
    const char* search;
    const char* expected;
    friend void PrintTo(const CaseOptionCase& c, std::ostream* os) {
        *os << (c.ignoreCase ? "ignore case: " : "exact: ") << c.cell << " / " << c.search;
    }
};

class ReplaceCaseOption : public Editing, public ::testing::WithParamInterface<CaseOptionCase> {};

TEST_P(ReplaceCaseOption, CheckedIgnoresTheCaseOfLatinLetters) {
    const CaseOptionCase& c = GetParam();
    setTable({{"", "1"}, {"1", c.cell}});
    form().setModalRunner([this, &c](QDialog&) {
        replaceControl<QLineEdit>("Edit1")->setText(QString::fromUtf8(c.search));
        replaceControl<QLineEdit>("Edit2")->setText(QStringLiteral("-"));
        replaceControl<QCheckBox>("CheckBox1")->setChecked(c.ignoreCase);
        return static_cast<int>(QDialog::Accepted);
    });
    ui().N21->trigger();
    EXPECT_EQ(grid().cell(1, 1), T(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceCaseOption,
                         ::testing::Values(CaseOptionCase{true, "xABCx", "abc", "x-x"},
                                           CaseOptionCase{false, "xABCx", "abc", "xABCx"},
                                           CaseOptionCase{true, "ＡＢc", "ａｂC", "-"},
                                           CaseOptionCase{false, "ＡＢc", "ＡＢc", "-"},
                                           CaseOptionCase{true, "ｶﾞ", "ガ", "ｶﾞ"}));

// ---- width conversion ----------------------------------------------------------------------

TEST_F(Editing, ConversionEntriesConvertTheSelectionAndUndo) {
    setTable({{"", "1", "2"}, {"1", "ガー", "ABC１２３"}, {"2", "", "x"}}, {{0, 0, 0}, {0, 5, 6}});
    grid().setSelection(GridRect{2, 2, 2, 2});
    session().takeSnapshot();
    grid().setSelection(GridRect{1, 1, 2, 2});
    ui().N16->trigger();
    EXPECT_EQ(grid().cell(1, 1), u"ｶﾞｰ");
    EXPECT_EQ(grid().cell(2, 1), u"ABC１２３");
    EXPECT_EQ(grid().object(1, 1), 5);
    EXPECT_EQ(session().selectionSnapshot(), (GridRect{2, 2, 2, 2}));  // not touched
    ui().N17->trigger();
    EXPECT_EQ(grid().cell(2, 1), u"ABC123");
    EXPECT_EQ(log(), QString());

    // One level: the undo goes back to before the last conversion.
    ui().UNDO1->setEnabled(true);
    ui().UNDO1->trigger();
    EXPECT_EQ(grid().cell(2, 1), u"ABC１２３");
    EXPECT_EQ(grid().cell(1, 1), u"ｶﾞｰ");
}

TEST_F(Editing, ALongConversionLetsTheWindowRunButTheGridTakesNoInput) {
    constexpr std::int32_t kCols = 201;
    constexpr std::int32_t kRows = 251;  // 50,000 data cells
    grid().setColCount(kCols);
    grid().setRowCount(kRows);
    for (std::int32_t r = 1; r < kRows; ++r) {
        for (std::int32_t c = 1; c < kCols; ++c)
            grid().setCell(c, r, u"カタカナ");
    }
    grid().setSelection(GridRect{1, 1, kCols - 1, kRows - 1});
    bool converting = false;
    bool ranDuring = false;
    QTimer::singleShot(0, form_.get(), [&] {
        ranDuring = converting;
        // Typing into the last cell, not yet converted, and Delete: both refused.
        grid().setSelection(GridRect{kCols - 1, kRows - 1, kCols - 1, kRows - 1});
        type(QStringLiteral("x"));
        key(Qt::Key_Delete);
    });
    converting = true;
    ui().N16->trigger();
    converting = false;
    EXPECT_TRUE(ranDuring);
    EXPECT_EQ(grid().cell(kCols - 1, kRows - 1), u"ｶﾀｶﾅ");
    EXPECT_EQ(log(), QString());
    // Afterwards the grid takes input again.
    type(QStringLiteral("x"));
    EXPECT_EQ(grid().cell(kCols - 1, kRows - 1), u"x");
}

// ---- candidates popup ----------------------------------------------------------------------

TEST_F(Editing, CandidatesOfferTheColumnsTextsAndEnterTakesTheFirst) {
    setTable(
        {{"", "1", "2"},
         {"1", "b", "x"},
         {"2", "abc", ""},
         {"3", "ABC", ""},
         {"4", "abc ", ""},
         {"5", " ", ""},
         {"6", "b", ""},
         {"7", "　", ""}},
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 77, 0}});
    const GridRect snapshotBefore = session().selectionSnapshot();
    grid().setCol(1);
    grid().setRow(7);
    QStringList offered;
    whileModal(popup_.get(), [&] {
        offered = items(popup_->ListBox1);
        EXPECT_EQ(popup_->ListBox1->currentRow(), 0);
        QTest::keyClick(popup_->ListBox1, Qt::Key_Return);
    });
    key(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(log(), QStringLiteral("[Ctrl]+[Space]"));
    // Each distinct non-blank text once, untrimmed; the ideographic space is not blank.
    QStringList sorted = offered;
    sorted.sort();
    EXPECT_EQ(sorted,
              (QStringList{QStringLiteral("ABC"), QStringLiteral("abc"), QStringLiteral("abc "),
                           QStringLiteral("b"), QStringLiteral("　")}));
    // Case-insensitive order: the two spellings of abc side by side, then "abc ", then "b".
    const qsizetype pair =
        std::min(offered.indexOf(QStringLiteral("abc")), offered.indexOf(QStringLiteral("ABC")));
    EXPECT_EQ(
        std::max(offered.indexOf(QStringLiteral("abc")), offered.indexOf(QStringLiteral("ABC"))),
        pair + 1);
    EXPECT_EQ(offered.indexOf(QStringLiteral("abc ")), pair + 2);
    EXPECT_EQ(offered.indexOf(QStringLiteral("b")), pair + 3);
    EXPECT_EQ(grid().cell(1, 7), toText(offered.value(0)));
    EXPECT_FALSE(popup_->isVisible());
    // No snapshot, and the cell keeps its drawing text.
    EXPECT_EQ(grid().object(1, 7), 77);
    EXPECT_EQ(session().snapshotGrid().rowCount(), 5);  // never copied into
    EXPECT_EQ(session().selectionSnapshot(), snapshotBefore);
}

TEST_F(Editing, CandidatesLeaveTheCellOnEscOrWhenTheApplicationIsSwitched) {
    setTable({{"", "1"}, {"1", "one"}, {"2", "two"}});
    grid().setRow(2);
    const std::vector<std::function<void()>> ways = {
        [this] { QTest::keyClick(popup_->ListBox1, Qt::Key_Escape); },
        [] { emit app->applicationStateChanged(Qt::ApplicationInactive); },
    };
    for (const auto& cancel : ways) {
        whileModal(popup_.get(), cancel);
        EXPECT_TRUE(form().makeInputList());
        EXPECT_EQ(grid().cell(1, 2), u"two");
        EXPECT_FALSE(popup_->isVisible());
    }
}

TEST_F(Editing, DoubleClickOpensTheCandidatesAndADoubleClickInTheListTakesAnItem) {
    setTable({{"", "1"}, {"1", "one"}, {"2", "two"}, {"3", ""}});
    whileModal(popup_.get(), [this] {
        QListWidget* box = popup_->ListBox1;
        QTest::mouseDClick(box->viewport(), Qt::LeftButton, {},
                           box->visualItemRect(box->item(1)).center());
    });
    // A double click as the system reports it: a click, then the double click.
    const QPoint cell = ui().StringGrid1->cellRect(1, 3).center();
    QTest::mouseClick(view(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(view(), Qt::LeftButton, {}, cell);
    EXPECT_TRUE(log().startsWith(QStringLiteral("[DblClick]")));
    EXPECT_EQ(grid().cell(1, 3), u"two");
}

TEST_F(Editing, ColumnWithoutCandidatesShowsNoPopup) {
    setTable({{"", "1"}, {"1", " "}, {"2", ""}});
    bool shown = false;
    form().setModalRunner([&shown](QDialog&) {
        shown = true;
        return static_cast<int>(QDialog::Accepted);
    });
    key(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_FALSE(shown);
    EXPECT_EQ(log(), QStringLiteral("[Ctrl]+[Space]"));
    EXPECT_EQ(grid().cell(1, 1), u" ");
}

TEST_F(Editing, PopupSitsAboveTheCellWithinTheScreen) {
    setTable({{"", "1", "2"}, {"1", "a", "b"}, {"2", "", ""}, {"3", "", ""}});
    grid().setCol(2);
    grid().setRow(3);
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const QSize outer = popup_->frameGeometry().size();
    QPoint placed;
    form().setModalRunner([&](QDialog& d) {
        placed = d.pos();
        return static_cast<int>(QDialog::Rejected);
    });
    // The grid at (8, 41) in the window; cell (2, 3) starts one column and two rows in.
    const auto cellPoint = [this] { return view()->mapToGlobal(QPoint(8 + 40, 41 + 20 + 20)); };

    form().move(100, screen.height() - form().frameGeometry().height());
    QCoreApplication::processEvents();
    ASSERT_EQ(form().cellScreenPoint(), cellPoint());
    form().makeInputList();
    EXPECT_EQ(placed, QPoint(cellPoint().x() + 40, cellPoint().y() - outer.height() - 20));

    form().move(screen.width() - 150, 0);  // near the top right corner
    QCoreApplication::processEvents();
    form().makeInputList();
    EXPECT_EQ(placed, QPoint(screen.width() - outer.width(), 0));
}

}  // namespace
}  // namespace quernel
