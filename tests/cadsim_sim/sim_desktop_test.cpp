#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "cadsim/sim_cad.h"
#include "cadsim/sim_desktop.h"
#include "sim_fixture.h"

namespace quernel::cadsim {
namespace {

struct TitleCase {
    std::size_t length;
    int capacity;
    int copied;
};

class WindowTextCopy : public ::testing::TestWithParam<TitleCase> {};

// As GetWindowTextW: at most capacity - 1 units and a terminating 0, the count returned.
TEST_P(WindowTextCopy, CutsToCapacityMinusOneAndTerminates) {
    const TitleCase c = GetParam();
    SimDesktop desktop;
    Text title;
    for (std::size_t i = 0; i < c.length; ++i)
        title.push_back(u'A' + static_cast<char16_t>(i % 26));
    const WindowHandle w = desktop.addWindow(title, title);
    std::array<char16_t, 400> buffer;
    buffer.fill(u'#');
    EXPECT_EQ(desktop.getWindowText(w, buffer.data(), c.capacity), c.copied);
    if (c.capacity > 0) {
        EXPECT_EQ(Text(buffer.data(), static_cast<std::size_t>(c.copied)),
                  title.substr(0, static_cast<std::size_t>(c.copied)));
        EXPECT_EQ(buffer[static_cast<std::size_t>(c.copied)], 0);
        EXPECT_EQ(buffer[static_cast<std::size_t>(c.capacity)], u'#');  // nothing past it
    } else {
        EXPECT_EQ(buffer[0], u'#');
    }
    buffer.fill(u'#');
    EXPECT_EQ(desktop.getClassName(w, buffer.data(), c.capacity), c.copied);
}

INSTANTIATE_TEST_SUITE_P(Lengths, WindowTextCopy,
                         ::testing::Values(TitleCase{0, 255, 0}, TitleCase{8, 255, 8},
                                           TitleCase{254, 255, 254}, TitleCase{255, 255, 254},
                                           TitleCase{300, 255, 254}, TitleCase{5, 1, 0},
                                           TitleCase{5, 0, 0}, TitleCase{5, -3, 0}));

TEST(SimDesktop, TextOfAWindowThatIsGoneIsEmpty) {
    SimDesktop desktop;
    const WindowHandle w = desktop.addWindow(u"AutoCAD 2023", u"AfxMDIFrame140u");
    ASSERT_TRUE(desktop.removeWindow(w));
    std::array<char16_t, 8> buffer;
    buffer.fill(u'#');
    EXPECT_FALSE(desktop.isWindow(w));
    EXPECT_EQ(desktop.getWindowText(w, buffer.data(), 8), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(desktop.getClassName(w, nullptr, 8), 0);
    // Handles are not reused.
    EXPECT_NE(desktop.addWindow(u"x", u"y"), w);
    EXPECT_FALSE(desktop.isWindow(0));
}

TEST(SimDesktop, EnumeratesInZOrderUntilTheVisitorStops) {
    SimDesktop desktop;
    const WindowHandle a = desktop.addWindow(u"Explorer", u"CabinetWClass");
    const WindowHandle b = desktop.addWindow(u"DWG TrueView 2023", u"Afx:00400000:8:0001");
    const WindowHandle c = desktop.addWindow(u"AutoCAD 2023", u"AfxMDIFrame140u");
    std::vector<WindowHandle> seen;
    desktop.enumWindows([&](WindowHandle w) {
        seen.push_back(w);
        return true;
    });
    EXPECT_EQ(seen, (std::vector<WindowHandle>{a, b, c}));

    seen.clear();
    desktop.enumWindows([&](WindowHandle w) {
        seen.push_back(w);
        return w != b;
    });
    EXPECT_EQ(seen, (std::vector<WindowHandle>{a, b}));

    // Bringing a window to the front puts it first.
    EXPECT_TRUE(desktop.setForegroundWindow(c));
    EXPECT_EQ(desktop.foregroundWindow(), c);
    seen.clear();
    desktop.enumWindows([&](WindowHandle w) {
        seen.push_back(w);
        return true;
    });
    EXPECT_EQ(seen, (std::vector<WindowHandle>{c, a, b}));
    EXPECT_FALSE(desktop.setForegroundWindow(0x7777));
    EXPECT_EQ(desktop.foregroundRequests(), (std::vector<WindowHandle>{c, 0x7777}));
}

TEST(SimDesktop, RecordsCopyDataAndPostedNulls) {
    SimCad cad;
    cad.open(test::makeDrawing({}));
    SimDesktop& desktop = cad.desktop();
    const WindowHandle other = desktop.addWindow(u"Notepad", u"Notepad");
    std::vector<std::uintptr_t> observed;
    desktop.onCopyData([&](const CopyDataMessage& m) { observed.push_back(m.dwData); });

    const char16_t cancel[512] = {0x0003, 0};
    EXPECT_EQ(desktop.sendCopyData(cad.window(), 1, 4, cancel), 1);  // AutoCAD handles it
    EXPECT_EQ(desktop.sendCopyData(other, 7, 2, cancel), 0);
    EXPECT_EQ(desktop.sendCopyData(0x9999, 1, 4, cancel), 0);  // no such window: not delivered
    EXPECT_EQ(desktop.sendCopyData(other, 1, 4, nullptr), 0);  // nothing to copy

    const auto& log = desktop.copyDataMessages();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].target, cad.window());
    EXPECT_EQ(log[0].dwData, 1u);
    EXPECT_EQ(log[0].cbData, 4u);
    EXPECT_EQ(log[0].bytes, (std::vector<std::uint8_t>{3, 0, 0, 0}));
    EXPECT_EQ(log[0].units(), Text(u"\u0003\0", 2));
    EXPECT_EQ(log[1].target, other);
    EXPECT_EQ(log[1].bytes, (std::vector<std::uint8_t>{3, 0}));
    EXPECT_EQ(observed, (std::vector<std::uintptr_t>{1, 7}));

    EXPECT_TRUE(desktop.postNull(cad.window()));
    EXPECT_FALSE(desktop.postNull(0x9999));
    EXPECT_EQ(desktop.postedNulls(), (std::vector<WindowHandle>{cad.window()}));

    desktop.clearRecords();
    EXPECT_TRUE(desktop.copyDataMessages().empty());
    EXPECT_TRUE(desktop.postedNulls().empty());
}

TEST(SimDesktop, MinimisedWindowIsRestoredByOpenIcon) {
    SimDesktop desktop;
    const WindowHandle a = desktop.addWindow(u"Quernel", u"Qt");
    const WindowHandle cad = desktop.addWindow(u"AutoCAD 2023 - [a.dwg]", u"AfxMDIFrame140u");
    EXPECT_FALSE(desktop.isIconic(cad));
    desktop.setIconic(cad, true);
    EXPECT_TRUE(desktop.isIconic(cad));
    // Activating does not restore.
    desktop.setForegroundWindow(cad);
    EXPECT_TRUE(desktop.isIconic(cad));
    desktop.setForegroundWindow(a);
    EXPECT_TRUE(desktop.openIcon(cad));
    EXPECT_FALSE(desktop.isIconic(cad));
    EXPECT_EQ(desktop.foregroundWindow(), cad);
    EXPECT_FALSE(desktop.openIcon(0x9999));
    EXPECT_FALSE(desktop.isIconic(0x9999));
}

TEST(SimDesktop, VirtualClockAdvancesBySleepAndWrapsAt32Bits) {
    SimDesktop desktop;
    desktop.setTickCount(0xFFFFFF00u);
    const std::uint32_t start = desktop.tickCount();
    desktop.sleep(500);
    desktop.advanceClock(12);
    const std::uint32_t end = desktop.tickCount();
    EXPECT_EQ(end, 0x00000100u);  // wrapped
    EXPECT_EQ(static_cast<std::uint32_t>(end - start), 512u);
    EXPECT_EQ(desktop.sleeps(), (std::vector<std::uint32_t>{500}));
}

TEST(SimDesktop, RealClockWaitsAndMoves) {
    SimDesktop desktop;
    desktop.useRealClock(true);
    const std::uint32_t start = desktop.tickCount();
    desktop.sleep(20);
    EXPECT_GE(static_cast<std::uint32_t>(desktop.tickCount() - start), 20u);
    EXPECT_EQ(desktop.sleeps(), (std::vector<std::uint32_t>{20}));
}

TEST(SimDesktop, TheCadWindowPassesTheCommandChannelsTest) {
    SimCad cad;
    cad.open(test::makeDrawing({}, u"/data/図面.dxf"));
    std::array<char16_t, 255> buffer{};
    const int n = cad.desktop().getWindowText(cad.window(), buffer.data(), 255);
    const Text title(buffer.data(), static_cast<std::size_t>(n));
    EXPECT_EQ(title, u"AutoCAD 2023 - [図面.dxf]");
    EXPECT_EQ(title.rfind(u"AutoCAD ", 0), 0u);
    cad.desktop().getClassName(cad.window(), buffer.data(), 255);
    EXPECT_EQ(Text(buffer.data()).rfind(u"AfxMDIFrame", 0), 0u);
}

}  // namespace
}  // namespace quernel::cadsim
