// The whole program as a user meets it on a machine without AutoCAD: the main window and the
// simulated CAD's drawing window on the sample drawing; "取得" with the table picked by dragging
// a window around it; a cell typed; "更新"; the drawing saved and read back. Screenshots of both
// windows land beside the test for a person to look at.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "app/cad_backend.h"
#include "app/program.h"
#include "cadsim/dxf.h"
#include "cadsim/viewer/drawing_window.h"
#include "common/qt/qt_text.h"
#include "tests/common/main_form_controls.h"

namespace quernel {
namespace {

namespace fs = std::filesystem;

// Not-blank: the image holds more than one colour in a good share of its pixels.
int distinctColours(const QImage& image) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            seen.insert(image.pixel(x, y));
    return static_cast<int>(seen.size());
}

TEST(Smoke, PickTheSampleTableEditUpdateAndSave) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "smoke_test";
    char* argv[] = {name, nullptr};
    QuernelApplication app(argc, argv);
    std::vector<QString> errors;
    app.showError = [&](const QString& text) { errors.push_back(text); };

    const fs::path dir = fs::path(QUERNEL_SCREENSHOT_DIR) / "smoke";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path drawing = dir / "parts-list.dxf";
    fs::copy_file(fs::path(QUERNEL_SOURCE_DIR) / "examples" / "parts-list.dxf", drawing);

    cadsim::SimCad cad;
    ASSERT_EQ(openDrawing(cad, drawing.string()), "");
    ProgramWindows windows = createProgramWindows((dir / "quernel.ini").string());
    TveskQRNForm& form = *windows.mainForm;
    form.attachCad(cad.automation(), cad.desktop());
    const testing::MainFormControls ui(form);
    cadsim::DrawingWindow drawingWindow(cad);
    cad.setPicker(drawingWindow.picker());
    drawingWindow.resize(1000, 700);
    drawingWindow.show();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&drawingWindow));

    // While "取得" waits in the pick: a window from left to right around the table, then Enter.
    bool picked = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(drawingWindow.isPicking());
        auto* view = drawingWindow.view();
        const QPoint from = view->toScreen(QPointF(-2, 58)).toPoint();  // the table: 0..160 x 0..56
        const QPoint to = view->toScreen(QPointF(162, -2)).toPoint();
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QTest::mouseMove(view, (from + to) / 2);
        QTest::mouseMove(view, to);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
        drawingWindow.grab().save(toQString(fromUtf8((dir / "picking.png").string())));
        QTest::keyClick(view, Qt::Key_Return);
        picked = true;
    });
    ui.Button1->click();
    ASSERT_TRUE(picked);
    ASSERT_TRUE(errors.empty()) << errors.front().toStdString();

    StringGrid& grid = form.session().grid();
    ASSERT_EQ(grid.rowCount(), 8);
    ASSERT_EQ(grid.colCount(), 6);
    EXPECT_EQ(grid.cell(2, 1), u"品名");
    EXPECT_EQ(grid.cell(2, 5), u"ブラケット");
    EXPECT_TRUE(ui.Button2->isEnabled());
    EXPECT_NE(ui.Memo1->toPlainText().indexOf(QStringLiteral("Select = 42")), -1)
        << ui.Memo1->toPlainText().toStdString();

    // A new note in an empty cell, a changed name, then "更新".
    grid.setCell(5, 2, u"新しい備考");
    grid.setCell(2, 5, u"ブラケット改");
    ui.Button2->click();
    EXPECT_NE(
        ui.Memo1->toPlainText().indexOf(QStringLiteral("[更新] 編集 = 1, 追加 = 1, 削除 = 0")), -1)
        << ui.Memo1->toPlainText().toStdString();
    EXPECT_TRUE(drawingWindow.isModified());

    const QImage mainShot = form.grab().toImage();
    const QImage drawingShot = drawingWindow.grab().toImage();
    mainShot.save(toQString(fromUtf8((dir / "main-window.png").string())));
    drawingShot.save(toQString(fromUtf8((dir / "drawing-window.png").string())));
    EXPECT_GT(distinctColours(mainShot), 8);
    EXPECT_GT(distinctColours(drawingShot), 4);

    ASSERT_TRUE(drawingWindow.save());
    const cadsim::Drawing saved = cadsim::readDxf(drawing.string());
    int found = 0;
    for (std::size_t i = 0; i < saved.size(); ++i) {
        if (saved.kind(i) != cadsim::EntityKind::Text) continue;
        const cadsim::Entity e = saved.entity(i);
        if (e.text == u"新しい備考" || e.text == u"ブラケット改") ++found;
        EXPECT_NE(e.text, u"ブラケット");
    }
    EXPECT_EQ(found, 2);
}

}  // namespace
}  // namespace quernel
