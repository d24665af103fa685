#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cadlink/automation.h"
#include "cadsim/drawing.h"
#include "cadsim/sim_cad.h"
#include "cadsim/viewer/drawing_scene.h"
#include "cadsim/viewer/drawing_view.h"
#include "cadsim/viewer/drawing_window.h"

namespace quernel::cadsim {
namespace {

using dxf::EntityKind;
using dxf::Group;

// --- drawings built in code -------------------------------------------------------------------

Entity make(std::string type, EntityKind kind) {
    Entity e;
    e.type = std::move(type);
    e.kind = kind;
    e.groups.push_back(Group{0, e.type});
    return e;
}

Entity line(double x0, double y0, double x1, double y1) {
    Entity e = make("LINE", EntityKind::Line);
    e.start = {x0, y0, 0};
    e.end = {x1, y1, 0};
    return e;
}

Entity polyline(std::vector<std::array<double, 2>> vertices, bool closed) {
    Entity e = make("LWPOLYLINE", EntityKind::LwPolyline);
    e.vertices = std::move(vertices);
    e.closed = closed;
    return e;
}

// A TEXT with DXF justification h (72) and v (73); the second point only when given.
Entity text(const char* s, Point3 insertion, double height = 5, int h = 0, int v = 0,
            std::optional<Point3> second = std::nullopt) {
    Entity e = make("TEXT", EntityKind::Text);
    e.text = T(s);
    e.insertion = insertion;
    e.height = height;
    e.horizontal = h;
    e.vertical = v;
    if (second) {
        e.alignmentPoint = *second;
        e.hasAlignmentPoint = true;
    }
    return e;
}

Entity other(std::string type, std::vector<std::array<double, 2>> outline) {
    Entity e = make(std::move(type), EntityKind::Other);
    if (!outline.empty()) e.outline.push_back(std::move(outline));
    return e;
}

std::vector<std::array<double, 2>> circle(double cx, double cy, double r) {
    std::vector<std::array<double, 2>> points;
    for (int k = 0; k <= 32; ++k) {
        const double a = 2 * M_PI * k / 32;
        points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return points;
}

Drawing makeDrawing(std::vector<Entity> entities, Text fileName = u"/tmp/table.dxf") {
    Drawing d;
    d.fileName = std::move(fileName);
    std::int64_t id = Drawing::kFirstObjectId;
    for (Entity& e : entities) {
        e.objectId = id++;
        d.add(std::move(e));
    }
    return d;
}

// Every entity of the drawing, decoded.
std::vector<Entity> entitiesOf(const Drawing& d) {
    std::vector<Entity> all;
    for (std::size_t i = 0; i < d.size(); ++i)
        all.push_back(d.entity(i));
    return all;
}

std::int64_t idOf(std::size_t index) {
    return Drawing::kFirstObjectId + static_cast<std::int64_t>(index);
}

std::vector<std::int64_t> ids(std::initializer_list<std::size_t> indices) {
    std::vector<std::int64_t> v;
    for (std::size_t i : indices)
        v.push_back(idOf(i));
    return v;
}

std::string fixture(const char* relative) {
    return std::string(QUERNEL_SOURCE_DIR) + "/" + relative;
}

// --- pixels ------------------------------------------------------------------------------------

bool isBackground(QRgb c) {
    return QColor(c).rgb() == DrawingView::background().rgb();
}

// Pixels other than the background inside the rectangle (clipped to the image).
int inkIn(const QImage& image, QRect r) {
    r = r.intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            n += isBackground(image.pixel(x, y)) ? 0 : 1;
    }
    return n;
}

bool isPickedColour(QRgb c) {
    const QColor q(c);
    return q.blue() > 200 && q.red() < 140 && q.green() > 120 && q.green() < 220;
}

int pickedInkIn(const QImage& image, QRect r) {
    r = r.intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            n += isPickedColour(image.pixel(x, y)) ? 1 : 0;
    }
    return n;
}

// A small box of screen pixels around a world point.
QRect around(const DrawingView& view, QPointF world, int radius = 2) {
    const QPoint p = view.toScreen(world).toPoint();
    return QRect(p.x() - radius, p.y() - radius, 2 * radius + 1, 2 * radius + 1);
}

// --- events ------------------------------------------------------------------------------------

void mouse(QWidget* w, QEvent::Type type, QPointF p, Qt::MouseButton button,
           Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(type, p, w->mapToGlobal(p), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}

void wheel(QWidget* w, QPointF p, int delta) {
    QWheelEvent e(p, w->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// --- the window on a SimCad ---------------------------------------------------------------------

class ViewerTest : public ::testing::Test {
  protected:
    void open(Drawing d) {
        window.reset();
        cad.open(std::move(d));
        window = std::make_unique<DrawingWindow>(cad);
        window->hooks().askSave = [this](QWidget*, const QString& text) {
            asked << text;
            return answer;
        };
        window->hooks().showError = [this](QWidget*, const QString& text) { errors << text; };
        window->hooks().openFileName = [this](QWidget*) {
            ++openDialogs;
            return openPath;
        };
        window->hooks().saveFileName = [this](QWidget*, const QString&) { return savePath; };
        // The offer to save under another name counts with the errors shown.
        window->hooks().askYesNo = [this](QWidget*, const QString& text) {
            errors << text;
            return saveAsAnswer;
        };
        cad.setPicker(window->picker());
        window->resize(800, 600);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    DrawingView& view() { return *window->view(); }
    QPointF screen(double x, double y) { return view().toScreen(QPointF(x, y)); }

    void drag(QPointF fromWorld, QPointF toWorld, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const QPointF a = view().toScreen(fromWorld), b = view().toScreen(toWorld);
        mouse(&view(), QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton, mods);
        mouse(&view(), QEvent::MouseMove, (a + b) / 2, Qt::NoButton, Qt::LeftButton, mods);
        mouse(&view(), QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton, mods);
        mouse(&view(), QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton, mods);
    }

    void click(QPointF world, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const QPointF p = view().toScreen(world);
        mouse(&view(), QEvent::MouseButtonPress, p, button, button, mods);
        mouse(&view(), QEvent::MouseButtonRelease, p, button, Qt::NoButton, mods);
    }

    void key(int k) { QTest::keyClick(&view(), static_cast<Qt::Key>(k)); }

    // Runs the window's picker while `user` acts in its event loop. A user who never ends the
    // pick is cut off by Esc after a few seconds, so a broken test fails instead of hanging.
    std::vector<std::int64_t> pickWith(std::function<void()> user) {
        QTimer::singleShot(0, window.get(), std::move(user));
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [this] {
            if (window) QTest::keyClick(window->view(), Qt::Key_Escape);
        });
        guard.start(5000);
        return window->picker()(cad.drawing());
    }

    CadEntity& entity(std::int64_t id) {
        AutomationPort& port = cad.automation();
        app_ = port.activeObject(port.classFromProgId(kCadProgId));
        doc_ = app_->ActiveDocument();
        entity_ = doc_->ObjectIdToObject(id);
        return *entity_;
    }

    CadDocument& document() {
        AutomationPort& port = cad.automation();
        app_ = port.activeObject(port.classFromProgId(kCadProgId));
        doc_ = app_->ActiveDocument();
        return *doc_;
    }

    SimCad cad;
    std::unique_ptr<DrawingWindow> window;
    QStringList asked, errors;
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    bool saveAsAnswer = false;
    QString openPath, savePath;
    int openDialogs = 0;

    std::unique_ptr<CadApplication> app_;
    std::unique_ptr<CadDocument> doc_;
    std::unique_ptr<CadEntity> entity_;
};

// Two horizontal lines 50 apart and nothing between them.
Drawing twoLines() {
    return makeDrawing({line(0, 0, 100, 0), line(0, 50, 100, 50)});
}

TEST_F(ViewerTest, DrawsLinesAndNothingElse) {
    open(twoLines());
    const QImage image = view().renderImage();
    EXPECT_GT(inkIn(image, around(view(), {50, 0})), 0);
    EXPECT_GT(inkIn(image, around(view(), {20, 50})), 0);
    // Between the lines, and left of them, nothing is drawn.
    EXPECT_EQ(inkIn(image, QRectF(screen(5, 45), screen(95, 5)).toRect()), 0);
    EXPECT_EQ(inkIn(image, QRect(0, 0, static_cast<int>(screen(0, 0).x()) - 3, image.height())), 0);
}

TEST_F(ViewerTest, TitleIsTheFileNameWithAStarWhenChanged) {
    open(twoLines());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("table.dxf"));
    entity(idOf(0)).Update();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("table.dxf*"));
    EXPECT_TRUE(window->isModified());
}

TEST_F(ViewerTest, ZoomExtentsFitsTheDrawingIntoTheView) {
    open(makeDrawing({line(-300, 1000, 500, 1000), line(-300, 1400, -300, 1000)}));
    auto expectFitted = [&](const char* when) {
        const QRectF shown = QRectF(screen(-300, 1400), screen(500, 1000)).normalized();
        EXPECT_TRUE(QRectF(view().rect()).contains(shown)) << when;
        // The limiting side (800 wide for 800 px against 400 tall for ~550 px) nearly fills
        // the view.
        EXPECT_GT(shown.width(), 0.85 * view().width()) << when;
        EXPECT_NEAR(shown.center().x(), view().width() / 2.0, 1) << when;
        EXPECT_NEAR(shown.center().y(), view().height() / 2.0, 1) << when;
    };
    expectFitted("on open");
    view().zoomAt(QPointF(10, 10), 7.5);
    view().panBy(QPointF(123, -45));
    window->zoomExtents();
    expectFitted("after zooming and panning");
}

TEST_F(ViewerTest, ZoomExtentsKeyAndEmptyDrawing) {
    open(twoLines());
    const double fitted = view().scale();
    view().zoomAt(QPointF(0, 0), 0.1);
    QTest::keyClick(window.get(), Qt::Key_Z);
    EXPECT_DOUBLE_EQ(view().scale(), fitted);
    view().zoomAt(QPointF(0, 0), 3);
    QTest::keyClick(window.get(), Qt::Key_Home);
    EXPECT_DOUBLE_EQ(view().scale(), fitted);

    open(makeDrawing({}));
    EXPECT_EQ(view().center(), QPointF(0, 0));
    EXPECT_GT(view().scale(), 0);
    EXPECT_EQ(inkIn(view().renderImage(), view().rect()), 0);
}

TEST_F(ViewerTest, WheelZoomsAroundTheCursorAndMiddleButtonPans) {
    open(twoLines());
    const QPointF cursor = screen(25, 50);
    const double before = view().scale();
    wheel(&view(), cursor, 120);
    EXPECT_NEAR(view().scale(), before * 1.2, 1e-9);
    const QPointF stays = view().toWorld(cursor);
    EXPECT_NEAR(stays.x(), 25, 1e-9);
    EXPECT_NEAR(stays.y(), 50, 1e-9);
    wheel(&view(), cursor, -240);
    EXPECT_NEAR(view().scale(), before * 1.2 / 1.44, 1e-9);

    const QPointF from = screen(0, 0);
    mouse(&view(), QEvent::MouseButtonPress, from, Qt::MiddleButton, Qt::MiddleButton);
    mouse(&view(), QEvent::MouseMove, from + QPointF(40, -30), Qt::NoButton, Qt::MiddleButton);
    mouse(&view(), QEvent::MouseButtonRelease, from + QPointF(40, -30), Qt::MiddleButton,
          Qt::NoButton);
    // The world point grabbed moved with the mouse: y up in the world is up on the screen.
    const QPointF moved = screen(0, 0);
    EXPECT_NEAR(moved.x(), from.x() + 40, 1e-6);
    EXPECT_NEAR(moved.y(), from.y() - 30, 1e-6);
}

TEST_F(ViewerTest, ErasedAndPaperSpaceEntitiesAreNotShown) {
    Drawing d = makeDrawing(
        {line(0, 0, 100, 0), line(0, 50, 100, 50), line(0, 25, 100, 25), line(50, 0, 50, 50)});
    d.erase(2);
    d.edit(3).paperSpace = true;
    open(std::move(d));
    const QImage image = view().renderImage();
    EXPECT_EQ(inkIn(image, around(view(), {25, 25})), 0);
    EXPECT_EQ(inkIn(image, around(view(), {50, 37})), 0);
    EXPECT_GT(inkIn(image, around(view(), {25, 50})), 0);
}

// --- texts -------------------------------------------------------------------------------------

TEST(ViewerFont, TextFontHasJapaneseGlyphs) {
    const QFont font = DrawingScene::textFont(20);
    const QFontMetricsF fm(font);
    for (char16_t c : std::u16string(u"部品表ゴシックア"))
        EXPECT_TRUE(fm.inFont(QChar(c))) << int(c);
    EXPECT_NE(QFontInfo(font).family(), QString());
}

struct AlignCase {
    int h, v;
    int alignment;     // what AutoCAD reports for that pair
    double ax, ay;     // where the reference point sits on the box: 0 left/bottom .. 1 right/top
    bool baselineRef;  // ay is measured from the baseline (0 baseline, 1 cap line, 0.5 between)
};

class TextPlacement : public ::testing::TestWithParam<AlignCase> {};

// Texts of height 10 whose reference point is (100, 50): the box lies around it as AutoCAD
// places the text for each of the justifications.
TEST_P(TextPlacement, BoxSitsOnTheReferencePoint) {
    const AlignCase c = GetParam();
    const Point3 p{100, 50, 0};
    // A left-aligned text is placed by its insertion point; the others by the second point, and
    // their insertion point lies elsewhere.
    Entity e = c.alignment == 0 ? text("ABC", p, 10) : text("ABC", {0, 0, 0}, 10, c.h, c.v, p);
    ASSERT_EQ(e.alignment(), c.alignment);
    DrawingScene scene;
    scene.build(makeDrawing({e}));
    const SceneItem& item = scene.item(0);
    ASSERT_TRUE(item.shown);
    ASSERT_GE(item.text, 0);
    const SceneText& t = scene.text(item.text);
    EXPECT_NEAR(t.capWorld, 10, 1e-9);
    const QRectF b = item.bounds;
    EXPECT_GT(b.width(), 10);  // three letters are wider than high
    EXPECT_NEAR(b.left() + c.ax * b.width(), 100, 1e-6);
    const double descent = b.height() - 10;  // box: descent below the baseline, cap above
    EXPECT_GT(descent, 0);
    if (c.baselineRef) {
        EXPECT_NEAR(b.top() + descent + c.ay * 10, 50, 1e-6);
    } else {
        EXPECT_NEAR(b.top(), 50, 1e-6);  // bottom: the descent line
    }
}

INSTANTIATE_TEST_SUITE_P(
    AllFifteen, TextPlacement,
    ::testing::Values(AlignCase{0, 0, 0, 0, 0, true}, AlignCase{1, 0, 1, 0.5, 0, true},
                      AlignCase{2, 0, 2, 1, 0, true}, AlignCase{4, 0, 4, 0.5, 0.5, true},
                      AlignCase{0, 3, 6, 0, 1, true}, AlignCase{1, 3, 7, 0.5, 1, true},
                      AlignCase{2, 3, 8, 1, 1, true}, AlignCase{0, 2, 9, 0, 0.5, true},
                      AlignCase{1, 2, 10, 0.5, 0.5, true}, AlignCase{2, 2, 11, 1, 0.5, true},
                      AlignCase{0, 1, 12, 0, 0, false}, AlignCase{1, 1, 13, 0.5, 0, false},
                      AlignCase{2, 1, 14, 1, 0, false}));

TEST(TextPlacementSpecial, AlignedAndFitRunBetweenTheirTwoPoints) {
    DrawingScene scene;
    scene.build(makeDrawing({text("ABC", {10, 20, 0}, 10, 3, 0, Point3{70, 20, 0}),
                             text("ABC", {10, 20, 0}, 10, 5, 0, Point3{70, 20, 0}),
                             text("ABC", {10, 20, 0}, 10, 0, 0)}));
    const QRectF aligned = scene.item(0).bounds, fit = scene.item(1).bounds,
                 plain = scene.item(2).bounds;
    for (const QRectF& b : {aligned, fit}) {
        EXPECT_NEAR(b.left(), 10, 1e-6);
        EXPECT_NEAR(b.right(), 70, 1e-6);
    }
    // Fit keeps the height; aligned keeps the proportions of the plain text.
    EXPECT_NEAR(scene.text(scene.item(1).text).capWorld, 10, 1e-9);
    EXPECT_NEAR(aligned.height() / aligned.width(), plain.height() / plain.width(), 1e-6);
}

TEST(TextPlacementSpecial, RotationWidthFactorAndMissingSecondPoint) {
    Entity rotated = text("ABC", {100, 50, 0}, 10);
    rotated.rotation = 90;
    Entity narrow = text("ABC", {100, 50, 0}, 10);
    narrow.widthFactor = 0.5;
    // Right-justified but without its second point: the insertion point stands in.
    Entity noSecond = text("ABC", {100, 50, 0}, 10, 2, 0);
    DrawingScene scene;
    scene.build(makeDrawing({text("ABC", {100, 50, 0}, 10), rotated, narrow, noSecond}));
    const QRectF plain = scene.item(0).bounds, up = scene.item(1).bounds;
    const double descent = plain.height() - 10;
    // Turned a quarter to the left: the text runs up from the point, its top to the left.
    EXPECT_NEAR(up.top(), 50, 1e-6);
    EXPECT_NEAR(up.height(), plain.width(), 1e-6);
    EXPECT_NEAR(up.left(), 90, 1e-6);
    EXPECT_NEAR(up.right(), 100 + descent, 1e-6);
    EXPECT_NEAR(scene.item(2).bounds.width(), plain.width() / 2, 1e-6);
    EXPECT_NEAR(scene.item(3).bounds.right(), 100, 1e-6);
}

// --- MTEXT ---------------------------------------------------------------------------------------

std::string number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// An MTEXT as a DXF file holds it: its group pairs, the string in UTF-8.
Entity mtext(const char* contents, Point3 at, double height, int attachment, double width = 0,
             double rotation = 0) {
    Entity e = make("MTEXT", EntityKind::Other);
    const std::pair<int, std::string> groups[] = {
        {10, number(at[0])},  {20, number(at[1])},   {30, "0"},
        {40, number(height)}, {41, number(width)},   {71, std::to_string(attachment)},
        {1, contents},        {50, number(rotation)}};
    for (const auto& [code, value] : groups)
        e.groups.push_back(Group{code, value});
    e.outline.push_back({{at[0], at[1]}});  // what the reader gives it: a dot
    return e;
}

Drawing utf8Drawing(std::vector<Entity> entities) {
    Drawing d = makeDrawing(std::move(entities));
    d.header.utf8 = true;
    return d;
}

struct AttachCase {
    int attachment;
    double ax, ay;  // where the point sits on the box: 0 left/bottom .. 1 right/top
};

class MTextPlacement : public ::testing::TestWithParam<AttachCase> {};

// Two lines of height 10 attached at (100, 50): the box, from the first line's cap line to the
// second line's descent, lies around the point as its attachment says.
TEST_P(MTextPlacement, BoxSitsOnTheAttachmentPoint) {
    const AttachCase c = GetParam();
    DrawingScene scene;
    scene.build(utf8Drawing(
        {mtext("{\\H2;ABC}\\PDE", {100, 50, 0}, 10, c.attachment), text("ABC", {0, 0, 0}, 10)}));
    const SceneItem& item = scene.item(0);
    ASSERT_TRUE(item.shown);
    ASSERT_GE(item.text, 0);
    EXPECT_EQ(scene.text(item.text).string, QStringLiteral("ABC\nDE"));
    const QRectF b = item.bounds;
    const QRectF one = scene.item(1).bounds;  // the same first line as a TEXT
    EXPECT_NEAR(b.width(), one.width(), 1e-6);
    EXPECT_NEAR(b.height(), one.height() + 10 * 5.0 / 3.0, 1e-6);
    EXPECT_NEAR(b.left() + c.ax * b.width(), 100, 1e-6);
    EXPECT_NEAR(b.top() + c.ay * b.height(), 50, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(AllNine, MTextPlacement,
                         ::testing::Values(AttachCase{1, 0, 1}, AttachCase{2, 0.5, 1},
                                           AttachCase{3, 1, 1}, AttachCase{4, 0, 0.5},
                                           AttachCase{5, 0.5, 0.5}, AttachCase{6, 1, 0.5},
                                           AttachCase{7, 0, 0}, AttachCase{8, 0.5, 0},
                                           AttachCase{9, 1, 0}));

TEST(MTextLayout, WrapsAtItsWidthAndTurnsWithItsRotation) {
    DrawingScene scene;
    const char* words = "WORD WORD WORD";
    scene.build(utf8Drawing({text("WORD", {0, 0, 0}, 10), mtext(words, {0, 0, 0}, 10, 1),
                             mtext("", {0, 0, 0}, 10, 1)}));
    const double word = scene.item(0).bounds.width();
    const double line = scene.item(0).bounds.height();
    // Without a width the words stay on one line.
    EXPECT_GT(scene.item(1).bounds.width(), 3 * word);
    EXPECT_NEAR(scene.item(1).bounds.height(), line, 1e-6);

    DrawingScene wrapped;
    wrapped.build(utf8Drawing({mtext(words, {0, 0, 0}, 10, 1, word * 1.5),
                               mtext(words, {0, 0, 0}, 10, 1, word * 1.5, M_PI / 2)}));
    const QRectF b = wrapped.item(0).bounds;
    EXPECT_NEAR(b.width(), word * 1.5, 1e-6);  // the box is as wide as the MTEXT's width
    EXPECT_NEAR(b.height(), line + 2 * 10 * 5.0 / 3.0, 1e-6);  // three lines
    // Turned a quarter to the left about its top-left point: the lines run up from there and
    // follow each other to the right.
    const QRectF up = wrapped.item(1).bounds;
    EXPECT_NEAR(up.height(), b.width(), 1e-6);
    EXPECT_NEAR(up.width(), b.height(), 1e-6);
    EXPECT_NEAR(up.top(), 0, 1e-6);
    EXPECT_NEAR(up.left(), 0, 1e-6);
    // An empty MTEXT keeps the dot the reader gave it.
    EXPECT_LT(scene.item(2).text, 0);
    EXPECT_TRUE(scene.item(2).shown);
}

TEST_F(ViewerTest, MTextIsDrawnInTheFontOfText) {
    open(utf8Drawing({line(0, 0, 200, 0), line(0, 100, 200, 100),
                      mtext("{\\fMS Gothic|b0;部品}\\P一覧", {20, 80, 0}, 15, 1)}));
    const QImage image = view().renderImage();
    // Both lines show, one below the other, where the MTEXT stands.
    EXPECT_GT(inkIn(image, QRectF(screen(20, 80), screen(60, 65)).toRect()), 20);
    EXPECT_GT(inkIn(image, QRectF(screen(20, 55), screen(60, 40)).toRect()), 20);
    EXPECT_EQ(inkIn(image, QRectF(screen(100, 80), screen(180, 20)).toRect()), 0);
}

TEST_F(ViewerTest, JapaneseTextIsDrawnWhereItStandsAndTinyTextIsNot) {
    open(makeDrawing({line(0, 0, 200, 0), line(0, 100, 200, 100), text("部品表", {20, 40, 0}, 20),
                      text("小さい", {120, 40, 0}, 0.5)}));
    const QImage image = view().renderImage();
    const QRect big = QRectF(screen(20, 60), screen(80, 40)).toRect();
    EXPECT_GT(inkIn(image, big), 20);
    ASSERT_LT(0.5 * view().scale(), DrawingView::kMinTextPixels);
    EXPECT_EQ(inkIn(image, QRectF(screen(119, 42), screen(130, 39)).toRect()), 0);
}

// A TEXT's codes are drawn as AutoCAD draws them: the symbols, and the stretch "%%u" marks
// underlined (below the baseline, where "AB" has no ink of its own).
TEST_F(ViewerTest, TextCodesAreDrawnAsTheirSymbolsAndLines) {
    open(makeDrawing({line(0, 0, 200, 0), line(0, 100, 200, 100), text("%%uAB%%u", {20, 40, 0}, 20),
                      text("AB", {120, 40, 0}, 20), text("%%c10 45%%d %%P0.1", {20, 80, 0}, 5)}));
    DrawingScene scene;
    scene.build(cad.drawing());
    EXPECT_EQ(scene.text(scene.item(2).text).string, QStringLiteral("AB"));
    EXPECT_EQ(scene.text(scene.item(2).text).strokes.size(), 1);
    EXPECT_EQ(scene.text(scene.item(3).text).string, QStringLiteral("AB"));
    EXPECT_TRUE(scene.text(scene.item(3).text).strokes.isEmpty());
    EXPECT_EQ(scene.text(scene.item(4).text).string, QStringLiteral("⌀10 45° ±0.1"));
    const QImage image = view().renderImage();
    const auto belowBaseline = [&](double x) {
        return inkIn(image, QRectF(screen(x, 39.5), screen(x + 25, 34)).toRect());
    };
    EXPECT_GT(belowBaseline(20), 10);
    EXPECT_EQ(belowBaseline(120), 0);
}

// --- the scene's selection geometry --------------------------------------------------------------

Drawing pickingDrawing() {
    Entity erased = line(0, 5, 10, 5);
    erased.erased = true;
    Entity paper = line(0, 6, 10, 6);
    paper.paperSpace = true;
    return makeDrawing({
        line(0, 0, 10, 0),                                         // 0 short line
        line(0, 0, 100, 0),                                        // 1 long line
        polyline({{20, 20}, {30, 20}, {30, 30}, {20, 30}}, true),  // 2 closed square
        text("AB", {50, 50, 0}, 5),                                // 3 text
        other("CIRCLE", circle(80, 80, 5)),                        // 4 outline
        other("HATCH", {}),                                        // 5 no geometry
        erased,                                                    // 6
        paper,                                                     // 7
    });
}

struct RectCase {
    const char* what;
    QRectF rect;
    std::vector<std::size_t> window, crossing;
};

class ScenePicking : public ::testing::TestWithParam<RectCase> {};

TEST_P(ScenePicking, WindowTakesWhatIsInsideCrossingWhatIsTouched) {
    const RectCase& c = GetParam();
    DrawingScene scene;
    scene.build(pickingDrawing());
    EXPECT_EQ(scene.windowPick(c.rect), c.window) << c.what;
    EXPECT_EQ(scene.crossingPick(c.rect), c.crossing) << c.what;
    // The corners may come in any order.
    const QRectF flipped(c.rect.bottomRight(), c.rect.topLeft());
    EXPECT_EQ(scene.windowPick(flipped), c.window) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScenePicking,
    ::testing::Values(
        RectCase{"around the short line", QRectF(QPointF(-1, -1), QPointF(11, 1)), {0}, {0, 1}},
        RectCase{"edges included", QRectF(QPointF(0, 0), QPointF(10, 0)), {0}, {0, 1}},
        RectCase{"across the square", QRectF(QPointF(25, 15), QPointF(35, 35)), {}, {2}},
        RectCase{"inside the square", QRectF(QPointF(22, 22), QPointF(28, 28)), {}, {}},
        RectCase{"inside the text box", QRectF(QPointF(51, 51), QPointF(52, 52)), {}, {3}},
        RectCase{"across the circle", QRectF(QPointF(70, 70), QPointF(80, 90)), {}, {4}},
        RectCase{"everything",
                 QRectF(QPointF(-10, -10), QPointF(200, 200)),
                 {0, 1, 2, 3, 4},
                 {0, 1, 2, 3, 4}},
        RectCase{"nothing there", QRectF(QPointF(150, 150), QPointF(160, 160)), {}, {}}));

TEST(ScenePickingClick, NearestWithinTheTolerance) {
    DrawingScene scene;
    scene.build(pickingDrawing());
    EXPECT_EQ(scene.itemAt({50, 0.5}, 1), std::optional<std::size_t>(1));
    EXPECT_EQ(scene.itemAt({50, 1.5}, 1), std::nullopt);
    EXPECT_EQ(scene.itemAt({51, 51}, 0.1), std::optional<std::size_t>(3));  // inside the text
    EXPECT_EQ(scene.itemAt({25, 25}, 1), std::nullopt);  // inside the square, off its edges
    EXPECT_EQ(scene.itemAt({30.5, 25}, 1), std::optional<std::size_t>(2));
    EXPECT_EQ(scene.itemAt({5, 5}, 0.5), std::nullopt);  // the erased line
    EXPECT_EQ(scene.itemAt({5, 6}, 0.5), std::nullopt);  // the paper-space line
    // Lines 0 and 1 overlap: the later one lies on top.
    EXPECT_EQ(scene.itemAt({5, 0}, 1), std::optional<std::size_t>(1));
}

TEST(SceneUpdates, AnEntityUpdatedAgainAndAgainKeepsItsPlace) {
    Drawing d = pickingDrawing();
    DrawingScene scene;
    scene.build(d);
    const std::size_t segments = scene.segments().size();
    for (int k = 0; k < 100; ++k) {
        d.edit(2).vertices[0] = {20.0 - k, 20.0};
        d.edit(3).text = T(k % 2 ? "ABC" : "AB");
        scene.refresh(d, 2);
        scene.refresh(d, 3);
    }
    EXPECT_EQ(scene.segments().size(), segments);
    EXPECT_EQ(scene.itemAt({-79, 20}, 0.1), std::optional<std::size_t>(2));
    EXPECT_EQ(scene.windowPick(QRectF(QPointF(-80, 15), QPointF(35, 35))),
              (std::vector<std::size_t>{2}));
    EXPECT_EQ(scene.text(scene.item(3).text).string, QStringLiteral("ABC"));
}

TEST(SceneRobustness, UnusableNumbersNeitherCrashNorSpoilTheRest) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Entity badText = text("X", {nan, 0, 0}, 5);
    Entity hugeText = text("X", {0, 0, 0}, 1e300);
    Entity nanHeight = text("X", {0, 0, 0}, nan);
    DrawingScene scene;
    scene.build(makeDrawing({line(nan, 0, 10, 0), line(0, inf, 10, 0), badText, hugeText, nanHeight,
                             line(0, 0, 10, 10), polyline({}, true),
                             polyline({{1e300, 1e300}, {-1e300, -1e300}}, false)}));
    EXPECT_FALSE(scene.item(0).shown);
    EXPECT_FALSE(scene.item(1).shown);
    EXPECT_FALSE(scene.item(2).shown);
    EXPECT_FALSE(scene.item(6).shown);
    EXPECT_TRUE(scene.item(5).shown);
    EXPECT_EQ(scene.windowPick(QRectF(QPointF(-1, -1), QPointF(11, 11))),
              (std::vector<std::size_t>{4, 5}));
    EXPECT_EQ(scene.itemAt({5, 5}, 0.1), std::optional<std::size_t>(5));

    DrawingView view;
    view.resize(300, 200);
    view.setScene(&scene);
    view.zoomExtents();
    EXPECT_TRUE(std::isfinite(view.scale()));
    EXPECT_GT(view.scale(), 0);
    view.zoomAt(QPointF(10, 10), nan);
    view.zoomAt(QPointF(10, 10), 1e300);
    view.setView(QPointF(5, 5), 20);
    const QImage image = view.renderImage();
    EXPECT_GT(inkIn(image, around(view, {5, 5})), 0);
}

// --- picking through the window ------------------------------------------------------------------

TEST_F(ViewerTest, WindowAndCrossingDragsPickWhatAutoCadWould) {
    open(pickingDrawing());
    // Left to right around the short line only: a window.
    EXPECT_EQ(pickWith([&] {
                  drag({-1, -1}, {11, 1});
                  key(Qt::Key_Return);
              }),
              ids({0}));
    // The same rectangle right to left: a crossing also takes the long line through it.
    EXPECT_EQ(pickWith([&] {
                  drag({11, 1}, {-1, -1});
                  key(Qt::Key_Enter);
              }),
              ids({0, 1}));
    // Further drags add; Shift takes away.
    EXPECT_EQ(pickWith([&] {
                  drag({-10, -10}, {200, 200});
                  drag({35, 35}, {25, 15}, Qt::ShiftModifier);
                  drag({48, 45}, {60, 60}, Qt::ShiftModifier);
                  key(Qt::Key_Space);
              }),
              ids({0, 1, 4}));
}

TEST_F(ViewerTest, ClicksPickOneEntityAndAClickOnNothingStartsAWindow) {
    open(pickingDrawing());
    EXPECT_EQ(pickWith([&] {
                  click({80, 85});                                     // on the circle
                  click({51, 51});                                     // in the text
                  click({51, 51}, Qt::LeftButton, Qt::ShiftModifier);  // and out again
                  click({0, 0}, Qt::RightButton);
              }),
              ids({4}));
    // A click on nothing, then a second click: the implied window of AutoCAD.
    EXPECT_EQ(pickWith([&] {
                  click({15, 15});
                  click({35, 35});
                  key(Qt::Key_Return);
              }),
              ids({2}));
}

TEST_F(ViewerTest, PickedEntitiesAreHighlightedWhilePickingOnly) {
    open(pickingDrawing());
    QImage during;
    const auto picked = pickWith([&] {
        drag({15, 15}, {35, 35});
        during = view().renderImage();
        key(Qt::Key_Return);
    });
    EXPECT_EQ(picked, ids({2}));
    EXPECT_GT(pickedInkIn(during, around(view(), {25, 20}, 3)), 0);
    EXPECT_EQ(pickedInkIn(during, around(view(), {80, 75}, 3)), 0);
    EXPECT_EQ(pickedInkIn(view().renderImage(), view().rect()), 0);
    EXPECT_FALSE(view().picking());
}

TEST_F(ViewerTest, RubberBandIsDrawnWhileDragging) {
    open(pickingDrawing());
    QImage band;
    pickWith([&] {
        const QPointF a = screen(60, 35), b = screen(90, 10);
        mouse(&view(), QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
        mouse(&view(), QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
        band = view().renderImage();
        mouse(&view(), QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
        key(Qt::Key_Return);
    });
    EXPECT_GT(inkIn(band, QRectF(screen(62, 33), screen(88, 12)).toRect()), 100);
}

TEST_F(ViewerTest, EscAndClosingCancelThePick) {
    open(pickingDrawing());
    EXPECT_THROW(pickWith([&] {
                     drag({-1, -1}, {11, 1});
                     key(Qt::Key_Escape);
                 }),
                 PickCancelled);
    EXPECT_EQ(window->message(), QStringLiteral("選択を取り消しました。"));
    EXPECT_THROW(pickWith([&] {
                     drag({-1, -1}, {11, 1});
                     window->close();
                 }),
                 PickCancelled);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(ViewerTest, KeysEndThePickWhereverTheFocusIs) {
    open(pickingDrawing());
    EXPECT_EQ(pickWith([&] {
                  drag({-1, -1}, {11, 1});
                  QTest::keyClick(window.get(), Qt::Key_Return);
              }),
              ids({0}));
    EXPECT_THROW(pickWith([&] { QTest::keyClick(window.get(), Qt::Key_Escape); }), PickCancelled);
}

TEST_F(ViewerTest, PickBringsTheWindowBackAndSaysWhatToDo) {
    open(pickingDrawing());
    window->showMinimized();
    QString said;
    bool minimized = true, visible = false;
    pickWith([&] {
        said = window->message();
        minimized = window->isMinimized();
        visible = window->isVisible();
        key(Qt::Key_Return);
    });
    EXPECT_EQ(said, DrawingWindow::pickPrompt());
    EXPECT_FALSE(minimized);
    EXPECT_TRUE(visible);
    EXPECT_EQ(window->message(), QStringLiteral("0 個のオブジェクトを選択しました。"));

    window->hide();
    pickWith([&] {
        visible = window->isVisible();
        key(Qt::Key_Return);
    });
    EXPECT_TRUE(visible);
}

TEST_F(ViewerTest, OnePickAtATimeAndNoPickWithoutTheWindow) {
    open(pickingDrawing());
    bool secondCancelled = false;
    const auto first = pickWith([&] {
        try {
            window->picker()(cad.drawing());
        } catch (const PickCancelled&) {
            secondCancelled = true;
        }
        drag({-1, -1}, {11, 1});
        key(Qt::Key_Return);
    });
    EXPECT_TRUE(secondCancelled);
    EXPECT_EQ(first, ids({0}));

    const Picker orphan = window->picker();
    window.reset();
    EXPECT_THROW(orphan(cad.drawing()), PickCancelled);
}

TEST_F(ViewerTest, WindowDestroyedWhilePickingCancelsThePick) {
    open(pickingDrawing());
    const Picker picker = window->picker();
    QTimer::singleShot(0, [&] { window.reset(); });
    EXPECT_THROW(picker(cad.drawing()), PickCancelled);
    EXPECT_EQ(window, nullptr);
}

TEST_F(ViewerTest, SelectOnScreenKeepsWhatTheFilterPasses) {
    Drawing d = pickingDrawing();
    Entity spline = other("SPLINE", {{0, 40}, {10, 45}});
    spline.objectId = idOf(8);
    d.add(spline);
    open(std::move(d));
    auto sets = document().SelectionSets();
    auto set = sets->Add(u"ssTemp");
    QTimer::singleShot(0, window.get(), [&] {
        drag({-10, -10}, {200, 200});
        key(Qt::Key_Return);
    });
    set->SelectOnScreen({0}, {u"TEXT,*LINE"});
    std::vector<std::int64_t> got;
    for (std::int32_t i = 0; i < set->Count(); ++i)
        got.push_back(set->Item(i)->ObjectID());
    // Lines, the polyline, the text and (by "*LINE") the spline; not the circle.
    EXPECT_EQ(got, ids({0, 1, 2, 3, 8}));
}

TEST_F(ViewerTest, CancelledSelectOnScreenFailsAsAutoCadDoes) {
    open(pickingDrawing());
    auto sets = document().SelectionSets();
    auto set = sets->Add(u"ssTemp");
    QTimer::singleShot(0, window.get(), [&] { key(Qt::Key_Escape); });
    EXPECT_THROW(set->SelectOnScreen({0}, {u"TEXT,*LINE"}), CadError);
}

// --- write-back shows at once --------------------------------------------------------------------

TEST_F(ViewerTest, UpdateDeleteCopyAndRegenShowAtOnce) {
    open(makeDrawing({line(0, 0, 100, 0), line(0, 100, 100, 100), line(0, 50, 40, 50),
                      text("A", {60, 40, 0}, 10)}));
    const QPointF middle(20, 50);
    ASSERT_GT(inkIn(view().renderImage(), around(view(), middle)), 0);

    entity(idOf(2)).Delete();
    EXPECT_EQ(inkIn(view().renderImage(), around(view(), middle)), 0);
    EXPECT_TRUE(window->isModified());

    // A text moved and given another string shows at its new place only after its Update.
    const QRect oldPlace = QRectF(screen(60, 50), screen(67, 40)).toRect();
    const QRect newPlace = QRectF(screen(60, 80), screen(90, 70)).toRect();
    ASSERT_GT(inkIn(view().renderImage(), oldPlace), 0);
    CadEntity& t = entity(idOf(3));
    t.SetInsertionPoint({60, 70, 0});
    t.SetTextString(u"ＷＷＷ");
    t.Update();
    const QImage moved = view().renderImage();
    EXPECT_EQ(inkIn(moved, oldPlace), 0);
    EXPECT_GT(inkIn(moved, newPlace), 20);

    // A copy appears where it is moved to.
    auto copy = entity(idOf(3)).Copy();
    copy->SetInsertionPoint({10, 20, 0});
    copy->Update();
    EXPECT_GT(inkIn(view().renderImage(), QRectF(screen(10, 30), screen(40, 20)).toRect()), 20);

    // A change made without Update shows after a Regen.
    cad.drawing().edit(0).end = {100, 30, 0};
    document().Regen(0);
    EXPECT_GT(inkIn(view().renderImage(), around(view(), {90, 27})), 0);
}

// --- keeping the result -------------------------------------------------------------------------

class ViewerFileTest : public ViewerTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("部品表.dxf"));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(fixture("examples/parts-list.dxf")), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        open(readDxf(QFile::encodeName(path).toStdString()));
    }

    // The first text of the drawing, changed the way the write-back changes it.
    std::int64_t editFirstText(const char* s) {
        const Drawing& d = cad.drawing();
        for (std::size_t i = 0; i < d.size(); ++i) {
            if (d.kind(i) != EntityKind::Text) continue;
            const std::int64_t id = d.objectId(i);
            CadEntity& t = entity(id);
            t.SetTextString(T(s));
            t.Update();
            return id;
        }
        ADD_FAILURE() << "no text";
        return 0;
    }

    static Text textOf(const Drawing& d, const std::string& handle) {
        for (const Entity& e : entitiesOf(d)) {
            if (e.handle == handle) return e.text;
        }
        return u"(missing)";
    }

    QTemporaryDir dir;
    QString path;
};

TEST_F(ViewerFileTest, SaveWritesTheEditAndKeepsTheRest) {
    const Drawing before = readDxf(QFile::encodeName(path).toStdString());
    const std::int64_t id = editFirstText("変更後");
    const std::string handle = cad.drawing().entity(cad.drawing().indexOf(id).value()).handle;
    EXPECT_EQ(window->windowTitle(), QStringLiteral("部品表.dxf*"));
    QTest::keySequence(window.get(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_FALSE(window->isModified());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("部品表.dxf"));
    const Drawing after = readDxf(QFile::encodeName(path).toStdString());
    EXPECT_EQ(textOf(after, handle), u"変更後");
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (after.entity(i).handle == handle) continue;
        EXPECT_EQ(after.entity(i).text, before.entity(i).text);
        EXPECT_EQ(after.groups(i).size(), before.groups(i).size());
    }
}

TEST_F(ViewerFileTest, SaveAsMakesTheNewFileTheDrawingsFile) {
    editFirstText("別名");
    savePath = dir.filePath(QStringLiteral("copy"));
    EXPECT_TRUE(window->saveAs());
    const QString written = dir.filePath(QStringLiteral("copy.dxf"));
    EXPECT_TRUE(QFile::exists(written));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("copy.dxf"));
    EXPECT_EQ(cad.drawing().fileName, QFileInfo(written).absoluteFilePath().toStdU16String());
    // The copy has the edit; the original file is untouched.
    bool inCopy = false, inOriginal = false;
    for (const Entity& e : entitiesOf(readDxf(QFile::encodeName(written).toStdString()))) {
        inCopy = inCopy || e.text == u"別名";
    }
    for (const Entity& e : entitiesOf(readDxf(QFile::encodeName(path).toStdString()))) {
        inOriginal = inOriginal || e.text == u"別名";
    }
    EXPECT_TRUE(inCopy);
    EXPECT_FALSE(inOriginal);
    // A cancelled dialog saves nothing.
    savePath.clear();
    EXPECT_FALSE(window->saveAs());
}

TEST_F(ViewerFileTest, AFailedSaveSaysSoAndKeepsTheChanges) {
    editFirstText("保存失敗");
    EXPECT_FALSE(window->saveTo(dir.filePath(QStringLiteral("no-such-folder/x.dxf"))));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("図面を保存できませんでした。")))
        << errors[0].toStdString();
    EXPECT_TRUE(window->isModified());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("部品表.dxf*"));
    EXPECT_EQ(toUtf8(cad.drawing().fileName), QFile::encodeName(path).toStdString());
}

// A drawing whose file is read-only is not overwritten: the user is told why and offered Save
// As, and the status line never says it was saved.
TEST_F(ViewerFileTest, AReadOnlyDrawingIsNotOverwrittenAndSaveAsIsOffered) {
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const QByteArray before = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    editFirstText("読み取り専用");

    QTest::keySequence(window.get(), QKeySequence(Qt::CTRL | Qt::Key_S));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0],
              QStringLiteral("図面を保存できませんでした。\n図面「部品表.dxf」は読み取り"
                             "専用のため、上書きできません。\n\n名前を付けて保存しますか？"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_TRUE(window->isModified());
    EXPECT_FALSE(window->message().contains(QStringLiteral("保存しました")));

    // Yes: saved under the name the user gives, which the drawing takes from now on.
    saveAsAnswer = true;
    savePath = dir.filePath(QStringLiteral("写し.dxf"));
    EXPECT_TRUE(window->save());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("写し.dxf"));
    EXPECT_FALSE(window->isModified());
    bool copied = false;
    for (const Entity& e : entitiesOf(readDxf(savePath.toStdString())))
        copied = copied || e.text == u"読み取り専用";
    EXPECT_TRUE(copied);
}

// A folder that cannot take the file is named, not the file.
TEST_F(ViewerFileTest, AFolderThatCannotBeWrittenIsNamed) {
    editFirstText("フォルダー");
    const QString missing = dir.filePath(QStringLiteral("no-such-folder"));
    EXPECT_FALSE(window->saveTo(missing + QStringLiteral("/x.dxf")));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(
        QStringLiteral("フォルダー「%1」がありません。").arg(QDir::toNativeSeparators(missing))))
        << errors[0].toStdString();
    EXPECT_FALSE(errors[0].contains(QStringLiteral("x.dxf")));
    // A folder nobody may write into, not even the administrator.
    if (QFileInfo(QStringLiteral("/sys")).isDir() &&
        !QFileInfo(QStringLiteral("/sys")).isWritable()) {
        errors.clear();
        EXPECT_FALSE(window->saveTo(QStringLiteral("/sys/部品表.dxf")));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QStringLiteral("フォルダー「/sys」に書き込めません")))
            << errors[0].toStdString();
        EXPECT_FALSE(errors[0].contains(QStringLiteral("部品表.dxf")));
    }
    EXPECT_TRUE(window->isModified());
}

// "Saved" and "opened" describe the file only until the drawing changes again.
TEST_F(ViewerFileTest, TheStatusLineNeverShowsAStaleState) {
    editFirstText("一回目");
    ASSERT_TRUE(window->save());
    EXPECT_TRUE(window->message().startsWith(QStringLiteral("図面を保存しました")));
    editFirstText("二回目");  // as a later "更新" does
    EXPECT_EQ(window->message(), QStringLiteral("図面に保存していない変更があります。"));
    ASSERT_TRUE(window->openFile(path));
    EXPECT_TRUE(window->message().startsWith(QStringLiteral("図面を開きました")));
    editFirstText("三回目");
    EXPECT_EQ(window->message(), QStringLiteral("図面に保存していない変更があります。"));
}

// Files an operator may open by mistake are named for what they are; the drawing shown stays.
TEST_F(ViewerFileTest, AFileThatIsNoDxfDrawingIsToldSo) {
    const struct {
        const char* name;
        QByteArray bytes;
        const char* says;
    } files[] = {
        {"図面.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
         "DXF 図面ではありません（PNG 画像のようです）"},
        {"図面.dwg", QByteArray("AC1032\0\0\0\0\0\x1f", 12), "AutoCAD の DWG 図面です"},
    };
    for (const auto& file : files) {
        errors.clear();
        const QString p = dir.filePath(QString::fromUtf8(file.name));
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file.bytes);
        f.close();
        EXPECT_FALSE(window->openFile(p));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QString::fromUtf8(file.says))) << errors[0].toStdString();
        EXPECT_FALSE(errors[0].contains(QStringLiteral("グループコード")))
            << errors[0].toStdString();
        EXPECT_TRUE(errors[0].endsWith(QStringLiteral("表示中の図面はそのままです。")));
        EXPECT_EQ(window->windowTitle(), QStringLiteral("部品表.dxf"));
    }
}

// A CAD without a drawing (the one named on the command line could not be opened) shows no
// drawing "Drawing1.dwg" that is not there, and has nothing to save.
TEST_F(ViewerTest, WithoutADrawingTheWindowSaysSoAndSavesNothing) {
    open(Drawing());
    cad.setState(CadState::RunningNoDrawing);
    window->reload();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("（図面なし） - 図面ビューア"));
    EXPECT_FALSE(window->windowTitle().contains(QStringLiteral("Drawing1")));
    EXPECT_EQ(
        window->message(),
        QStringLiteral("図面が開かれていません。ファイル → 開く で DXF 図面を開いてください。"));
    savePath = QStringLiteral("/tmp/should-not-be-written.dxf");
    EXPECT_FALSE(window->save());
    EXPECT_FALSE(QFile::exists(savePath));
}

struct CloseCase {
    bool modified;
    QMessageBox::StandardButton answer;
    bool asks, closes, saves;
};

class CloseWithChanges : public ViewerFileTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseWithChanges, AsksAndDoesWhatTheAnswerSays) {
    const CloseCase c = GetParam();
    if (c.modified) editFirstText("閉じる前");
    answer = c.answer;
    EXPECT_EQ(window->close(), c.closes);
    EXPECT_EQ(asked.size(), c.asks ? 1 : 0);
    if (c.asks) {
        EXPECT_EQ(asked[0], QStringLiteral("図面「部品表.dxf」の変更を保存しますか？"));
    }
    EXPECT_EQ(window->isVisible(), !c.closes);
    const Drawing onDisk = readDxf(QFile::encodeName(path).toStdString());
    bool hasEdit = false;
    for (const Entity& e : entitiesOf(onDisk))
        hasEdit = hasEdit || e.text == u"閉じる前";
    EXPECT_EQ(hasEdit, c.saves);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CloseWithChanges,
    ::testing::Values(CloseCase{false, QMessageBox::Cancel, false, true, false},
                      CloseCase{true, QMessageBox::Yes, true, true, true},
                      CloseCase{true, QMessageBox::No, true, true, false},
                      CloseCase{true, QMessageBox::Cancel, true, false, false}));

TEST_F(ViewerFileTest, CloseStaysOpenWhenTheSaveFails) {
    editFirstText("失敗");
    // A folder where the file was: nothing can be written there, whoever runs the test.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkdir(path));
    answer = QMessageBox::Yes;
    EXPECT_FALSE(window->close());
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isModified());
}

TEST_F(ViewerFileTest, AFileThatCannotBeReadKeepsTheDrawing) {
    const std::size_t entities = cad.drawing().size();
    const Text file = cad.drawing().fileName;
    const QString junk = dir.filePath(QStringLiteral("junk.dxf"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is\nno drawing\n\x01\x02");
    f.close();
    for (const QString& bad : {junk, dir.filePath(QStringLiteral("missing.dxf"))}) {
        errors.clear();
        EXPECT_FALSE(window->openFile(bad));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].startsWith(QStringLiteral("図面を開けませんでした。\n") + bad))
            << errors[0].toStdString();
        EXPECT_EQ(cad.drawing().fileName, file);
        EXPECT_EQ(cad.drawing().size(), entities);
        EXPECT_EQ(window->scene().size(), entities);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("部品表.dxf"));
    }
}

TEST_F(ViewerFileTest, OpenAsksAboutChangesThenReplacesTheDrawing) {
    editFirstText("未保存");
    openPath = QString::fromStdString(fixture("tests/data/dxf-real/text_alignments.dxf"));
    answer = QMessageBox::Cancel;
    window->openWithDialog();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(openDialogs, 0);
    EXPECT_EQ(toUtf8(cad.drawing().fileName), QFile::encodeName(path).toStdString());

    answer = QMessageBox::No;
    window->openWithDialog();
    EXPECT_EQ(openDialogs, 1);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("text_alignments.dxf"));
    EXPECT_FALSE(window->isModified());
    EXPECT_EQ(window->scene().size(), cad.drawing().size());
    EXPECT_EQ(cad.state(), CadState::Running);
    EXPECT_GT(inkIn(view().renderImage(), view().rect()), 0);
}

TEST_F(ViewerTest, ADrawingReplacedBehindTheWindowIsShownAtTheNextPick) {
    open(twoLines());
    cad.setDrawing(makeDrawing({line(0, 0, 10, 10)}, u"/tmp/other.dxf"));
    const auto picked = pickWith([&] {
        drag({-1, -1}, {11, 11});
        key(Qt::Key_Return);
    });
    EXPECT_EQ(picked, ids({0}));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("other.dxf"));
}

// --- what a user sees: screenshots ---------------------------------------------------------------

TEST_F(ViewerTest, ScreenshotOfThePartsListWhilePickingTheTable) {
    open(readDxf(fixture("examples/parts-list.dxf")));
    const QImage shown = window->grab().toImage();
    const QString dir = QStringLiteral(QUERNEL_VIEWER_SHOTS_DIR);
    ASSERT_TRUE(shown.save(dir + QStringLiteral("/viewer-parts-list.png")));
    // Not blank: lines and texts in the drawing area.
    EXPECT_GT(inkIn(view().renderImage(), view().rect()), 2000);

    const std::optional<QRectF> all = window->scene().extents();
    ASSERT_TRUE(all.has_value());
    QImage picking;
    const auto picked = pickWith([&] {
        drag(all->topLeft() - QPointF(1, 1), all->bottomRight() + QPointF(1, 1));
        picking = window->grab().toImage();
        key(Qt::Key_Return);
    });
    ASSERT_TRUE(picking.save(dir + QStringLiteral("/viewer-parts-list-picked.png")));
    std::size_t shownItems = 0;
    for (std::size_t i = 0; i < window->scene().size(); ++i) {
        shownItems += window->scene().item(i).shown ? 1 : 0;
    }
    EXPECT_EQ(picked.size(), shownItems);
    EXPECT_GT(pickedInkIn(picking, picking.rect()), 1000);
}

}  // namespace
}  // namespace quernel::cadsim

// The application object must outlive every window.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Also when ctest lists the tests, which it does without the test's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
