/*
 * Tests the program's windows from the outside: they are built, driven through clicks, events and
 * port calls, and then their captions, geometry, state and saved settings are read back. Most
 * tests use a fixture that gives each one its own folder and settings path, so closing a form and
 * building another on the same path shows what was kept. A subclass of the main form overrides the
 * handlers to record their names, which separates the wiring of controls from the work behind
 * them. Acquisition is tested against a simulated CAD attached to the form. One application object
 * is shared by the whole run, so a test that replaces its error display has to put the old one
 * back.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QRawFont>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/fonts.h"
#include "app/input_list_form.h"
#include "app/main_form.h"
#include "app/program.h"
#include "app/settings.h"
#include "app/text_tikan_form.h"
#include "cadlink/cad_failure.h"
#include "cadsim/drawing.h"
#include "cadsim/sim_cad.h"
#include "common/file.h"
#include "common/qt/qt_text.h"
#include "grid/qt/grid_widget.h"
#include "tests/common/main_form_controls.h"
#include "tests/common/qt_environment.h"
#include "tests/common/test_folder.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace quernel {
namespace {

namespace fs = std::filesystem;
using testing::MainFormControls;

// Null until the test environment is set up, so it may be read in test bodies but not by static
// initialisers.
QuernelApplication* app = nullptr;

// The variable exists only so that its initialiser registers the environment before the tests run.
// GoogleTest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing::QtEnvironment<QuernelApplication>(app));

// A settings file of the test's own, removed afterwards.
class MainForm : public ::testing::Test {
  protected:
    // Only the path is made here, not the file. A test that skips writeSettingsFile therefore
    // opens its form with no settings file at all.
    void SetUp() override {
        dir_ = testing::freshTestFolder("quernel_gui_");
        path_ = (dir_ / "quernel.ini").string();
    }
    // Removes the whole folder, so whatever a closing form wrote goes with it and cannot reach the
    // next test.
    void TearDown() override { fs::remove_all(dir_); }

    // Replaces the previous content. Binary mode keeps "\n" as one byte on Windows too, and the
    // temporary stream is closed at the end of the statement, so a form built on the next line
    // reads the complete file.
    void writeSettingsFile(const std::string& text) {
        std::ofstream(path_, std::ios::binary) << text;
    }
    // The file's lines, whatever ends them (CR LF on Windows, as its own INI files).
    std::string settingsText() const {
        // A file that cannot be opened gives an empty string here, not an error, so a comparison
        // with the expected text is what reports it.
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        std::string text = s.str();
        std::erase(text, '\r');
        return text;
    }

    fs::path dir_;
    std::string path_;
};

// The whole screen, including areas such as a taskbar. Window positions are checked against this,
// while the remembered window size is checked against the smaller availableGeometry().
QSize screenSize() {
    return QGuiApplication::primaryScreen()->geometry().size();
}

// ---- layout ------------------------------------------------------------------------------

TEST_F(MainForm, CaptionClientSizeAndFont) {
    TveskQRNForm form(path_);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Morv23_Quernel  2023.2.10"));
    // size() leaves out the window frame, so these are client measurements; the position tests use
    // frameGeometry() where the frame counts.
    EXPECT_EQ(form.size(), QSize(635, 349));
    // family() returns the family that was asked for, not the one found, so this holds on a
    // machine without Tahoma. What it resolves to is checked in JapaneseTextHasAJapaneseFont.
    EXPECT_EQ(form.font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(form.font().pixelSize(), 11);
    EXPECT_TRUE(form.isWindow());
}

TEST_F(MainForm, EveryControlAtItsPlace) {
    TveskQRNForm form(path_);
    const MainFormControls c(form);
    // Each rectangle is relative to the control's parent, so Edit3's (9, 6) counts from the corner
    // of Panel2. Memo1, ProgressBar1 and StatusBar1 overlap by one pixel each: 259 + 61 = 320
    // against a top of 319, and 319 + 12 = 331 against 330. The status bar ends at 330 + 19 = 349,
    // the form's height.
    const std::vector<std::pair<const char*, std::pair<QWidget*, QRect>>> places = {
        {"Button1", {c.Button1, QRect(5, 3, 65, 32)}},
        {"Button2", {c.Button2, QRect(71, 3, 99, 32)}},
        {"Panel2", {c.Panel2, QRect(171, 3, 131, 32)}},
        {"Edit3", {c.Edit3, QRect(9, 6, 29, 21)}},
        {"UpDown2", {c.UpDown2, QRect(36, 6, 33, 21)}},
        {"Edit2", {c.Edit2, QRect(75, 6, 23, 21)}},
        {"UpDown1", {c.UpDown1, QRect(97, 6, 23, 21)}},
        {"Panel1", {c.Panel1, QRect(303, 3, 278, 32)}},
        {"CheckBox2", {c.CheckBox2, QRect(8, 8, 64, 17)}},
        {"CheckBox3", {c.CheckBox3, QRect(78, 4, 66, 25)}},
        {"CheckBox4", {c.CheckBox4, QRect(142, 8, 58, 17)}},
        {"Edit1", {c.Edit1, QRect(230, 4, 44, 24)}},
        {"SpeedButton1", {c.SpeedButton1, QRect(587, 3, 38, 32)}},
        {"StringGrid1", {c.StringGrid1, QRect(8, 41, 619, 215)}},
        {"Memo1", {c.Memo1, QRect(0, 259, 635, 61)}},
        {"ProgressBar1", {c.ProgressBar1, QRect(0, 319, 635, 12)}},
        {"StatusBar1", {c.StatusBar1, QRect(0, 330, 635, 19)}},
    };
    for (const auto& [name, place] : places) {
        EXPECT_EQ(place.first->geometry(), place.second) << name;
    }
    // Only the label's position is fixed here; its size is left unchecked.
    EXPECT_EQ(c.Label1->pos(), QPoint(200, 9));
    // The spinners and the options sit in their panels.
    for (QWidget* w : {static_cast<QWidget*>(c.Edit3), static_cast<QWidget*>(c.UpDown2),
                       static_cast<QWidget*>(c.Edit2), static_cast<QWidget*>(c.UpDown1)})
        EXPECT_EQ(w->parentWidget(), c.Panel2);
    // The casts give the braced list a single element type. With mixed pointer types the loop
    // would not compile.
    for (QWidget* w : {static_cast<QWidget*>(c.CheckBox2), static_cast<QWidget*>(c.CheckBox3),
                       static_cast<QWidget*>(c.CheckBox4), static_cast<QWidget*>(c.Label1),
                       static_cast<QWidget*>(c.Edit1)})
        EXPECT_EQ(w->parentWidget(), c.Panel1);
    EXPECT_EQ(c.Panel1->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(c.Panel2->frameShadow(), QFrame::Sunken);
}

// With no settings file present these are the built-in defaults, taken before the form is shown or
// any table is acquired.
TEST_F(MainForm, CaptionsAndStatesAtStart) {
    TveskQRNForm form(path_);
    const MainFormControls c(form);
    EXPECT_EQ(c.Button1->text(), QStringLiteral("取得"));
    EXPECT_TRUE(c.Button1->isEnabled());
    EXPECT_EQ(c.Button2->text(), QStringLiteral("更新 (Ctrl+Enter) "));
    EXPECT_FALSE(c.Button2->isEnabled());
    EXPECT_EQ(c.CheckBox2->text(), QStringLiteral("Enter:[→]"));
    EXPECT_EQ(c.CheckBox3->text(), QStringLiteral("Enter:[↓]"));
    EXPECT_EQ(c.CheckBox4->text(), QStringLiteral("a -> A"));
    EXPECT_EQ(c.Label1->text(), QStringLiteral("許容"));
    EXPECT_EQ(c.SpeedButton1->text(), QStringLiteral("UNDO"));
    // Without a focus policy a click on the button leaves the keyboard focus where it was, for
    // instance in a cell being edited.
    EXPECT_EQ(c.SpeedButton1->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(c.SpeedButton1->autoRaise());

    EXPECT_EQ(c.Edit1->text(), QStringLiteral("0.1"));
    // alignment() also carries the vertical bits, so they are masked off before comparing.
    EXPECT_EQ(c.Edit1->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(c.Edit1->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(c.Edit1->font().pixelSize(), 13);
    // With this attribute off the field gets no input method composition, so characters arrive as
    // typed.
    EXPECT_FALSE(c.Edit1->testAttribute(Qt::WA_InputMethodEnabled));

    // The two spinner fields are skipped by the Tab key, and their texts agree with the spinner
    // positions checked below.
    for (QLineEdit* e : {c.Edit2, c.Edit3}) {
        EXPECT_EQ(e->text(), QStringLiteral("0"));
        EXPECT_EQ(e->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        EXPECT_FALSE(e->focusPolicy() & Qt::TabFocus);
        EXPECT_FALSE(e->testAttribute(Qt::WA_InputMethodEnabled));
    }
    for (UpDown* u : {c.UpDown1, c.UpDown2}) {
        EXPECT_EQ(u->minimum(), 0);
        EXPECT_EQ(u->maximum(), 2);
        EXPECT_EQ(u->position(), 0);
    }
    // The numbering crosses over: UpDown1 drives Edit2 and UpDown2 drives Edit3. UpDown2 has the
    // sideways arrow and concerns columns, UpDown1 the upright one and concerns rows, as their
    // tooltips confirm.
    EXPECT_EQ(c.UpDown1->associate(), c.Edit2);
    EXPECT_EQ(c.UpDown2->associate(), c.Edit3);
    EXPECT_EQ(c.UpDown2->upButton()->arrowType(), Qt::RightArrow);
    EXPECT_EQ(c.UpDown1->upButton()->arrowType(), Qt::UpArrow);

    EXPECT_TRUE(c.Memo1->isReadOnly());
    EXPECT_TRUE(c.Memo1->toPlainText().isEmpty());
    EXPECT_EQ(c.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(c.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(c.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(c.Memo1->focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(c.Memo1->testAttribute(Qt::WA_InputMethodEnabled));

    EXPECT_EQ(c.ProgressBar1->value(), 0);
    EXPECT_EQ(c.StringGrid1->frameShape(), QFrame::NoFrame);
    // The counts include the fixed row and column, so the empty 5 by 5 grid has 4 by 4 ordinary
    // cells.
    EXPECT_EQ(form.table().session().grid().colCount(), 5);
    EXPECT_EQ(form.table().session().grid().rowCount(), 5);
    EXPECT_EQ(form.table().session().grid().fixedCols(), 1);
    EXPECT_EQ(form.table().session().grid().fixedRows(), 1);
    EXPECT_FALSE(form.table().session().snapshotGrid().rowCount() == 0);

    const GridSession& session = form.table().session();
    // -1 is no cell's index, so these two start out pointing at no cell. The values in the loop
    // below start at 0, which is a real index.
    EXPECT_EQ(session.startCol(), -1);
    EXPECT_EQ(session.startRow(), -1);
    for (std::int32_t v :
         {session.moveCol(), session.moveRow(), session.clickCol(), session.edtCol(),
          session.edtRow(), session.edtColOld(), session.edtRowOld()})
        EXPECT_EQ(v, 0);
    EXPECT_EQ(session.undoCells().Count(), 0);
}

TEST_F(MainForm, StatusBarPanels) {
    TveskQRNForm form(path_);
    const MainFormControls c(form);
    const Qt::Alignment alignments[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignHCenter};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // An ASSERT, because the next line dereferences the pointer and a missing panel must end
        // the test instead of crashing it.
        ASSERT_NE(c.StatusPanels[i], nullptr);
        EXPECT_EQ(c.StatusPanels[i]->alignment() & Qt::AlignHorizontal_Mask, alignments[i]);
    }
    EXPECT_TRUE(c.StatusPanels[0]->text().isEmpty());
    EXPECT_TRUE(c.StatusPanels[1]->text().isEmpty());
    EXPECT_EQ(c.StatusPanels[2]->text(), QStringLiteral("入力候補表示 = [Ctrl+Space] / DblClick"));
    // The designed width of 635 does not promise the panels their full widths, so the form is
    // widened by 200 first. The events have to run before the new geometry can be read.
    form.show();
    form.resize(835, 349);
    QCoreApplication::processEvents();
    // Where the bar has room, the designed widths.
    const int widths[3] = {120, 120, 250};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(c.StatusPanels[i]->width(), widths[i]) << i;
    EXPECT_LT(c.StatusPanels[0]->x(), c.StatusPanels[1]->x());
    EXPECT_LT(c.StatusPanels[1]->x(), c.StatusPanels[2]->x());
}

// The panels never run together ("DblClick未更新 400 件") nor lie under one another, and each
// shows its widest text whole, at the designed size and at the smallest.
TEST_F(MainForm, StatusBarPanelsStayApartAndWholeAtTheSmallestSize) {
    // The texts are set after the form is shown, so the panels must also adapt to a text that
    // changes later. The second size in the loop is below the minimum, which makes the form stop
    // at its smallest size.
    TveskQRNForm form(path_);
    const MainFormControls c(form);
    QLabel* pending = testing::control<QLabel>(form, "PendingPanel");
    form.show();
    c.StatusPanels[0]->setText(QStringLiteral(" ID = 10000002A"));
    c.StatusPanels[1]->setText(QStringLiteral("新規作成不可"));
    pending->setText(QStringLiteral("未更新 400 件"));
    for (const QSize size : {QSize(635, 349), QSize(100, 60)}) {
        form.resize(size);
        QCoreApplication::processEvents();
        SCOPED_TRACE(form.width());
        // Listed from left to right, since the loop compares each item with the one after it.
        std::vector<QWidget*> items{c.StatusPanels[0], c.StatusPanels[1], c.StatusPanels[2],
                                    pending, c.CheckBox5};
        for (std::size_t i = 0; i < items.size(); ++i) {
            const QRect r = items[i]->geometry();
            EXPECT_TRUE(c.StatusBar1->rect().contains(r)) << i;
            if (i + 1 < items.size()) {
                // QRect::right() is left + width - 1. A panel at 0 with width 120 has right 119,
                // so a neighbour starting at 120 passes and one starting at 119 fails.
                EXPECT_LT(r.right(), items[i + 1]->geometry().left()) << i;
            }
            // CheckBox5 is no label, so the cast gives null and only its place is checked. For
            // labels contentsRect() leaves out the frame, which means the text must fit inside the
            // border.
            if (auto* label = qobject_cast<QLabel*>(items[i])) {
                EXPECT_GE(label->contentsRect().width(),
                          label->fontMetrics().horizontalAdvance(label->text()))
                    << label->text().toStdString();
                EXPECT_NE(label->frameShape(), QFrame::NoFrame);
            }
        }
    }
}

#ifdef QUERNEL_XLSX
// The expected enabled state of N22 and N23 in the popup menu; the entries themselves must be
// present in either build.
constexpr bool kExcel = true;
#else
constexpr bool kExcel = false;  // a build without the xlsx libraries shows the entries disabled
#endif

TEST_F(MainForm, PopupMenuEntriesInOrder) {
    TveskQRNForm form(path_);
    const MainFormControls c(form);
    struct Entry {
        QAction* action;
        const char* caption;  // "-" for a separator
        bool enabled;
    };
    // The order of this table is the order on screen, as each row is compared with the action at
    // the same index. Update and UNDO start disabled because no table is open yet.
    const std::vector<Entry> expected = {
        {c.N6, "更新", false},
        {c.N5, "-", true},
        {c.N1, "カット ( Ctrl + X )", true},
        {c.N2, "コピー ( Ctrl + C )", true},
        {c.N3, "ペースト ( Ctrl + V )", true},
        {c.N4, "-", true},
        {c.UNDO1, "UNDO ( Ctrl + Z )", false},
        {c.N7, "-", true},
        {c.N21, "置換", true},
        {c.N20, "-", true},
        {c.N8, "全角->半角", true},
        {c.N9, "半角->全角", true},
        {c.N10, "-", true},
        {c.N11, "半角カタカナ->全角", true},
        {c.N12, "半角数字->全角", true},
        {c.N13, "半角アルファベット->全角", true},
        {c.N14, "半角記号->全角", true},
        {c.N15, "-", true},
        {c.N16, "全角カタカナ->半角", true},
        {c.N17, "全角数字->半角", true},
        {c.N18, "全角アルファベット->半角", true},
        {c.N19, "全角記号->半角", true},
        {c.N24, "-", true},
        {c.N22, "Excel に書き出す…", kExcel},
        {c.N23, "Excel から読み込む…", kExcel},
        {c.N25, "-", true},
        {c.N26, "%%c・%%d・%%p を記号で表示 (⌀ ° ±)", true},
    };
    const QList<QAction*> actions = c.PopupMenu1->actions();
    // Stops here on a different count, since the loop indexes the action list by the positions of
    // the expected table.
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const Entry& e = expected[i];
        EXPECT_EQ(actions[static_cast<qsizetype>(i)], e.action);
        if (std::string(e.caption) == "-") {
            EXPECT_TRUE(e.action->isSeparator());
        } else {
            EXPECT_FALSE(e.action->isSeparator());
            EXPECT_EQ(e.action->text(), QString::fromUtf8(e.caption));
            // Qt treats "&" in an action's text as the mark for an underlined access key, so a
            // caption must not contain one by accident.
            EXPECT_FALSE(e.action->text().contains(u'&'));  // nothing underlined
            // The key names in the captions are plain text. If a QAction shortcut were added as
            // well, Qt would try to trigger the action for keys such as Ctrl+C before the focused
            // control got them.
            EXPECT_TRUE(e.action->shortcut().isEmpty());
            EXPECT_EQ(e.action->isEnabled(), e.enabled);
        }
    }
    // With this policy the view emits a signal on a context menu request and does not build a menu
    // itself.
    EXPECT_EQ(c.StringGrid1->contextMenuPolicy(), Qt::CustomContextMenu);
}

// The controls without a word of their own say in a tooltip what they do.
TEST_F(MainForm, UnlabelledControlsHaveJapaneseTooltips) {
    TveskQRNForm form(path_);
    const MainFormControls c(form);
    for (QWidget* w : std::initializer_list<QWidget*>{c.Edit3, c.UpDown2, c.Edit2, c.UpDown1,
                                                      c.CheckBox4, c.SpeedButton1, c.Edit1}) {
        const QString tip = w->toolTip();
        EXPECT_FALSE(tip.isEmpty()) << w->objectName().toStdString();
        // Hiragana, katakana and the common ideographs lie above U+3000, so a tooltip written only
        // in Latin letters fails. The ideographic space, U+3000 itself, does not count.
        EXPECT_TRUE(std::any_of(tip.begin(), tip.end(), [](QChar ch) {
            return ch.unicode() > 0x3000;
        })) << w->objectName().toStdString();
    }
    // These two also fix which spinner is for columns and which for rows, so swapped tooltips
    // would be caught.
    EXPECT_TRUE(c.UpDown2->toolTip().contains(QStringLiteral("列")));
    EXPECT_TRUE(c.UpDown1->toolTip().contains(QStringLiteral("行")));
    // The two undos tell each other apart.
    EXPECT_TRUE(c.SpeedButton1->toolTip().contains(QStringLiteral("セル内編集")));
    EXPECT_TRUE(c.UNDO1->toolTip().contains(QStringLiteral("表全体")));
}

// The window opens at the size it was left at (within the screen and not below the smallest);
// a file from before the size was kept opens at the designed size.
TEST_F(MainForm, TheWindowsSizeIsRemembered) {
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
    // An invalid QSize() stands for the form's own minimum, which is known only once the form
    // exists. So 10 x 10 must come out as minimumSize(), and 99999 x 99999 as the available screen
    // area.
    const struct {
        const char* file;
        QSize expected;
    } cases[] = {
        {"[MorvQRN]\nLeft=0\nTop=0\n", QSize(635, 349)},
        {"[MorvQRN]\nWidth=800\nHeight=500\n", QSize(800, 500)},
        {"[MorvQRN]\nWidth=10\nHeight=10\n", QSize()},  // the smallest
        {"[MorvQRN]\nWidth=99999\nHeight=99999\n", room},
    };
    for (const auto& c : cases) {
        writeSettingsFile(c.file);
        TveskQRNForm form(path_);
        EXPECT_EQ(form.size(), c.expected.isValid() ? c.expected : form.minimumSize()) << c.file;
    }
    {
        // The size is written when the form closes, so the block closes and destroys this form
        // before the next one reads the file.
        writeSettingsFile("[MorvQRN]\n");
        TveskQRNForm form(path_);
        form.show();
        form.resize(777, 444);
        QCoreApplication::processEvents();
        ASSERT_TRUE(form.close());
    }
    TveskQRNForm again(path_);
    EXPECT_EQ(again.size(), QSize(777, 444));
}

TEST_F(MainForm, RightClickInTheGridOpensThePopupMenu) {
    TveskQRNForm form(path_);
    const MainFormControls c(form);
    form.show();
    QCoreApplication::processEvents();
    // The spy has to be connected before the event is sent, because aboutToShow is emitted while
    // the event is being handled.
    QSignalSpy shown(c.PopupMenu1, &QMenu::aboutToShow);
    const QPoint p(60, 30);
    // The event carries both the viewport position and the global one. The menu must open without
    // blocking: were it run with exec(), sendEvent would not return until something closed the
    // menu.
    QContextMenuEvent event(QContextMenuEvent::Mouse, p, c.StringGrid1->viewport()->mapToGlobal(p));
    QCoreApplication::sendEvent(c.StringGrid1->viewport(), &event);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_TRUE(c.PopupMenu1->isVisible());
    // An open popup grabs mouse and keyboard input, so it is closed before the test ends.
    c.PopupMenu1->hide();
}

// ---- fonts -------------------------------------------------------------------------------

bool primaryFontHas(const QFont& font, char32_t ch) {
    return QRawFont::fromFont(font).supportsCharacter(ch);
}

TEST_F(MainForm, JapaneseTextHasAJapaneseFont) {
    TveskQRNForm form(path_);
    const MainFormControls c(form);
    const QFont gridFont = c.StringGrid1->font();
    // The requested name, spelled with full-width letters. It must match exactly, because family()
    // returns it unchanged whatever font is used in the end.
    EXPECT_EQ(gridFont.family(), QStringLiteral("ＭＳ ゴシック"));
    EXPECT_EQ(gridFont.pixelSize(), 13);
    // The checks after this need a Japanese font on the machine. Without one the test ends here
    // and lists the families it did find.
    ASSERT_FALSE(installedJapaneseGothic().isEmpty())
        << "no Japanese font installed; " << QGuiApplication::platformName().toStdString()
        << " has " << QFontDatabase::families().join(QLatin1Char(',')).toStdString();
    // QFontInfo reports the font really in use, which may differ from the requested family.
    const QString resolved = QFontInfo(gridFont).family();
    EXPECT_TRUE(QFontDatabase::writingSystems(resolved).contains(QFontDatabase::Japanese))
        << resolved.toStdString();
    EXPECT_TRUE(primaryFontHas(gridFont, U'取')) << resolved.toStdString();
    EXPECT_TRUE(QFontMetrics(gridFont).inFontUcs4(U'取'));
    // Tahoma resolves to an installed sans that at least draws Latin text.
    EXPECT_TRUE(primaryFontHas(form.font(), U'A')) << QFontInfo(form.font()).family().toStdString();
    // Japanese captions in the windows' Latin font fall back to the gothic.
    EXPECT_TRUE(QFont::substitutes(QStringLiteral("Tahoma"))
                    .contains(installedJapaneseGothic(), Qt::CaseInsensitive) ||
                QFontDatabase::families().contains(QStringLiteral("Tahoma")));
}

// ---- FormCreate ----------------------------------------------------------------------------

TEST_F(MainForm, NoSettingsFileOpensCentredWithDefaults) {
    TveskQRNForm form(path_);
    const MainFormControls c(form);
    const QSize screen = screenSize();
    // Centred by the frame on the whole screen, with integer division, so an odd remainder is
    // rounded down.
    EXPECT_EQ(form.pos(), QPoint((screen.width() - form.frameGeometry().width()) / 2,
                                 (screen.height() - form.frameGeometry().height()) / 2));
    EXPECT_FALSE(c.CheckBox2->isChecked());
    EXPECT_FALSE(c.CheckBox3->isChecked());
    EXPECT_FALSE(c.CheckBox4->isChecked());
    EXPECT_EQ(c.Edit1->text(), QStringLiteral("0.1"));
}

// One settings file and the state that the form must show after reading it.
struct CreateCase {
    const char* name;
    const char* file;
    bool chk2, chk3, chk4;
    const char* edt1;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const CreateCase& c, std::ostream* os) {
    *os << c.name;
}

class FormCreateFromFile : public MainForm, public ::testing::WithParamInterface<CreateCase> {};

// The file must be written before the form is built, since the options are expected straight after
// construction.
TEST_P(FormCreateFromFile, RestoresTheOptions) {
    writeSettingsFile(GetParam().file);
    TveskQRNForm form(path_);
    const MainFormControls c(form);
    EXPECT_EQ(c.CheckBox2->isChecked(), GetParam().chk2);
    EXPECT_EQ(c.CheckBox3->isChecked(), GetParam().chk3);
    EXPECT_EQ(c.CheckBox4->isChecked(), GetParam().chk4);
    EXPECT_EQ(c.Edit1->text(), QString::fromUtf8(GetParam().edt1));
}

// With chk2 and chk3 both set, only CheckBox3 ends up checked, because the later one switches the
// earlier off. 5 counts as on and "yes" as off. The text "1,5" stays as written and is not turned
// into a number, and an unreadable file gives the defaults. The lambda turns the name field into
// the test's suffix, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormCreateFromFile,
    ::testing::Values(
        CreateCase{"Chk3AppliedAfterChk2", "[MorvQRN]\nchk2=1\nchk3=1\n", false, true, false,
                   "0.1"},
        CreateCase{"FiveIsOnYesIsOff", "[MorvQRN]\nchk2=5\nchk4=yes\n", true, false, false, "0.1"},
        CreateCase{"Chk4AndText", "[MorvQRN]\nchk4=1\nedt1=abc\n", false, false, true, "abc"},
        CreateCase{"CommaKept", "[MorvQRN]\nedt1=1,5\n", false, false, false, "1,5"},
        CreateCase{"Junk", "\x01\x02[MorvQRN\n=\n\xFF\xFE", false, false, false, "0.1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainForm, SavedPositionIsPulledBackOrKept) {
    const QSize screen = screenSize();
    {
        // 2147483647 is the largest 32-bit int, so adding the window's height to it would
        // overflow. Both values must be pulled back until the frame touches the right and bottom
        // edges of the screen.
        writeSettingsFile("[MorvQRN]\nLeft=100000\nTop=2147483647\n");
        TveskQRNForm form(path_);
        EXPECT_EQ(form.pos(), QPoint(screen.width() - form.frameGeometry().width(),
                                     screen.height() - form.frameGeometry().height()));
    }
    {
        // Positions beyond the left and top edges are kept, unlike those past the right and
        // bottom. The second value also shows that hexadecimal is read with its sign: -0x10 is
        // -16.
        writeSettingsFile("[MorvQRN]\nLeft=-50\nTop=-0x10\n");
        TveskQRNForm form(path_);
        EXPECT_EQ(form.pos(), QPoint(-50, -16));
    }
    {
        writeSettingsFile("[MorvQRN]\nLeft=12\nTop=34\n");
        TveskQRNForm form(path_);
        EXPECT_EQ(form.pos(), QPoint(12, 34));
    }
}

TEST_F(MainForm, EnterOptionsExcludeEachOther) {
    TveskQRNForm form(path_);
    const MainFormControls c(form);
    // click() takes the path of a user's click, while setChecked() further down changes the state
    // from code. The exclusion has to work for both.
    c.CheckBox2->click();
    EXPECT_TRUE(c.CheckBox2->isChecked());
    c.CheckBox3->click();
    EXPECT_TRUE(c.CheckBox3->isChecked());
    EXPECT_FALSE(c.CheckBox2->isChecked());
    c.CheckBox2->setChecked(true);  // the program setting it counts too
    EXPECT_FALSE(c.CheckBox3->isChecked());
    c.CheckBox2->click();  // unchecking changes nothing else: both off
    EXPECT_FALSE(c.CheckBox2->isChecked());
    EXPECT_FALSE(c.CheckBox3->isChecked());
    c.CheckBox4->click();
    EXPECT_TRUE(c.CheckBox4->isChecked());
}

// ---- FormCloseQuery ------------------------------------------------------------------------

TEST_F(MainForm, ClosingWritesEveryKeyEvenUnchanged) {
    {
        TveskQRNForm form(path_);
        // Moved before it is shown, so that the saved position is one the test chose and not the
        // centred default.
        form.move(40, 50);
        form.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(form.close());
    }
    const QString text = QString::fromStdString(settingsText());
    // Left and Top are only checked for presence here; their values are read back through
    // readSettings below.
    for (const char* key : {"Left=", "Top=", "chk2=0", "chk3=0", "chk4=0", "edt1=0.1",
                            "LogShare=25", "MText=1", "TextCodes=1"})
        EXPECT_TRUE(text.contains(QLatin1String(key))) << key << "\n" << text.toStdString();
    const StoredSettings back = readSettings(path_);
    EXPECT_EQ(back.left, 40);
    EXPECT_EQ(back.top, 50);
}

// Wine's own window frame is a few pixels narrower than the one Qt allows for, so a window it
// shows lies a little further in than where it was put; Windows keeps it there.
bool underWine() {
#ifdef _WIN32
    // ntdll.dll is loaded in every Windows process, so its handle is available without loading it
    // or releasing it later. Wine's copy exports wine_get_version, which the one in Windows does
    // not.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

TEST_F(MainForm, ClosingWritesWhatTheUserSet) {
    writeSettingsFile("[MorvQRN]\nedt1=abc\n");
    // Filled with the position the window really took. The file and the reopened form are compared
    // with this, so those checks also hold where the window system shifts the window.
    QPoint shown;
    {
        TveskQRNForm form(path_);
        const MainFormControls c(form);
        EXPECT_EQ(c.Edit1->text(), QStringLiteral("abc"));
        c.CheckBox3->click();
        c.CheckBox4->click();
        // Both defaults are on, so one click and one trigger turn them off. That makes the saved
        // zeros for MText and TextCodes differ from what a missing key would give.
        EXPECT_TRUE(c.CheckBox5->isChecked());  // a file without the key: on
        c.CheckBox5->click();
        EXPECT_TRUE(c.N26->isChecked());
        c.N26->trigger();
        form.move(-30, 20);
        form.show();
        QCoreApplication::processEvents();
        // Read after the events have run and before the close, as this is the position that the
        // close writes.
        shown = form.pos();
        form.close();
    }
    if (!underWine()) {
        EXPECT_EQ(shown, QPoint(-30, 20));
    }
    // The keys already in the file keep their place; the window's size follows them.
    EXPECT_EQ(settingsText(),
              "[MorvQRN]\nedt1=abc\nLeft=" + std::to_string(shown.x()) +
                  "\nTop=" + std::to_string(shown.y()) +
                  "\nchk2=0\nchk3=1\nchk4=1\nLogShare=25\nMText=0\nTextCodes=0\nWidth=635"
                  "\nHeight=349\n");
    {
        TveskQRNForm form(path_);
        const MainFormControls c(form);
        // Outer spaces, quotes and a comma are what an INI reader may trim, strip or split. The
        // text must come back character for character.
        c.Edit1->setText(QStringLiteral(" \"1,5\" "));
        form.close();
    }
    // Built only after the form in the block above has closed, so it shows what survived two
    // rounds of saving, including options set in the first and left alone in the second.
    TveskQRNForm again(path_);
    const MainFormControls againControls(again);
    EXPECT_EQ(againControls.Edit1->text(), QStringLiteral(" \"1,5\" "));
    EXPECT_TRUE(againControls.CheckBox3->isChecked());
    EXPECT_FALSE(againControls.CheckBox5->isChecked());
    EXPECT_FALSE(againControls.N26->isChecked());
    EXPECT_EQ(again.pos(), shown);
}

TEST_F(MainForm, UnwritableSettingsStillClosesAndTellsTheUser) {
    // The folder "missing" is never created, so the file in it cannot be written, whatever rights
    // the test runs with.
    const std::string path = (dir_ / "missing" / "quernel.ini").string();
    TveskQRNForm form(path);
    std::vector<QString> told;
    // Takes the place of the real message box, which would wait for a user, and keeps the text for
    // the checks below.
    form.setMessageBox([&](const QString& text) { told.push_back(text); });
    form.show();
    QCoreApplication::processEvents();
    ::testing::internal::CaptureStderr();
    // Captured only around the close, so that the single line counted below can come from nothing
    // else. The capture has to end before any check, or failure messages could be swallowed too.
    const bool closed = form.close();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(form.isVisible());
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("quernel.ini"), std::string::npos) << err;
    // In Japanese, naming the file and what is lost.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("設定を保存できませんでした。\n") +
                                   QString::fromStdString(path)))
        << told[0].toStdString();
}

// ---- resizing ------------------------------------------------------------------------------

TEST_F(MainForm, ResizingFollowsTheAnchors) {
    TveskQRNForm form(path_);
    const MainFormControls c(form);
    form.show();  // a hidden window gets its resize events only when shown
    form.resize(835, 449);
    // Of the 100 pixels gained the log pane takes its share, a quarter unless the user set
    // another, the grid the rest.
    EXPECT_EQ(c.StringGrid1->geometry(), QRect(8, 41, 819, 290));
    // The height grows by 449 - 349 = 100. The log takes 25 of it, 61 + 25 = 86, and the grid 75,
    // 215 + 75 = 290, which moves the log's top to 259 + 75 = 334.
    EXPECT_EQ(c.Memo1->geometry(), QRect(0, 334, 835, 86));
    EXPECT_EQ(c.ProgressBar1->geometry(), QRect(0, 419, 835, 12));
    EXPECT_EQ(c.StatusBar1->geometry(), QRect(0, 430, 835, 19));
    EXPECT_EQ(c.Button1->geometry(), QRect(5, 3, 65, 32));
    EXPECT_EQ(c.Panel1->geometry(), QRect(303, 3, 278, 32));
    EXPECT_EQ(c.SpeedButton1->geometry(), QRect(587, 3, 38, 32));
    // Going back to the designed size must give the designed geometry exactly, so no rounding may
    // add up from one resize to the next.
    form.resize(635, 349);
    EXPECT_EQ(c.StringGrid1->geometry(), QRect(8, 41, 619, 215));
    EXPECT_EQ(c.Memo1->geometry(), QRect(0, 259, 635, 61));
    form.resize(100, 60);  // smaller than the smallest size: held at the smallest
    EXPECT_EQ(form.size(), form.minimumSize());
    EXPECT_GT(c.StringGrid1->height(), 0);
    // At the smallest size the status bar still fills the bottom 19 pixels, computed from the size
    // the form really took.
    EXPECT_EQ(c.StatusBar1->geometry(), QRect(0, form.height() - 19, form.width(), 19));
}

// ---- program start -------------------------------------------------------------------------

TEST_F(MainForm, WindowsAreCreatedInOrder) {
    writeSettingsFile("[MorvQRN]\nchk4=1\n");
    std::vector<std::string> order;
    bool settingsReadWhenMainSeen = false;
    // The callback is given each window in turn, so it records the order and can also look at the
    // main window as it stands at that moment.
    ProgramWindows w = createProgramWindows(path_, [&](QWidget* window) {
        // className() includes the namespace, hence the prefix in the expected names.
        order.push_back(window->metaObject()->className());
        // The file has chk4=1, so a checked box here means the settings were read before the main
        // window was reported, and not at some later point.
        if (auto* main = qobject_cast<TveskQRNForm*>(window))
            settingsReadWhenMainSeen = MainFormControls(*main).CheckBox4->isChecked();
    });
    EXPECT_EQ(order, (std::vector<std::string>{"quernel::TveskQRNForm", "quernel::TnTextTikanForm",
                                               "quernel::TInputListForm"}));
    EXPECT_TRUE(settingsReadWhenMainSeen);
    // The main window shows the two others: "置換" the replace dialog, the candidates the popup.
    std::vector<QDialog*> shown;
    // Takes the place of running the dialog, which would block the test. Returning Rejected makes
    // each use look cancelled.
    w.mainForm->setModalRunner([&shown](QDialog& d) {
        shown.push_back(&d);
        return static_cast<int>(QDialog::Rejected);
    });
    w.mainForm->table().session().grid().setCell(1, 2, u"candidate");
    testing::control<QAction>(*w.mainForm, "N21")->trigger();
    w.mainForm->makeInputList();
    EXPECT_EQ(shown, (std::vector<QDialog*>{w.textTikanForm.get(), w.inputListForm.get()}));
    EXPECT_FALSE(w.textTikanForm->isVisible());
    EXPECT_FALSE(w.inputListForm->isVisible());
    // Qt ends the program when the last visible window with this attribute closes. With it off on
    // the two dialogs, they cannot keep the program running once the main window is gone.
    EXPECT_FALSE(w.textTikanForm->testAttribute(Qt::WA_QuitOnClose));
    EXPECT_FALSE(w.inputListForm->testAttribute(Qt::WA_QuitOnClose));
    EXPECT_TRUE(w.mainForm->testAttribute(Qt::WA_QuitOnClose));
    EXPECT_EQ(w.mainForm->settingsPath(), path_);
}

TEST_F(MainForm, ClosingTheMainWindowEndsTheProgram) {
    ProgramWindows w = createProgramWindows(path_);
    w.mainForm->show();
    bool timedOut = false;
    // A quit requested before exec() has no effect on the loop started afterwards, so the close is
    // queued and runs once the loop is going.
    QTimer::singleShot(0, w.mainForm.get(), [&] { w.mainForm->close(); });
    QTimer safety;
    safety.setSingleShot(true);
    // If the close fails to end the event loop, this ends it after 10 seconds and the test fails
    // in place of hanging.
    QObject::connect(&safety, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    safety.start(10000);
    QCoreApplication::exec();
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(readSettings(path_).left.has_value());  // the close saved the settings
}

TEST(ProgramStart, DefaultSettingsPathIsBesideTheExecutable) {
    // The expected path is derived from the running test program, so the check does not depend on
    // where the build put it.
    std::string exe = QCoreApplication::applicationFilePath().toStdString();
#ifdef _WIN32
    // Four characters are cut, so a name such as app.exe becomes app and then app.ini. On other
    // systems the name has no extension and ".ini" is simply appended.
    exe.erase(exe.size() - 4);  // ".exe" gives way to ".ini"
#endif
    EXPECT_EQ(TveskQRNForm::defaultSettingsPath(), exe + ".ini");
}

class Thrower : public QObject {
  public:
    bool event(QEvent* e) override {
        // Throws for the one event type that the test sends; other events take the normal path, so
        // creating and destroying the object does not throw.
        if (e->type() == QEvent::User) throw std::runtime_error("drawing not open");
        return QObject::event(e);
    }
};

TEST(ProgramStart, AnErrorLeavingAHandlerIsShownAndTheProgramGoesOn) {
    QStringList shown;
    // The application object outlives this test, and the replacement refers to the local list. It
    // must be put back before the list goes out of scope, or a later error would write through a
    // dangling reference.
    const auto previous = app->showError;
    app->showError = [&](const QString& text) { shown << text; };
    Thrower thrower;
    QEvent event(QEvent::User);
    // sendEvent delivers through the application object, which has to stop the exception there and
    // pass its text to showError. The event lives on the stack because sendEvent, unlike
    // postEvent, does not take ownership.
    EXPECT_NO_THROW(QCoreApplication::sendEvent(&thrower, &event));
    app->showError = previous;
    EXPECT_EQ(shown, QStringList{QStringLiteral("drawing not open")});
}

// ---- the two auxiliary windows -----------------------------------------------------------

// The replace dialog's controls, found by their names.
struct TikanControls {
    // The lookups run once, here. The struct does not own the controls, so it must not be used
    // after the dialog is gone.
    explicit TikanControls(const QObject& f)
        : Label1(testing::control<QLabel>(f, "Label1")),
          Label2(testing::control<QLabel>(f, "Label2")),
          Edit1(testing::control<QLineEdit>(f, "Edit1")),
          Edit2(testing::control<QLineEdit>(f, "Edit2")),
          Button1(testing::control<QPushButton>(f, "Button1")),
          Button2(testing::control<QPushButton>(f, "Button2")),
          CheckBox1(testing::control<QCheckBox>(f, "CheckBox1")) {}
    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QPushButton* Button1;
    QPushButton* Button2;
    QCheckBox* CheckBox1;
};
// The numbers fit together: the edits end at 74 + 278 = 352, which leaves 8 pixels on the right,
// as many as the labels have on the left. The two buttons span 102 to 258, centred on 180, half of
// the width of 360.
TEST(TextTikanForm, Layout) {
    TnTextTikanForm f;
    const TikanControls t(f);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("文字列置換"));
    EXPECT_EQ(f.size(), QSize(360, 128));         // wide enough for a real search text
    EXPECT_EQ(f.minimumSize(), f.maximumSize());  // not resizable
    EXPECT_TRUE(f.windowFlags() & Qt::Tool);
    EXPECT_EQ(t.Label1->text(), QStringLiteral("検索文字列"));
    EXPECT_EQ(t.Label1->pos(), QPoint(8, 34));
    EXPECT_EQ(t.Label2->text(), QStringLiteral("置換文字列"));
    EXPECT_EQ(t.Label2->pos(), QPoint(8, 61));
    EXPECT_EQ(t.Edit1->geometry(), QRect(74, 31, 278, 22));
    EXPECT_EQ(t.Edit2->geometry(), QRect(74, 58, 278, 22));
    EXPECT_EQ(t.Button1->geometry(), QRect(102, 95, 75, 25));
    EXPECT_EQ(t.Button1->text(), QStringLiteral("実行"));
    EXPECT_EQ(t.Button2->geometry(), QRect(183, 95, 75, 25));
    EXPECT_EQ(t.Button2->text(), QStringLiteral("取り消し"));
    EXPECT_EQ(t.CheckBox1->geometry(), QRect(74, 8, 137, 17));
    EXPECT_EQ(t.CheckBox1->text(), QStringLiteral("大文字/小文字を無視"));
    EXPECT_TRUE(t.CheckBox1->isChecked());
    EXPECT_TRUE(t.Edit1->text().isEmpty());
    EXPECT_TRUE(t.Edit2->text().isEmpty());
    for (QLineEdit* e : {t.Edit1, t.Edit2}) {
        EXPECT_EQ(e->font().family(), QStringLiteral("Tahoma"));
        EXPECT_TRUE(e->font().bold());
        EXPECT_EQ(e->font().pixelSize(), 12);
    }
    for (QPushButton* b : {t.Button1, t.Button2}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a text
        // field would then press one. EnterAndEscDoNotCloseIt depends on both being off.
        EXPECT_FALSE(b->isDefault());
        EXPECT_FALSE(b->autoDefault());
    }
}

TEST(TextTikanForm, TabOrder) {
    TnTextTikanForm f;
    const TikanControls t(f);
    f.show();
    QCoreApplication::processEvents();
    std::vector<QWidget*> chain;
    QWidget* w = t.Edit1;
    for (int i = 0; i < 5; ++i) {
        chain.push_back(w);
        // Steps at least once, then on past widgets that Tab would skip, such as the labels. A
        // plain while loop would never leave the current widget, as that one accepts Tab itself.
        do {
            w = w->nextInFocusChain();
        } while (!(w->focusPolicy() & Qt::TabFocus));
    }
    EXPECT_EQ(chain, (std::vector<QWidget*>{t.Edit1, t.Edit2, t.Button1, t.Button2, t.CheckBox1}));
    EXPECT_EQ(w, t.Edit1);  // and round again
}

TEST(TextTikanForm, EnterAndEscDoNotCloseIt) {
    TnTextTikanForm f;
    const TikanControls t(f);
    f.show();
    QCoreApplication::processEvents();
    t.Edit1->setFocus();
    // By default QDialog closes on Escape and lets Enter press a default button. Return and the
    // keypad's Enter are different key codes, so both are tried, and Escape is sent to a field as
    // well as to the dialog itself.
    QTest::keyClick(t.Edit1, Qt::Key_Return);
    QTest::keyClick(t.Edit1, Qt::Key_Escape);
    QTest::keyClick(&f, Qt::Key_Escape);
    QTest::keyClick(t.Edit2, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(f.isVisible());
}

TEST(TextTikanForm, ButtonsAndFrameGiveTheResult) {
    TnTextTikanForm f;
    const TikanControls t(f);
    // -1 is neither Accepted nor Rejected, so an unchanged value shows that finished was not
    // emitted.
    int result = -1;
    QObject::connect(&f, &QDialog::finished, [&](int r) { result = r; });
    f.show();
    t.Button1->click();
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(f.isVisible());
    // The same object is shown again, as a finished dialog is only hidden and not destroyed.
    f.show();
    t.Button2->click();
    EXPECT_EQ(result, QDialog::Rejected);
    f.show();
    // Reset because the step before already left Rejected here, and the check after close() would
    // pass even without a new signal.
    result = -1;
    f.close();  // the frame's close button
    EXPECT_EQ(result, QDialog::Rejected);
    // The texts and the option keep their state from one use to the next.
    t.Edit2->setText(QStringLiteral("y"));
    t.CheckBox1->setChecked(false);
    f.show();
    EXPECT_EQ(t.Edit2->text(), QStringLiteral("y"));
    EXPECT_FALSE(t.CheckBox1->isChecked());
}

TEST(InputListForm, Layout) {
    TInputListForm f;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("入力候補"));
    EXPECT_TRUE(f.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
    // The popup has no window frame, so it keeps a border of this width around the list; the
    // geometry checks are offset by it.
    const int b = TInputListForm::kFrameWidth;
    f.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.ListBox1->geometry(), QRect(b, b, 296, 200));
    EXPECT_FALSE(f.ListBox1->isSortingEnabled());
    EXPECT_EQ(f.ListBox1->font().family(), QStringLiteral("ＭＳ ゴシック"));
    EXPECT_EQ(f.ListBox1->font().pixelSize(), 15);
    // The order is neither alphabetical nor by character code, so any sorting would move "b" from
    // the first place.
    f.ListBox1->addItems({QStringLiteral("b"), QStringLiteral("あ"), QStringLiteral("a")});
    EXPECT_EQ(f.ListBox1->item(0)->text(), QStringLiteral("b"));  // kept as given
    QCoreApplication::processEvents();
    // The row height equals the font's 15 pixels, and the distance between two rows is also 15, so
    // there is no gap between them.
    EXPECT_EQ(f.ListBox1->visualItemRect(f.ListBox1->item(1)).height(), 15);
    EXPECT_EQ(f.ListBox1->visualItemRect(f.ListBox1->item(2)).top() -
                  f.ListBox1->visualItemRect(f.ListBox1->item(1)).top(),
              15);
    f.resize(400, 300);  // the list follows the popup's size
    QCoreApplication::processEvents();
    // The border is taken off on both sides: 400 - 2 * b wide and 300 - 2 * b high.
    EXPECT_EQ(f.ListBox1->geometry(), QRect(b, b, 400 - 2 * b, 300 - 2 * b));
}

// ---- handlers are wired to their controls ------------------------------------------------

class RecordingForm : public TveskQRNForm {
  public:
    using TveskQRNForm::TveskQRNForm;
    // Names of the handlers in the order they ran. While the base constructor runs, virtual calls
    // still go to the base versions, so nothing is recorded until this class's own members exist.
    std::vector<std::string> calls;
    // Set only by N8Click, which the ten conversion entries share; the sender is what tells them
    // apart.
    QAction* lastSender = nullptr;
    bool failInButton1 = false;

    // The name is recorded before the throw, so a failing click still shows up in the list.
    void Button1Click() override {
        calls.push_back("Button1Click");
        if (failInButton1) throw std::runtime_error("AutoCAD is not running");
    }
    void Button2Click() override { calls.push_back("Button2Click"); }
    void N6Click() override { calls.push_back("N6Click"); }
    void N1Click() override { calls.push_back("N1Click"); }
    void N2Click() override { calls.push_back("N2Click"); }
    void N3Click() override { calls.push_back("N3Click"); }
    void UNDO1Click() override { calls.push_back("UNDO1Click"); }
    void N21Click() override { calls.push_back("N21Click"); }
    void N22Click() override { calls.push_back("N22Click"); }
    void N23Click() override { calls.push_back("N23Click"); }
    void N8Click(QAction* Sender) override {
        calls.push_back("N8Click");
        lastSender = Sender;
    }
    void SpeedButton1Click() override { calls.push_back("SpeedButton1Click"); }
    void UpDown1Click() override { calls.push_back("UpDown1Click"); }
    void UpDown2Click() override { calls.push_back("UpDown2Click"); }
    void StringGrid1Click() override { calls.push_back("StringGrid1Click"); }
    void StringGrid1SelectCell(std::int32_t, std::int32_t) override {
        calls.push_back("StringGrid1SelectCell");
    }
    void StringGrid1SetEditText(std::int32_t, std::int32_t, const Text&) override {
        calls.push_back("StringGrid1SetEditText");
    }
    void StringGrid1GetEditText(std::int32_t, std::int32_t) override {
        calls.push_back("StringGrid1GetEditText");
    }
    void StringGrid1FixedCellClick(std::int32_t, std::int32_t) override {
        calls.push_back("StringGrid1FixedCellClick");
    }
    // The key comes by reference, so setting it to 0 tells the grid that the character was used
    // up. Only 'q' is consumed; other keys pass through.
    void StringGrid1KeyPress(char16_t& Key) override {
        calls.push_back("StringGrid1KeyPress");
        if (Key == u'q') Key = 0;
    }
    void StringGrid1KeyUp(int, KeyModifiers) override { calls.push_back("StringGrid1KeyUp"); }
    void StringGrid1MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int, int) override {
        calls.push_back("StringGrid1MouseDown");
    }
    void StringGrid1MouseMove(Qt::KeyboardModifiers, int, int) override {
        calls.push_back("StringGrid1MouseMove");
    }
    void StringGrid1MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int) override {
        calls.push_back("StringGrid1MouseUp");
    }
    void StringGrid1DrawCell(QPainter&, std::int32_t, std::int32_t, const QRect&,
                             DrawCellState) override {
        calls.push_back("StringGrid1DrawCell");
    }
    void StringGrid1DblClick() override { calls.push_back("StringGrid1DblClick"); }

    // Tells whether a handler ran at all, regardless of order or count. It suits steps that may
    // set off further notifications; the others compare the whole list.
    bool called(const std::string& name) const {
        return std::find(calls.begin(), calls.end(), name) != calls.end();
    }
};

TEST_F(MainForm, ControlsReachTheirHandlers) {
    RecordingForm form(path_);
    const MainFormControls c(form);
    form.show();
    QCoreApplication::processEvents();
    // Showing the form may already have painted cells and moved the selection, so the list is
    // emptied before the exact comparisons.
    form.calls.clear();

    c.Button1->click();
    // A disabled button ignores click(), and Button2 is disabled until a table is open. The same
    // goes for trigger() on the disabled popup entries further down.
    c.Button2->setEnabled(true);
    c.Button2->click();
    c.SpeedButton1->click();
    c.UpDown1->upButton()->click();
    c.UpDown2->upButton()->click();
    EXPECT_EQ(form.calls,
              (std::vector<std::string>{"Button1Click", "Button2Click", "SpeedButton1Click",
                                        "UpDown1Click", "UpDown2Click"}));
    // The handlers were replaced by recorders, yet both fields moved from 0 to 1, so the spinner
    // updates its field itself and not through the form's handler.
    EXPECT_EQ(c.Edit2->text(), QStringLiteral("1"));
    EXPECT_EQ(c.Edit3->text(), QStringLiteral("1"));

    form.calls.clear();
    c.N6->setEnabled(true);
    c.UNDO1->setEnabled(true);
    // These two are disabled in a build without the xlsx libraries; enabling them lets the wiring
    // be tested in either build.
    c.N22->setEnabled(true);
    c.N23->setEnabled(true);
    for (QAction* a : {c.N6, c.N1, c.N2, c.N3, c.UNDO1, c.N21, c.N22, c.N23})
        a->trigger();
    EXPECT_EQ(form.calls,
              (std::vector<std::string>{"N6Click", "N1Click", "N2Click", "N3Click", "UNDO1Click",
                                        "N21Click", "N22Click", "N23Click"}));
    // Each entry must give exactly one N8Click with itself as the sender, as the handler could not
    // otherwise know which conversion was chosen.
    for (QAction* a : {c.N8, c.N9, c.N11, c.N12, c.N13, c.N14, c.N16, c.N17, c.N18, c.N19}) {
        form.calls.clear();
        a->trigger();
        EXPECT_EQ(form.calls, std::vector<std::string>{"N8Click"});
        EXPECT_EQ(form.lastSender, a);
    }
}

TEST_F(MainForm, AnErrorLeavingAButtonHandlerIsShownAndTheWindowGoesOn) {
    RecordingForm form(path_);
    const MainFormControls c(form);
    form.failInButton1 = true;
    QStringList shown;
    const auto previous = app->showError;
    app->showError = [&](const QString& text) { shown << text; };
    // A simulated mouse click passes through Qt's event delivery, where the application can catch
    // the exception. Calling click() would run the handler directly and throw into the test. The
    // second click shows that the first error did not leave the button stuck.
    EXPECT_NO_THROW(QTest::mouseClick(c.Button1, Qt::LeftButton));
    EXPECT_NO_THROW(QTest::mouseClick(c.Button1, Qt::LeftButton));
    app->showError = previous;
    EXPECT_EQ(shown, (QStringList{QStringLiteral("AutoCAD is not running"),
                                  QStringLiteral("AutoCAD is not running")}));
    EXPECT_FALSE(c.Button1->isDown());
    form.calls.clear();
    c.SpeedButton1->click();
    EXPECT_EQ(form.calls, std::vector<std::string>{"SpeedButton1Click"});
}

TEST_F(MainForm, GridNotificationsReachTheirHandlers) {
    RecordingForm form(path_);
    form.show();
    QCoreApplication::processEvents();
    // The grid is driven here without the view, so these checks cover the path from grid to form
    // and need no mouse or keyboard events.
    StringGrid& g = form.table().session().grid();

    form.calls.clear();
    g.setCol(2);
    EXPECT_TRUE(form.called("StringGrid1SelectCell"));
    EXPECT_TRUE(form.called("StringGrid1Click"));

    form.calls.clear();
    g.openEditor();
    EXPECT_TRUE(form.called("StringGrid1GetEditText"));
    // Stands for a change typed into the open cell editor, so it has to come between openEditor
    // and closeEditor.
    g.editorChanged(u"x");
    EXPECT_TRUE(form.called("StringGrid1SetEditText"));
    g.closeEditor();

    form.calls.clear();
    g.fixedCellClicked(0, 0);
    EXPECT_EQ(form.calls, std::vector<std::string>{"StringGrid1FixedCellClick"});

    form.calls.clear();
    // The recorder sets 'q' to 0, and keyPress must hand that result back for the view to know
    // that nothing is left to insert.
    EXPECT_EQ(g.keyPress(u'q'), 0);  // the handler may consume a character
    EXPECT_EQ(form.calls, std::vector<std::string>{"StringGrid1KeyPress"});
    form.calls.clear();
    g.keyUp(KeyDelete, {});
    EXPECT_EQ(form.calls, std::vector<std::string>{"StringGrid1KeyUp"});

    // The snapshot grid shares the click, header-click and key-press handlers.
    form.calls.clear();
    // Goes through the second grid but is expected under the handler names of the first.
    form.table().session().snapshotGrid().fixedCellClicked(0, 0);
    form.table().session().snapshotGrid().setCol(3);
    EXPECT_TRUE(form.called("StringGrid1FixedCellClick"));
    EXPECT_TRUE(form.called("StringGrid1Click"));
}

TEST_F(MainForm, GridViewEventsReachTheirHandlers) {
    RecordingForm form(path_);
    const MainFormControls c(form);
    form.show();
    QCoreApplication::processEvents();
    QWidget* viewport = c.StringGrid1->viewport();
    // Row 0 and column 0 are fixed, so (2, 2) is an ordinary cell and its centre stays clear of
    // the grid lines.
    const QPoint inCell = c.StringGrid1->cellRect(2, 2).center();

    form.calls.clear();
    // grab() renders at once, so the calls can be checked without waiting for a paint event.
    c.StringGrid1->grab();  // paints every visible cell
    EXPECT_TRUE(form.called("StringGrid1DrawCell"));

    form.calls.clear();
    QTest::mousePress(viewport, Qt::LeftButton, {}, inCell);
    // The 3 pixel movement makes the release land at a different point than the press. Only the
    // press and the release are checked.
    QTest::mouseMove(viewport, inCell + QPoint(3, 0));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, inCell + QPoint(3, 0));
    EXPECT_TRUE(form.called("StringGrid1MouseDown"));
    EXPECT_TRUE(form.called("StringGrid1MouseUp"));

    form.calls.clear();
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, inCell);
    EXPECT_TRUE(form.called("StringGrid1DblClick"));
}

// ---- what acquisition and write-back use -----------------------------------------------------

// The count of a pick being read is set when the window can paint it; in between it is skipped
// (how often depends on the clock, so only the two sure cases are checked).
TEST_F(MainForm, ReadProgressShowsTheFirstCountAndTheLast) {
    TveskQRNForm form(path_);
    const MainFormControls c(form);
    CadUiPort& port = form.uiPort();
    port.showReadCount(1, 1000);  // no events have run yet
    EXPECT_EQ(c.StatusPanels[0]->text(), QStringLiteral(" 1 / 1000"));
    port.letMessagesRun();
    port.showReadCount(1000, 1000);  // events ran a moment ago, but it is the last
    EXPECT_EQ(c.StatusPanels[0]->text(), QStringLiteral(" 1000 / 1000"));
}

TEST_F(MainForm, UiPortDrivesTheControls) {
    TveskQRNForm form(path_);
    const MainFormControls c(form);
    CadUiPort& port = form.uiPort();
    // The port takes single lines; the log joins them with a line break and leaves none at the
    // end.
    port.log(u"一行目");
    port.log(u"[Ctrl]+[C]");
    EXPECT_EQ(c.Memo1->toPlainText(), QStringLiteral("一行目\n[Ctrl]+[C]"));
    port.clearLog();
    EXPECT_TRUE(c.Memo1->toPlainText().isEmpty());

    // A new maximum and value arrive in one call, so 1 of 3 must not be measured against the range
    // from before.
    port.showProgress(1, 3);
    EXPECT_EQ(c.ProgressBar1->value(), 1);
    EXPECT_EQ(c.ProgressBar1->maximum(), 3);
    port.showProgress(5, 3);  // never beyond the end
    EXPECT_EQ(c.ProgressBar1->value(), 3);
    port.showProgress(0, 3);
    EXPECT_EQ(c.ProgressBar1->value(), 0);
    port.showProgress(0, 0);  // an empty bar, not Qt's busy animation
    // QProgressBar shows the busy animation when minimum and maximum are both 0, so a total of 0
    // must still leave a range that is not empty.
    EXPECT_LT(c.ProgressBar1->minimum(), c.ProgressBar1->maximum());
    EXPECT_EQ(c.ProgressBar1->value(), 0);
}

// The sample drawing's bytes: a parts list of 7 rows and 5 columns.
std::string exampleDrawing() {
    const auto bytes = readWholeFile(std::string(QUERNEL_SOURCE_DIR) + "/examples/parts-list.dxf");
    // ADD_FAILURE is used because the ASSERT macros cannot return from a function with a result.
    // The test is marked as failed and carries on with an empty string.
    if (!bytes) ADD_FAILURE() << "the sample drawing cannot be read";
    return bytes.value_or(std::string());
}

// What the open table tells the window: the drawing's name in the caption, the update button
// and its popup entry following whether the table can be written back, the whole-grid undo's
// entry disabled by a new table.
TEST_F(MainForm, FollowsTheOpenTable) {
    TveskQRNForm form(path_);
    const MainFormControls c(form);
    cadsim::SimCad cad;
    // The drawing is read from memory and the path is only the name it goes by, so the test runs
    // on systems without drive letters too.
    cad.open(cadsim::readDxfBytes(exampleDrawing(), u"C:\\図面\\a.dwg"));
    form.attachCad(cad.automation(), cad.desktop());
    // The entry is enabled and the spinners are moved on purpose. Otherwise the checks below would
    // pass on the starting values without the acquisition having reset anything.
    c.UNDO1->setEnabled(true);
    c.UpDown1->setPosition(2);
    c.UpDown2->setPosition(1);
    c.Button1->click();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("C:\\図面\\a.dwg"));
    EXPECT_TRUE(c.Button2->isEnabled());
    EXPECT_TRUE(c.N6->isEnabled());
    EXPECT_FALSE(c.UNDO1->isEnabled());
    EXPECT_EQ(c.Edit2->text(), QStringLiteral("0"));  // the spinners back at 0
    EXPECT_EQ(c.Edit3->text(), QStringLiteral("0"));
    EXPECT_TRUE(c.UpDown1->isEnabled());
    EXPECT_TRUE(c.UpDown2->isEnabled());
    EXPECT_TRUE(c.StatusPanels[0]->text().isEmpty());
    EXPECT_EQ(c.ProgressBar1->value(), 0);

    // With AutoCAD gone, only the spinners follow the grid as it stands.
    cad.setState(cadsim::CadState::NotRunning);
    // This changes the grid directly. With two rows in total the row spinner goes disabled on the
    // next click, while the columns are untouched and their spinner stays enabled.
    form.table().grid().setRowCount(2);
    c.Button1->click();
    EXPECT_FALSE(c.UpDown1->isEnabled());
    EXPECT_TRUE(c.UpDown2->isEnabled());
}

// AutoCAD out of reach: one line that says which, in the log pane and over the status bar, and
// no message box; the AutoCAD looked for is the one the settings file's ProgID names.
TEST_F(MainForm, CadOutOfReachIsOneLineInTheLogAndTheStatusBar) {
    struct Case {
        const char* settings;
        cadsim::CadState state;
        // Empty means that AutoCAD is reached and the acquisition succeeds.
        std::optional<CadFailure> failure;
        const char16_t* progId;
    };
    // In the third case the simulated CAD is running, but the settings name version 25, which it
    // does not answer for, so the result is NotInstalled and the line must name 25. The first two
    // cases have an empty file and so look for the default, 24.
    const Case cases[] = {
        {"", cadsim::CadState::NotInstalled, CadFailure::NotInstalled, u"AutoCAD.Application.24"},
        {"", cadsim::CadState::NotRunning, CadFailure::NotRunning, u"AutoCAD.Application.24"},
        {"[MorvQRN]\nProgID=AutoCAD.Application.25\n", cadsim::CadState::Running,
         CadFailure::NotInstalled, u"AutoCAD.Application.25"},
        // The version-independent ProgID that the simulated CAD answers for as well.
        {"[MorvQRN]\nProgID=AutoCAD.Application\n", cadsim::CadState::Running, std::nullopt,
         u"AutoCAD.Application"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(toUtf8(k.progId));
        writeSettingsFile(k.settings);
        TveskQRNForm form(path_);
        const MainFormControls c(form);
        cadsim::SimCad cad;
        cad.open(cadsim::readDxfBytes(exampleDrawing(), u"C:\\図面\\a.dwg"));
        cad.setState(k.state);
        form.attachCad(cad.automation(), cad.desktop());
        // Kept to show that a failed acquisition leaves the caption as it was.
        const QString caption = form.windowTitle();
        c.Button1->click();
        if (!k.failure) {
            EXPECT_TRUE(c.Button2->isEnabled());
            EXPECT_TRUE(c.StatusBar1->currentMessage().isEmpty());
            continue;
        }
        // The wording comes from cadFailureLine, so the test fixes where the line appears and
        // which ProgID it is for, not its exact text.
        const QString line = toQString(*cadFailureLine(*k.failure, k.progId));
        EXPECT_TRUE(c.Memo1->toPlainText().endsWith(line)) << c.Memo1->toPlainText().toStdString();
        EXPECT_EQ(c.StatusBar1->currentMessage(), line);
        EXPECT_FALSE(c.Button2->isEnabled());
        EXPECT_EQ(form.windowTitle(), caption);
        // The next action takes the line away from the status bar.
        cad.setState(cadsim::CadState::Running);
        // Needed for the case with version 25, which would go on failing even with the CAD
        // running. For the other two it sets the value already in use.
        form.table().connection()->setProgId(u"AutoCAD.Application.24");
        c.Button1->click();
        EXPECT_TRUE(c.StatusBar1->currentMessage().isEmpty());
        EXPECT_TRUE(c.Button2->isEnabled());
    }
}

TEST_F(MainForm, ProcessMessagesLetsPendingEventsRun) {
    TveskQRNForm form(path_);
    bool ran = false;
    // A zero timer fires only when events are processed, so the flag stays false unless
    // letMessagesRun really runs the event loop.
    QTimer::singleShot(0, &form, [&] { ran = true; });
    form.uiPort().letMessagesRun();
    EXPECT_TRUE(ran);
}

TEST_F(MainForm, MinimiseAndRestore) {
    TveskQRNForm form(path_);
    form.show();
    QCoreApplication::processEvents();
    form.uiPort().stepAside();
    EXPECT_TRUE(form.windowState() & Qt::WindowMinimized);
    // Maximised before coming back, so comeBack must clear this state as well as the minimised one
    // and return the window to its normal size.
    form.showMaximized();
    form.uiPort().comeBack();
    EXPECT_FALSE(form.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized));
    EXPECT_TRUE(form.isVisible());
}

}  // namespace
}  // namespace quernel
