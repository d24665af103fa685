// Finding AutoCAD's main window and the command channel, on the simulated desktop.
#include <gtest/gtest.h>

#include "cadlink/connection.h"
#include "cadsim/sim_cad.h"

namespace quernel {
namespace {

using cadsim::SimCad;
using cadsim::SimDesktop;

struct WindowCase {
    const char* title;
    const char* className;
    bool matches;
};

class CadWindowMatch : public ::testing::TestWithParam<WindowCase> {};

TEST_P(CadWindowMatch, TitleAndClassTest) {
    SimDesktop desktop;
    const auto& c = GetParam();
    WindowHandle w = desktop.addWindow(fromUtf8(c.title), fromUtf8(c.className));
    EXPECT_EQ(isCadMainWindow(desktop, w), c.matches) << c.title << " / " << c.className;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CadWindowMatch,
    ::testing::Values(WindowCase{"AutoCAD 2023 - [table.dwg]", "AfxMDIFrame140u", true},
                      WindowCase{"Autodesk AutoCAD 2023 - [a.dwg]", "AfxMDIFrame140", true},
                      WindowCase{"DWG TrueView 2023 - [a.dwg]", "AfxMDIFrame140u", true},
                      WindowCase{"AutoCAD", "AfxMDIFrame140u", false},        // no trailing blank
                      WindowCase{"autocad 2023", "AfxMDIFrame140u", false},   // case-sensitive
                      WindowCase{" AutoCAD 2023", "AfxMDIFrame140u", false},  // must begin so
                      WindowCase{"AutoCAD 2023", "Afx:00400000:8:00010003:0", true},
                      WindowCase{"AutoCAD 2023", "Afx:00400000:0:00010003:0", false},
                      WindowCase{"AutoCAD 2023", "afx:00400000:8:", false},
                      WindowCase{"AutoCAD 2023", "AfxMDIFrame", true},
                      WindowCase{"AutoCAD 2023", "AfxFrame140u", false},
                      WindowCase{"AutoCAD 2023", "", false},
                      WindowCase{"", "AfxMDIFrame140u", false},
                      WindowCase{"Notepad", "Notepad", false}));

TEST(CommandChannel, SendsTheCancelCharacterToTheFirstMatchingWindow) {
    SimDesktop desktop;
    desktop.addWindow(u"Notepad", u"Notepad");
    WindowHandle trueView = desktop.addWindow(u"DWG TrueView 2023 - [x.dwg]", u"AfxMDIFrame140u");
    desktop.addWindow(u"AutoCAD 2023 - [y.dwg]", u"AfxMDIFrame140u");
    SimCad cad(desktop);
    CadConnection connection(cad.automation(), desktop);

    EXPECT_TRUE(connection.sendCadCommand(kCancelCommand));
    ASSERT_EQ(desktop.copyDataMessages().size(), 1u);
    const auto& m = desktop.copyDataMessages()[0];
    EXPECT_EQ(m.target, trueView);
    EXPECT_EQ(m.dwData, 1u);
    EXPECT_EQ(m.cbData, 4u);
    EXPECT_EQ(m.bytes, (std::vector<std::uint8_t>{3, 0, 0, 0}));
    EXPECT_EQ(desktop.postedNulls(), std::vector<WindowHandle>{trueView});
}

TEST(CommandChannel, RemembersTheWindowUntilItIsGone) {
    SimDesktop desktop;
    WindowHandle cad = desktop.addWindow(u"AutoCAD 2023 - [a.dwg]", u"AfxMDIFrame140u");
    SimCad sim(desktop);
    CadConnection connection(sim.automation(), desktop);
    EXPECT_TRUE(connection.sendCadCommand(kCancelCommand));

    // The title changes so that the test fails it: the remembered window still gets the command.
    desktop.setWindowTitle(cad, u"Drawing1");
    EXPECT_TRUE(connection.sendCadCommand(kCancelCommand));
    EXPECT_EQ(desktop.copyDataMessages().size(), 2u);
    EXPECT_EQ(connection.cadWindow(), cad);

    desktop.removeWindow(cad);
    EXPECT_FALSE(connection.sendCadCommand(kCancelCommand));
    EXPECT_EQ(desktop.copyDataMessages().size(), 2u);
}

TEST(CommandChannel, NoWindowSendsNothing) {
    SimDesktop desktop;
    SimCad sim(desktop);
    CadConnection connection(sim.automation(), desktop);
    EXPECT_FALSE(connection.sendCadCommand(kCancelCommand));
    EXPECT_TRUE(desktop.copyDataMessages().empty());
    EXPECT_TRUE(desktop.postedNulls().empty());
}

TEST(CommandChannel, CommandLengthLimitIsTheBuffer) {
    SimDesktop desktop;
    desktop.addWindow(u"AutoCAD 2023 - [a.dwg]", u"AfxMDIFrame140u");
    SimCad sim(desktop);
    CadConnection connection(sim.automation(), desktop);
    EXPECT_TRUE(connection.sendCadCommand(Text(511, u'x')));
    EXPECT_EQ(desktop.copyDataMessages().back().cbData, 1024u);
    EXPECT_FALSE(connection.sendCadCommand(Text(512, u'x')));
    EXPECT_EQ(desktop.copyDataMessages().size(), 1u);
}

TEST(RunningCheck, FollowsTheCadState) {
    SimCad cad;
    CadConnection connection(cad.automation(), cad.desktop());
    cad.setState(cadsim::CadState::NotInstalled);
    EXPECT_THROW(connection.isCadRunning(), CadError);
    cad.setState(cadsim::CadState::NotRunning);
    EXPECT_FALSE(connection.isCadRunning());
    EXPECT_THROW(connection.attach(), CadError);
    cad.setState(cadsim::CadState::RunningNoDrawing);
    EXPECT_TRUE(connection.isCadRunning());
    EXPECT_THROW(connection.attach()->ActiveDocument(), CadError);
    cad.setState(cadsim::CadState::Running);
    EXPECT_TRUE(connection.isCadRunning());
    EXPECT_NO_THROW(connection.attach()->ActiveDocument());
}

}  // namespace
}  // namespace quernel
