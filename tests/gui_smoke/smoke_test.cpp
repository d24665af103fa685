// The whole program as a user meets it on a machine without AutoCAD: the main window and the
// simulated CAD's drawing window on the sample drawing; "取得" with the table picked by dragging
// a window around it; a cell typed; "更新"; the drawing saved and read back. Screenshots of both
// windows land beside the test for a person to look at, and a picture of the two side by side
// for the README: beside the test, and also at the path in QUERNEL_README_PICTURE when that is
// set (tools/make-picture does so).
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "app/cad_backend.h"
#include "app/drawing_link.h"
#include "app/program.h"
#include "cadsim/drawing.h"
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

// A window as the desktop shows it: a plain title bar with its caption above its contents.
QImage withTitleBar(QWidget& window) {
    const QImage contents = window.grab().toImage();
    constexpr int bar = 26;
    QImage image(contents.width() + 2, contents.height() + bar + 1, QImage::Format_RGB32);
    image.fill(QColor(96, 96, 96));
    QPainter p(&image);
    p.fillRect(QRect(1, 1, contents.width(), bar - 1), QColor(228, 231, 236));
    QFont font = window.font();
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(10, 1, contents.width() - 20, bar - 1), Qt::AlignVCenter | Qt::AlignLeft,
               window.windowTitle());
    p.drawImage(1, bar, contents);
    return image;
}

// The two windows side by side, the drawing window on the left, on a plain desktop.
QImage sideBySide(const QImage& left, const QImage& right) {
    constexpr int margin = 16;
    QImage image(left.width() + right.width() + 3 * margin,
                 std::max(left.height(), right.height()) + 2 * margin, QImage::Format_RGB32);
    image.fill(QColor(58, 110, 165));
    QPainter p(&image);
    p.drawImage(margin, margin, left);
    p.drawImage(2 * margin + left.width(), margin, right);
    return image;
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
    linkDrawingWindow(form, drawingWindow);
    drawingWindow.resize(720, 520);
    drawingWindow.show();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&drawingWindow));
    drawingWindow.zoomExtents();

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

    StringGrid& grid = form.table().session().grid();
    ASSERT_EQ(grid.rowCount(), 8);
    ASSERT_EQ(grid.colCount(), 6);
    EXPECT_EQ(grid.cell(2, 1), u"品名");
    EXPECT_EQ(grid.cell(2, 5), u"ブラケット");
    EXPECT_TRUE(ui.Button2->isEnabled());
    EXPECT_NE(ui.Memo1->toPlainText().indexOf(QStringLiteral("Select = 42")), -1)
        << ui.Memo1->toPlainText().toStdString();

    // A new note in an empty cell, a changed name: both await "更新".
    grid.setCell(5, 2, u"新しい備考");
    grid.setCell(2, 5, u"ブラケット改");
    form.refreshPendingMarks();
    EXPECT_EQ(form.table().pendingCount(), 2);
    ui.Button2->click();
    EXPECT_EQ(form.table().pendingCount(), 0);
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

    // The README's picture: the two windows after "更新", one more cell typed and not yet
    // written back (its mark shows), the edited cell current.
    grid.setCell(5, 6, u"要確認");
    grid.setSelection(GridRect{2, 5, 2, 5});
    form.refreshPendingMarks();
    const QImage picture = sideBySide(withTitleBar(drawingWindow), withTitleBar(form));
    EXPECT_TRUE(picture.save(toQString(fromUtf8((dir / "two-windows.png").string()))));
    const QByteArray readmePicture = qgetenv("QUERNEL_README_PICTURE");
    if (!readmePicture.isEmpty()) {
        EXPECT_TRUE(picture.save(QString::fromLocal8Bit(readmePicture)));
    }

    ASSERT_TRUE(drawingWindow.save());
    const cadsim::Drawing saved = cadsim::readDxf(drawing.string());
    int found = 0;
    for (std::size_t i = 0; i < saved.size(); ++i) {
        if (saved.kind(i) != dxf::EntityKind::Text) continue;
        const cadsim::Entity e = saved.entity(i);
        if (e.text == u"新しい備考" || e.text == u"ブラケット改") ++found;
        EXPECT_NE(e.text, u"ブラケット");
    }
    EXPECT_EQ(found, 2);
}

}  // namespace
}  // namespace quernel
