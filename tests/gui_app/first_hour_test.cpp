// What a new user meets in the first hour with the two windows: opening a drawing in the
// drawing window, closing with unsaved changes, Save As, a pick that finds no table, cells that
// await "更新", Japanese in Qt's own dialogs, the log pane's share of a larger window, the
// smallest window, the candidates popup near the screen's edges, and a parts list whose texts
// carry AutoCAD's codes.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/cad_backend.h"
#include "app/drawing_link.h"
#include "app/input_list_form.h"
#include "app/main_form.h"
#include "app/program.h"
#include "app/settings.h"
#include "cadlink/cad_commands.h"
#include "cadsim/viewer/drawing_window.h"
#include "common/qt/qt_text.h"
#include "grid/snapshot.h"
#include "tablefile/tsv.h"
#include "tests/cadlink/table_dxf.h"
#include "tests/common/file_bytes.h"
#include "tests/common/main_form_controls.h"
#include "tests/common/qt_environment.h"
#include "tests/common/test_folder.h"

#ifdef QUERNEL_XLSX
#include "tablefile/grid_workbook.h"
#endif

namespace quernel {
namespace {

namespace fs = std::filesystem;
using testing::MainFormControls;
using testing::slurp;

QuernelApplication* app = nullptr;

[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing::QtEnvironment<QuernelApplication>(app));

// The program as it starts without AutoCAD, on a copy of the sample drawing in a folder of the
// test's own: the simulated CAD, the three windows, the drawing window linked to the main one.
// The drawing window's questions and errors, and the main window's error display, are answered
// here. The CAD picks everything it is asked to pick unless a test sets another picker.
class Desk : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = testing::freshTestFolder("quernel_first_hour_");
        drawing_ = dir_ / "parts-list.dxf";
        fs::copy_file(fs::path(QUERNEL_SOURCE_DIR) / "examples" / "parts-list.dxf", drawing_);
        app->showError = [this](const QString& text) { errors.push_back(text); };
    }
    void TearDown() override {
        drawingWindow_.reset();
        windows_ = ProgramWindows{};
        fs::remove_all(dir_);
    }

    // Starts the program with the drawing at `path` (or none readable) in the CAD.
    void start(const std::string& path) {
        startError = openDrawing(cad, path);
        windows_ = createProgramWindows((dir_ / "quernel.ini").string());
        form().attachCad(cad.automation(), cad.desktop());
        drawingWindow_ = std::make_unique<cadsim::DrawingWindow>(cad);
        cadsim::DrawingWindowHooks& hooks = drawingWindow_->hooks();
        hooks.askSave = [this](QWidget*, const QString&) {
            ++asked;
            return answer;
        };
        hooks.showError = [this](QWidget*, const QString& text) { errors.push_back(text); };
        hooks.openFileName = [this](QWidget*) { return openPath; };
        hooks.saveFileName = [this](QWidget*, const QString&) { return savePath; };
        hooks.askYesNo = [this](QWidget*, const QString& text) {
            errors.push_back(text);
            return false;
        };
        form().setUnwrittenQuestion([this](const QString& text, bool closing) {
            unwrittenQuestions.push_back({text, closing});
            return unwrittenAnswer;
        });
        form().setMessageBox([this](const QString& text) { messages.push_back(text); });
        cad.setPicker(cadsim::pickEverything());
        linkDrawingWindow(form(), *drawingWindow_);
        controls_ = std::make_unique<MainFormControls>(form());
        drawingWindow_->show();
        form().show();
        form().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    }

    TveskQRNForm& form() { return *windows_.mainForm; }
    cadsim::DrawingWindow& drawingWindow() { return *drawingWindow_; }
    const MainFormControls& ui() const { return *controls_; }
    StringGrid& grid() { return form().table().session().grid(); }
    QLabel* pendingPanel() { return testing::control<QLabel>(form(), "PendingPanel"); }
    QString lastLogLine() const {
        return ui().Memo1->toPlainText().split(QLatin1Char('\n')).last();
    }
    bool loggedLine(const QString& line) const {
        return ui().Memo1->toPlainText().split(QLatin1Char('\n')).contains(line);
    }
    QString path(const char* name) const { return toQString(fromUtf8((dir_ / name).string())); }
    std::string settingsText() const { return slurp(dir_ / "quernel.ini"); }

    // The colour the grid shows in the middle of a cell.
    QColor cellColour(int col, int row) {
        GridWidget* widget = ui().StringGrid1;
        QImage image(widget->viewport()->size(), QImage::Format_ARGB32);
        widget->viewport()->render(&image);
        const QRect cell = widget->cellRect(col, row);
        // Inside the current cell's frame, before its text.
        return image.pixelColor(cell.left() + 2, cell.center().y());
    }

    // Types into the current cell through the grid's own keys, then Enter.
    void typeInto(int col, int row, const QString& text) {
        grid().setSelection(GridRect{col, row, col, row});
        ui().StringGrid1->setFocus();
        QTest::keyClicks(QApplication::focusWidget(), text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();  // the marks are counted once the change is done
    }

    cadsim::SimCad cad;
    std::string startError;
    std::vector<QString> errors;
    int asked = 0;
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    // The main window's question about cells not yet written back, and its own message boxes.
    std::vector<std::pair<QString, bool>> unwrittenQuestions;
    TveskQRNForm::UnwrittenAnswer unwrittenAnswer = TveskQRNForm::UnwrittenAnswer::Cancel;
    std::vector<QString> messages;
    QString openPath, savePath;
    fs::path drawing_;

    ProgramWindows windows_;

  private:
    fs::path dir_;
    std::unique_ptr<cadsim::DrawingWindow> drawingWindow_;
    std::unique_ptr<MainFormControls> controls_;
};

// ---- opening a drawing in the drawing window ---------------------------------------------------

TEST_F(Desk, ADrawingOpenedInTheDrawingWindowIsTheOneAcquiredFrom) {
    const fs::path junk = fs::path(drawing_).replace_filename("junk.dxf");
    std::ofstream(junk, std::ios::binary) << "no drawing";
    start(junk.string());
    ASSERT_FALSE(startError.empty());
    ASSERT_EQ(cad.state(), cadsim::CadState::RunningNoDrawing);

    openPath = toQString(fromUtf8(drawing_.string()));
    drawingWindow().openWithDialog();
    EXPECT_EQ(cad.state(), cadsim::CadState::Running);
    EXPECT_EQ(cad.desktop().window(cad.window())->title, u"AutoCAD 2023 - [parts-list.dxf]");
    ui().Button1->click();
    EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
    EXPECT_EQ(grid().cell(2, 5), u"ブラケット");
    EXPECT_EQ(form().windowTitle(), openPath);
    EXPECT_TRUE(ui().Button2->isEnabled());
}

// ---- closing with unsaved changes --------------------------------------------------------------

struct CloseCase {
    const char* name;
    QMessageBox::StandardButton answer;
    bool closes, saved;
};

class CloseWithUnsavedChanges : public Desk, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseWithUnsavedChanges, CancelCancelsTheWholeClose) {
    const CloseCase& c = GetParam();
    start(drawing_.string());
    ui().Button1->click();
    grid().setCell(2, 5, u"ブラケット改");
    ui().Button2->click();
    grid().setCell(2, 6, u"まだ更新していない");
    ASSERT_TRUE(drawingWindow().isModified());
    answer = c.answer;
    // The cell typed and not written back is given up first; then the drawing is asked about.
    unwrittenAnswer = TveskQRNForm::UnwrittenAnswer::Discard;

    EXPECT_EQ(form().close(), c.closes);
    EXPECT_EQ(unwrittenQuestions.size(), 1u);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(form().isVisible(), !c.closes);
    EXPECT_EQ(drawingWindow().isVisible(), !c.closes);
    // Only a close that happens saves the settings.
    EXPECT_EQ(fs::exists(fs::path(form().settingsPath())), c.closes);
    EXPECT_EQ(slurp(drawing_).find("ブラケット改") != std::string::npos, c.saved);
    if (!c.closes) {
        EXPECT_EQ(grid().cell(2, 6), u"まだ更新していない");
        EXPECT_TRUE(drawingWindow().isModified());
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, CloseWithUnsavedChanges,
                         ::testing::Values(CloseCase{"Cancel", QMessageBox::Cancel, false, false},
                                           CloseCase{"No", QMessageBox::No, true, false},
                                           CloseCase{"Yes", QMessageBox::Yes, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Desk, ClosingWithNothingToSaveAsksNothing) {
    start(drawing_.string());
    EXPECT_TRUE(form().close());
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(drawingWindow().isVisible());
}

// ---- Save As ----------------------------------------------------------------------------------

TEST_F(Desk, SaveAsRenamesTheCaptionAndTheCadWindow) {
    start(drawing_.string());
    const QString before = toQString(fromUtf8(drawing_.string()));
    ui().Button1->click();
    ASSERT_EQ(form().windowTitle(), before);

    savePath = path("copy.dxf");
    ASSERT_TRUE(drawingWindow().saveAs());
    EXPECT_EQ(form().windowTitle(), savePath);
    EXPECT_EQ(cad.desktop().window(cad.window())->title, u"AutoCAD 2023 - [copy.dxf]");
    // The CAD's document now has the new name: the next acquisition says so as well.
    ui().Button1->click();
    EXPECT_EQ(form().windowTitle(), savePath);
    EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
}

TEST_F(Desk, SaveAsBeforeAnyAcquisitionKeepsTheProgramsCaption) {
    start(drawing_.string());
    savePath = path("copy.dxf");
    ASSERT_TRUE(drawingWindow().saveAs());
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Morv23_Quernel  2023.2.10"));
}

// ---- a pick without a table --------------------------------------------------------------------

TEST_F(Desk, APickWithoutATableSaysSoInPlainJapanese) {
    start(drawing_.string());
    cad.setPicker(cadsim::pickCancel());
    ui().Button1->click();
    EXPECT_EQ(lastLogLine(), toQString(kPickCancelledLine));
    // Only the title, outside the table.
    cad.setPicker(cadsim::pickWindow(-1, 57, 40, 70));
    ui().Button1->click();
    EXPECT_TRUE(ui().Memo1->toPlainText().startsWith(QStringLiteral("Select = 1\n")));
    EXPECT_EQ(lastLogLine(), toQString(kNoTableLine));
    EXPECT_FALSE(ui().Button2->isEnabled());
}

// ---- cells that await "更新" --------------------------------------------------------------------

TEST_F(Desk, EditedCellsAreMarkedUntilTheyAreWrittenBack) {
    start(drawing_.string());
    const QColor plain = ui().StringGrid1->palette().color(QPalette::Base);
    ui().Button1->click();
    EXPECT_EQ(cellColour(2, 5), plain);
    EXPECT_TRUE(pendingPanel()->text().isEmpty());

    typeInto(2, 5, QStringLiteral("X"));  // an edit
    typeInto(5, 2, QStringLiteral("Y"));  // a new text
    grid().setSelection(GridRect{1, 7, 1, 7});
    EXPECT_EQ(form().table().pendingCount(), 2);
    EXPECT_EQ(cellColour(2, 5), TveskQRNForm::PendingColor);
    EXPECT_EQ(cellColour(5, 2), TveskQRNForm::PendingColor);
    EXPECT_EQ(cellColour(3, 5), plain);
    EXPECT_EQ(pendingPanel()->text(), QStringLiteral("未更新 2 件"));

    // The edit fails and keeps its mark; the new text is written and loses it.
    cad.failOn("TextString.put", 2);  // the first is the new text's, in row 2
    ui().Button2->click();
    EXPECT_EQ(form().table().pendingCount(), 1);
    EXPECT_EQ(cellColour(2, 5), TveskQRNForm::PendingColor);
    EXPECT_EQ(cellColour(5, 2), plain);
    EXPECT_EQ(pendingPanel()->text(), QStringLiteral("未更新 1 件"));

    ui().Button2->click();
    EXPECT_EQ(form().table().pendingCount(), 0);
    EXPECT_EQ(cellColour(2, 5), plain);
    EXPECT_TRUE(pendingPanel()->text().isEmpty());
}

TEST_F(Desk, ANewAcquisitionClearsTheMarksAndNoneShowBeforeTheFirst) {
    start(drawing_.string());
    typeInto(1, 1, QStringLiteral("Z"));  // the start grid belongs to no drawing
    EXPECT_EQ(form().table().pendingCount(), 0);
    ui().Button1->click();
    typeInto(2, 5, QStringLiteral("X"));
    EXPECT_EQ(form().table().pendingCount(), 1);
    unwrittenAnswer = TveskQRNForm::UnwrittenAnswer::Discard;  // asked first: see below
    ui().Button1->click();
    EXPECT_EQ(unwrittenQuestions.size(), 1u);
    EXPECT_EQ(form().table().pendingCount(), 0);
    EXPECT_EQ(cellColour(2, 5), ui().StringGrid1->palette().color(QPalette::Base));
}

// ---- nothing typed is lost without a question ---------------------------------------------------

struct AcquireCase {
    const char* name;
    TveskQRNForm::UnwrittenAnswer answer;
    bool acquires;     // a new table replaces the grid
    const char* cell;  // cell (2, 5) afterwards
    bool inDrawing;    // the typed text reached the drawing
    int pendingAfter;
};

class AcquireWithUnwrittenCells : public Desk, public ::testing::WithParamInterface<AcquireCase> {};

TEST_P(AcquireWithUnwrittenCells, AsksFirstAndDoesWhatTheAnswerSays) {
    const AcquireCase& c = GetParam();
    start(drawing_.string());
    ui().Button1->click();
    ASSERT_TRUE(unwrittenQuestions.empty());  // nothing to lose yet: no question
    typeInto(2, 5, QStringLiteral("BRK-B"));
    typeInto(2, 6, QStringLiteral("SW-M10"));
    ASSERT_EQ(form().table().pendingCount(), 2);
    ui().Memo1->clear();
    unwrittenAnswer = c.answer;
    const QString selectLine = QStringLiteral("Select = ");

    ui().Button1->click();
    ASSERT_EQ(unwrittenQuestions.size(), 1u);
    EXPECT_FALSE(unwrittenQuestions[0].second);  // acquiring, not closing
    EXPECT_TRUE(unwrittenQuestions[0].first.contains(QStringLiteral("2 件")))
        << unwrittenQuestions[0].first.toStdString();
    EXPECT_EQ(ui().Memo1->toPlainText().contains(selectLine), c.acquires);
    EXPECT_EQ(grid().cell(2, 5), fromUtf8(c.cell));
    EXPECT_EQ(cad.drawing().fileName.empty(), false);
    bool inDrawing = false;
    const cadsim::Drawing& d = cad.drawing();
    for (std::size_t i = 0; i < d.size(); ++i)
        inDrawing = inDrawing || (!d.erased(i) && d.view(i).text == u"BRK-B");
    EXPECT_EQ(inDrawing, c.inDrawing);
    EXPECT_EQ(form().table().pendingCount(), c.pendingAfter);
    EXPECT_TRUE(messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AcquireWithUnwrittenCells,
    ::testing::Values(
        AcquireCase{"Cancel", TveskQRNForm::UnwrittenAnswer::Cancel, false, "BRK-B", false, 2},
        AcquireCase{"Discard", TveskQRNForm::UnwrittenAnswer::Discard, true, "ブラケット", false,
                    0},
        AcquireCase{"WriteBack", TveskQRNForm::UnwrittenAnswer::WriteBack, true, "BRK-B", true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Cells that could not be written back stop the acquisition rather than being thrown away.
TEST_F(Desk, AWriteBackThatLeavesCellsPendingStopsTheAcquisition) {
    start(drawing_.string());
    ui().Button1->click();
    typeInto(2, 5, QStringLiteral("BRK-B"));
    cad.failOn("TextString.put", 1);
    unwrittenAnswer = TveskQRNForm::UnwrittenAnswer::WriteBack;
    ui().Button1->click();
    EXPECT_EQ(grid().cell(2, 5), u"BRK-B");
    EXPECT_EQ(form().table().pendingCount(), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("1 件のセルを図面に書き込めなかったため")))
        << messages[0].toStdString();
}

// A pick cancelled or of nothing keeps the grid, typed cells and their marks included.
TEST_F(Desk, ACancelledOrEmptyPickKeepsWhatWasTyped) {
    start(drawing_.string());
    ui().Button1->click();
    typeInto(2, 5, QStringLiteral("BRK-B"));
    const QColor pending = cellColour(2, 5);
    unwrittenAnswer = TveskQRNForm::UnwrittenAnswer::Discard;
    for (const cadsim::Picker& picker : {cadsim::pickCancel(), cadsim::pickIds({})}) {
        cad.setPicker(picker);
        ui().Button1->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(grid().cell(2, 5), u"BRK-B");
        EXPECT_EQ(form().table().pendingCount(), 1);
        EXPECT_EQ(cellColour(2, 5), pending);
        EXPECT_EQ(pendingPanel()->text(), QStringLiteral("未更新 1 件"));
        EXPECT_TRUE(ui().Button2->isEnabled());
    }
}

struct QuitCase {
    const char* name;
    TveskQRNForm::UnwrittenAnswer answer;
    bool closes, inDrawingFile;
};

class CloseWithUnwrittenCells : public Desk, public ::testing::WithParamInterface<QuitCase> {};

// The drawing itself has no unsaved change: only the cells typed into the grid would be lost.
TEST_P(CloseWithUnwrittenCells, AsksFirstAndDoesWhatTheAnswerSays) {
    const QuitCase& c = GetParam();
    start(drawing_.string());
    ui().Button1->click();
    typeInto(2, 5, QStringLiteral("BRK-B"));
    ASSERT_FALSE(drawingWindow().isModified());
    unwrittenAnswer = c.answer;
    answer = QMessageBox::Yes;  // and save the drawing when it is asked about

    EXPECT_EQ(form().close(), c.closes);
    ASSERT_EQ(unwrittenQuestions.size(), 1u);
    EXPECT_TRUE(unwrittenQuestions[0].second);
    EXPECT_EQ(form().isVisible(), !c.closes);
    EXPECT_EQ(drawingWindow().isVisible(), !c.closes);
    EXPECT_EQ(fs::exists(fs::path(form().settingsPath())), c.closes);
    EXPECT_EQ(slurp(drawing_).find("BRK-B") != std::string::npos, c.inDrawingFile);
    if (!c.closes) {
        EXPECT_EQ(grid().cell(2, 5), u"BRK-B");
        EXPECT_EQ(form().table().pendingCount(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CloseWithUnwrittenCells,
    ::testing::Values(QuitCase{"Cancel", TveskQRNForm::UnwrittenAnswer::Cancel, false, false},
                      QuitCase{"Discard", TveskQRNForm::UnwrittenAnswer::Discard, true, false},
                      QuitCase{"WriteBack", TveskQRNForm::UnwrittenAnswer::WriteBack, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the log pane shows what an action wrote -----------------------------------------------

TEST_F(Desk, TheLogShowsTheLinesAnAcquisitionOrWriteBackJustWrote) {
    start(drawing_.string());
    QPlainTextEdit* log = ui().Memo1;
    const auto lastLineShown = [log] {
        QTextCursor last(log->document()->lastBlock());
        return log->viewport()->rect().contains(log->cursorRect(last).center());
    };
    struct : ClipboardPort {
        bool tryPutText(const Text&) override { return true; }
        Text getText() override { return {}; }
    } clipboard;
    form().setClipboard(&clipboard);
    ui().Button1->click();
    EXPECT_EQ(lastLogLine(),
              QStringLiteral("表を取得しました（7 行 × 5 列、文字のあるセル 31 個）。"));
    EXPECT_TRUE(lastLineShown());

    // A copy fills the pane and shows it from its first line, as before; the write-back's lines
    // come below and are shown all the same.
    grid().setSelection(GridRect{1, 1, 5, 7});
    QTest::keyClick(ui().StringGrid1, Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(log->verticalScrollBar()->value(), 0);
    const QString copied = log->toPlainText();
    typeInto(2, 5, QStringLiteral("BRK-B"));
    ui().Button2->click();
    EXPECT_TRUE(log->toPlainText().startsWith(copied.left(20)));  // the lines before stay
    EXPECT_EQ(lastLogLine(),
              QStringLiteral("図面の文字 1 個を書き換え、未更新のセルは残っていません。"));
    EXPECT_TRUE(lastLineShown());
    const QStringList lines = log->toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("[更新] 編集 = 1, 追加 = 0, 削除 = 0"));
}

// ---- the table to Excel and back -------------------------------------------------------------

#ifdef QUERNEL_XLSX
TEST_F(Desk, TheTableGoesToExcelAndComesBackAsEditsAwaitingTheWriteBack) {
    start(drawing_.string());
    ui().Button1->click();
    std::vector<QString> messages;
    form().setMessageBox([&](const QString& text) { messages.push_back(text); });
    QString asked;
    QString answer = path("table.xlsx");
    form().setFileNameAsker([&](bool, const QString& suggested) {
        asked = suggested;
        return answer;
    });

    ui().N22->trigger();
    EXPECT_EQ(asked, path("parts-list.xlsx"));  // beside the drawing, under its name
    EXPECT_EQ(lastLogLine(), QStringLiteral("Excel に書き出しました: ") + answer);
    const std::string written = toUtf8(toText(answer));
    EXPECT_EQ(tablefile::gridTexts(grid()), tablefile::gridTexts([&] {
                  StringGrid g;
                  const auto rows = tablefile::readGridWorkbook(written, grid());
                  g.setRowCount(static_cast<std::int32_t>(rows.size()));
                  g.setColCount(static_cast<std::int32_t>(rows.at(0).size()));
                  for (std::size_t r = 0; r < rows.size(); ++r)
                      for (std::size_t c = 0; c < rows[r].size(); ++c)
                          g.setCell(static_cast<std::int32_t>(c), static_cast<std::int32_t>(r),
                                    rows[r][c]);
                  return g;
              }()));

    // The same workbook back: nothing changes, nothing awaits "更新".
    ui().N23->trigger();
    EXPECT_EQ(lastLogLine(), QStringLiteral("Excel から読み込みました: 0 セルが変わりました"));
    EXPECT_EQ(form().table().pendingCount(), 0);

    // A workbook edited elsewhere: its changed cell awaits "更新"; the drawing is not touched
    // until then, and the whole-grid undo takes the reading back.
    StringGrid edited;
    copyGrid(grid(), edited);
    edited.setCell(2, 5, u"ブラケット改");
    tablefile::writeGridWorkbook(toUtf8(toText(path("edited.xlsx"))), edited);
    answer = path("edited.xlsx");
    ui().N23->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(grid().cell(2, 5), u"ブラケット改");
    EXPECT_EQ(form().table().pendingCount(), 1);
    EXPECT_FALSE(drawingWindow().isModified());
    QTest::keyClick(ui().StringGrid1, Qt::Key_Z, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid().cell(2, 5), u"ブラケット");
    EXPECT_EQ(form().table().pendingCount(), 0);
    ui().N23->trigger();
    ui().Button2->click();
    const QStringList lines = ui().Memo1->toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("[更新] 編集 = 1, 追加 = 0, 削除 = 0"));
    EXPECT_TRUE(drawingWindow().isModified());

    // A workbook of another shape is refused with both shapes, and nothing changes.
    edited.setRowCount(edited.rowCount() - 1);
    tablefile::writeGridWorkbook(toUtf8(toText(path("short.xlsx"))), edited);
    answer = path("short.xlsx");
    const Text before = grid().cell(2, 7);
    ui().N23->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("ブック: 7 行 × 6 列、表: 8 行 × 6 列")))
        << messages[0].toStdString();
    EXPECT_EQ(grid().cell(2, 7), before);

    // A file that is no workbook: one message, nothing changes.
    answer = path("parts-list.dxf");
    ui().N23->trigger();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[1].startsWith(QStringLiteral("Excel ブックを読み込めませんでした。")));
    // Cancelled: nothing at all.
    answer.clear();
    ui().N22->trigger();
    ui().N23->trigger();
    EXPECT_EQ(messages.size(), 2u);
}
#endif

// ---- Japanese in Qt's own windows and in ours
// ----------------------------------------------------

TEST(Japanese, QtsOwnButtonsAndEditMenusSpeakJapanese) {
    ASSERT_TRUE(app->qtTranslated()) << "qtbase_ja.qm not found (Debian: qt6-translations-l10n)";
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
    QLineEdit edit;
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList entries;
    for (const QAction* a : menu->actions())
        entries << a->text();
    EXPECT_FALSE(entries.join(u' ').contains(QStringLiteral("Paste")))
        << entries.join(u' ').toStdString();
    EXPECT_TRUE(entries.join(u' ').contains(QStringLiteral("貼り付け")))
        << entries.join(u' ').toStdString();
}

TEST_F(Desk, FileAndDrawingErrorsAreInJapanese) {
    start((fs::path(drawing_).replace_filename("missing.dxf")).string());
    EXPECT_EQ(startError.rfind("図面を開けませんでした。", 0), 0u) << startError;
    EXPECT_NE(startError.find("このファイルはありません。"), std::string::npos) << startError;

    const fs::path broken = fs::path(drawing_).replace_filename("broken.dxf");
    std::ofstream(broken, std::ios::binary) << "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nabc\n";
    EXPECT_FALSE(drawingWindow().openFile(toQString(fromUtf8(broken.string()))));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].contains(
        QStringLiteral("8 行目: グループコード 10 には数値が入るはずですが「abc」とあります")))
        << errors[0].toStdString();
}

// ---- the log pane's share of a larger window ------------------------------------------------

TEST_F(Desk, TheLogPaneTakesItsShareOfTheGrowthAndTheUserCanChangeIt) {
    start(drawing_.string());
    const MainFormControls& c = ui();
    // The designed size: the designed layout, whatever the share.
    EXPECT_EQ(c.StringGrid1->geometry(), QRect(8, 41, 619, 215));
    EXPECT_EQ(c.Memo1->geometry(), QRect(0, 259, 635, 61));

    form().resize(835, 549);  // 200 higher: a quarter of it goes to the log pane
    EXPECT_EQ(c.StringGrid1->geometry(), QRect(8, 41, 819, 365));
    EXPECT_EQ(c.Memo1->geometry(), QRect(0, 409, 835, 111));
    EXPECT_EQ(c.ProgressBar1->geometry(), QRect(0, 519, 835, 12));

    // Dragging the border between the grid and the log pane 60 pixels up.
    QWidget* border = testing::control<QWidget>(form(), "LogSplitter");
    ASSERT_EQ(border->geometry(), QRect(0, 406, 835, 3));
    const QPoint grab(100, 1);
    auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButton b, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(p), border->mapToGlobal(QPointF(p)), b, held, Qt::NoModifier);
        QApplication::sendEvent(border, &e);
    };
    send(QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, grab - QPoint(0, 60), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, grab - QPoint(0, 60), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(form().logShare(), 55);
    EXPECT_EQ(c.Memo1->geometry(), QRect(0, 349, 835, 171));
    EXPECT_EQ(c.StringGrid1->geometry(), QRect(8, 41, 819, 305));

    // Remembered: the next start at a larger size shares the same way.
    ASSERT_TRUE(form().close());
    EXPECT_NE(settingsText().find("LogShare=55\n"), std::string::npos) << settingsText();
    TveskQRNForm again((fs::path(form().settingsPath())).string());
    EXPECT_EQ(again.logShare(), 55);
    again.show();
    again.resize(835, 549);
    EXPECT_EQ(MainFormControls(again).Memo1->geometry(), QRect(0, 349, 835, 171));
    again.resize(635, 349);
    EXPECT_EQ(MainFormControls(again).Memo1->geometry(), QRect(0, 259, 635, 61));
}

TEST_F(Desk, TheWindowKeepsEveryControlWithinReach) {
    start(drawing_.string());
    form().resize(320, 160);
    QCoreApplication::processEvents();
    const QSize size = form().size();
    EXPECT_EQ(size, form().minimumSize());
    EXPECT_LT(size.width(), 635);
    EXPECT_LT(size.height(), 349);
    const MainFormControls& c = ui();
    for (QWidget* w : std::initializer_list<QWidget*>{c.Button1, c.Button2, c.Panel2, c.Panel1,
                                                      c.SpeedButton1, c.StatusBar1}) {
        EXPECT_TRUE(form().rect().contains(w->geometry())) << w->objectName().toStdString();
    }
    // The grid still shows its header row and a data row above its scroll bar, and the log
    // pane keeps its height.
    EXPECT_GE(c.StringGrid1->height(), 2 * 21 + 1);
    EXPECT_EQ(c.Memo1->height(), 61);
    EXPECT_EQ(c.StringGrid1->geometry().bottom() + 4, c.Memo1->y());
}

// ---- merged cells -------------------------------------------------------------------------------

TEST_F(Desk, AMergedCellIsShownClickedEditedAndWrittenAsOne) {
    const fs::path drawing = fs::path(drawing_).replace_filename("merged.dxf");
    std::ofstream(drawing, std::ios::binary) << testing::partsListWithMergedCells().str();
    start(drawing.string());
    ui().Button1->click();
    ASSERT_EQ(grid().cell(1, 1), u"部品表");
    EXPECT_EQ(grid().areaOf(3, 1), (GridRect{1, 1, 4, 1}));
    EXPECT_EQ(grid().cell(4, 4), u"12");
    EXPECT_EQ(grid().areaOf(4, 5), (GridRect{4, 4, 4, 5}));

    // Drawn as one cell: no grid line where the border is not drawn.
    GridWidget* widget = ui().StringGrid1;
    const QRect title = widget->cellRect(3, 1);
    EXPECT_EQ(title, widget->cellRect(1, 1));
    EXPECT_EQ(title.left(), widget->cellRect(1, 2).left());
    EXPECT_EQ(title.right(), widget->cellRect(4, 2).right());
    const QRect twoRows = widget->cellRect(4, 5);
    EXPECT_EQ(twoRows.top(), widget->cellRect(3, 4).top());
    EXPECT_EQ(twoRows.bottom(), widget->cellRect(3, 5).bottom());
    QImage image(widget->viewport()->size(), QImage::Format_ARGB32);
    widget->viewport()->render(&image);
    const int hidden = widget->cellRect(3, 2).left() - 1;  // the line left of column 3
    EXPECT_EQ(image.pixelColor(hidden, widget->cellRect(1, 2).center().y()), GridWidget::LineColor);
    EXPECT_NE(image.pixelColor(hidden, title.center().y()), GridWidget::LineColor);

    // A click on its right half makes it current; F2 opens the editor over all of it.
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, {},
                      QPoint(widget->cellRect(4, 2).center().x(), title.center().y()));
    EXPECT_EQ(grid().col(), 1);
    EXPECT_EQ(grid().row(), 1);
    QTest::keyClick(widget, Qt::Key_F2);
    ASSERT_TRUE(widget->editor() && widget->editor()->isVisible());
    EXPECT_EQ(widget->editor()->geometry(), title);
    EXPECT_EQ(widget->editor()->text(), QStringLiteral("部品表"));
    widget->editor()->end(false);
    QTest::keyClicks(widget->editor(), QStringLiteral(" (2)"));
    QTest::keyClick(widget->editor(), Qt::Key_Return);
    // The lower half of the two-row cell; the arrow keys step over it as one.
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, {},
                      QPoint(twoRows.center().x(), widget->cellRect(3, 5).center().y()));
    EXPECT_EQ(grid().col(), 4);
    EXPECT_EQ(grid().row(), 4);
    QTest::keyClick(widget, Qt::Key_Up);
    EXPECT_EQ(grid().row(), 3);
    QTest::keyClick(widget, Qt::Key_Down);
    EXPECT_EQ(grid().row(), 4);
    QTest::keyClicks(widget, QStringLiteral("16"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Down from it: the next merged cell, still empty.
    QTest::keyClick(widget, Qt::Key_Down);
    EXPECT_EQ(grid().row(), 6);
    QTest::keyClicks(widget, QStringLiteral("20"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(form().table().pendingCount(), 3);

    ui().Button2->click();
    EXPECT_TRUE(loggedLine(QStringLiteral("[更新] 編集 = 2, 追加 = 1, 削除 = 0")));
    ui().Button1->click();
    EXPECT_EQ(grid().cell(1, 1), u"部品表 (2)");
    EXPECT_EQ(grid().cell(4, 4), u"16");
    EXPECT_EQ(grid().cell(4, 6), u"20");
    EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
}

// ---- the candidates popup near the screen's edges ----------------------------------------------

TEST_F(Desk, TheCandidatesPopupStaysOnTheScreen) {
    start(drawing_.string());
    ui().Button1->click();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    TInputListForm& popup = *windows_.inputListForm;
    QRect shownAt;
    form().setModalRunner([&](QDialog& d) {
        shownAt = d.frameGeometry();
        return static_cast<int>(QDialog::Rejected);
    });
    // The window against each corner of the screen, the current cell in the column of names.
    const QPoint corners[] = {area.topLeft(), area.topRight() - QPoint(form().width(), 0),
                              area.bottomLeft() - QPoint(200, form().height() - 100),
                              area.bottomRight() - QPoint(form().width() - 400, 0)};
    for (const QPoint& corner : corners) {
        form().move(corner);
        QCoreApplication::processEvents();
        grid().setSelection(GridRect{2, 7, 2, 7});
        shownAt = QRect();
        ASSERT_TRUE(form().makeInputList());
        EXPECT_TRUE(area.contains(shownAt)) << corner.x() << "," << corner.y();
        EXPECT_EQ(shownAt.size(), popup.frameGeometry().size());
    }
}

// ---- AutoCAD's codes in a parts list ----------------------------------------------------------

// The grid shows what AutoCAD draws, the candidates too; what is typed goes back as codes. The
// switch keeps the codes as written from the next "取得". Screenshots of both windows land
// beside the test for a person to look at.
TEST_F(Desk, APartsListShowsItsCodesAsSymbolsAndWritesThemBack) {
    testing::DxfBuilder b;
    b.grid({0, 20, 60, 90}, {40, 30, 20, 10, 0});
    b.text("%%u部品表%%u", 2, 33).text("寸法", 22, 33).text("角度", 62, 33);
    b.text("シャフト", 2, 23).text("%%c20", 22, 23).text("45%%d", 62, 23);
    b.text("ピン", 2, 13).text("%%C5 %%p0.1", 22, 13).text("%%176", 62, 13);
    b.text("座金", 2, 3);
    const fs::path drawing = drawing_.parent_path() / "codes.dxf";
    testing::spit(drawing, b.str());
    start(drawing.string());
    QAction* codesSwitch = ui().N26;
    ASSERT_TRUE(codesSwitch->isChecked());
    drawingWindow().zoomExtents();
    ui().Button1->click();
    EXPECT_EQ(grid().cell(1, 1), u"部品表");
    EXPECT_EQ(grid().cell(2, 2), u"⌀20");
    EXPECT_EQ(grid().cell(2, 3), u"⌀5 ±0.1");
    EXPECT_EQ(grid().cell(3, 3), u"°");

    typeInto(2, 4, QStringLiteral("%%c8"));  // as an AutoCAD user types it
    grid().setCell(3, 2, u"30°");
    EXPECT_EQ(form().table().pendingCount(), 2);
    QStringList offered;
    form().setModalRunner([&](QDialog&) {
        for (int i = 0; i < windows_.inputListForm->ListBox1->count(); ++i)
            offered << windows_.inputListForm->ListBox1->item(i)->text();
        return static_cast<int>(QDialog::Rejected);
    });
    grid().setSelection(GridRect{2, 4, 2, 4});
    ASSERT_TRUE(form().makeInputList());
    EXPECT_EQ(offered, (QStringList{QStringLiteral("⌀20"), QStringLiteral("⌀5 ±0.1"),
                                    QStringLiteral("⌀8"), QStringLiteral("寸法")}));
    const QString shots = QStringLiteral(QUERNEL_SCREENSHOT_DIR "/codes-");
    form().grab().save(shots + QStringLiteral("before-update.png"));

    ui().Button2->click();
    EXPECT_TRUE(loggedLine(QStringLiteral("[更新] 編集 = 1, 追加 = 1, 削除 = 0")));
    EXPECT_EQ(form().table().pendingCount(), 0);
    std::vector<std::string> strings;
    for (std::size_t i = 0; i < cad.drawing().size(); ++i)
        if (cad.drawing().kind(i) == dxf::EntityKind::Text)
            strings.push_back(toUtf8(cad.drawing().view(i).text));
    EXPECT_EQ(strings,
              (std::vector<std::string>{"%%u部品表%%u", "寸法", "角度", "シャフト", "%%c20",
                                        "30%%d", "ピン", "%%C5 %%p0.1", "%%176", "座金", "%%c8"}));
    EXPECT_EQ(grid().cell(2, 4), u"⌀8");
    form().grab().save(shots + QStringLiteral("main-window.png"));
    drawingWindow().grab().save(shots + QStringLiteral("drawing-window.png"));

    codesSwitch->trigger();
    EXPECT_FALSE(codesSwitch->isChecked());
    ui().Button1->click();
    EXPECT_EQ(grid().cell(1, 1), u"%%u部品表%%u");
    EXPECT_EQ(grid().cell(2, 4), u"%%c8");
    EXPECT_EQ(form().table().pendingCount(), 0);
    form().grab().save(shots + QStringLiteral("raw-codes.png"));
}

}  // namespace
}  // namespace quernel
