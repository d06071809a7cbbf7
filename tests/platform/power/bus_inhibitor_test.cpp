// The keep-awake requests as the desktop sees them: stand-ins for the login
// manager, the screen saver and the desktop portal on a private bus record each
// inhibitor taken and given back, the session's standing in where the system
// has no login manager.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/power/inhibitor.hpp"
#include "platform/power/worker.hpp"
#include "support/desktop_services.hpp"
#include "support/log_capture.hpp"

namespace larkspin::test {
namespace {

using power::SleepHold;

class BusInhibitorTest : public ::testing::Test {
protected:
    power::InhibitBuses buses() const { return {bus.address(), bus.address()}; }

    SessionBus bus;
    DesktopServices services{bus.address()};
};

TEST_F(BusInhibitorTest, SystemHoldsASleepLockUntilReleased) {
    power::BusInhibitor inhibitor(buses());
    ASSERT_TRUE(inhibitor.apply(SleepHold::System));
    const auto taken = services.calls_named("Inhibit");
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(member_or<std::string>(taken[0], "what", ""), "sleep");
    EXPECT_EQ(member_or<std::string>(taken[0], "mode", ""), "block");
    EXPECT_EQ(member_or<std::string>(taken[0], "who", ""), "Larkspin");
    EXPECT_TRUE(services.calls_named("InhibitReleased").empty());
    inhibitor.release();
    ASSERT_TRUE(services.wait_for("InhibitReleased", 1));
    EXPECT_TRUE(services.calls_named("ScreenSaverInhibit").empty());
}

TEST_F(BusInhibitorTest, DisplayAddsTheScreenSaverAndGivesBothBack) {
    power::BusInhibitor inhibitor(buses());
    ASSERT_TRUE(inhibitor.apply(SleepHold::Display));
    const auto cookie = member_or<std::int64_t>(services.calls_named("ScreenSaverInhibit").at(0), "cookie", -1);
    inhibitor.release();
    ASSERT_TRUE(services.wait_for("InhibitReleased", 1));
    const auto given_back = services.calls_named("ScreenSaverUnInhibit");
    ASSERT_EQ(given_back.size(), 1u);
    EXPECT_EQ(member_or<std::int64_t>(given_back[0], "cookie", -2), cookie);
    inhibitor.release();  // nothing held: nothing more is said
    EXPECT_EQ(services.calls_named("ScreenSaverUnInhibit").size(), 1u);
}

TEST_F(BusInhibitorTest, ARefusalHoldsNothing) {
    SessionBus other;
    DesktopServices refusing(other.address(), {"refuse-screensaver"});
    power::BusInhibitor inhibitor({other.address(), other.address()});
    const auto applied = inhibitor.apply(SleepHold::Display);
    ASSERT_FALSE(applied);
    EXPECT_NE(applied.error().find("screen saver refused"), std::string::npos) << applied.error();
    // The sleep lock taken on the way is given back at once.
    ASSERT_TRUE(refusing.wait_for("InhibitReleased", 1));
    power::BusInhibitor nobody({"unix:path=/nonexistent/bus", "unix:path=/nonexistent/bus"});
    EXPECT_FALSE(nobody.apply(SleepHold::System));
}

// Without a login manager (nobody owns its name, or no system bus at all) the
// session keeps the machine awake: the portal's suspend inhibitor where there
// is one, else the screen saver's; each is given back on release. A login
// manager that refuses is no reason to go round it.
TEST_F(BusInhibitorTest, WithoutALoginManagerTheSessionHoldsIt) {
    struct Case {
        std::vector<std::string> options;
        bool no_system_bus;
        SleepHold hold;
        const char* held_by;  // nullptr: refused
        std::size_t portal;
        std::size_t screen_saver;
    };
    const Case cases[] = {
        {{"no-login", "portal"}, false, SleepHold::System, "portal", 1, 0},
        {{"no-login", "portal"}, false, SleepHold::Display, "portal+screensaver", 1, 1},
        {{"portal"}, true, SleepHold::System, "portal", 1, 0},
        {{"no-login"}, false, SleepHold::System, "screensaver", 0, 1},
        {{"no-login"}, false, SleepHold::Display, "screensaver", 0, 1},
        {{"no-login", "no-screensaver"}, false, SleepHold::System, nullptr, 0, 0},
        {{"refuse-inhibit", "portal"}, false, SleepHold::System, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options) + (c.no_system_bus ? " without a system bus" : "") + " " +
                     power::sleep_hold_name(c.hold));
        SessionBus own;
        DesktopServices desktop(own.address(), c.options);
        power::BusInhibitor inhibitor({c.no_system_bus ? "unix:path=/nonexistent/bus" : own.address(), own.address()});
        const auto applied = inhibitor.apply(c.hold);
        if (!c.held_by) {
            ASSERT_FALSE(applied);
            EXPECT_NE(applied.error().find("login1 Inhibit"), std::string::npos) << applied.error();
        } else {
            ASSERT_TRUE(applied) << applied.error();
            EXPECT_EQ(*applied, c.held_by);
        }
        const auto portal = desktop.calls_named("PortalInhibit");
        ASSERT_EQ(portal.size(), c.portal);
        if (!portal.empty()) {
            EXPECT_EQ(member_or<std::int64_t>(portal[0], "flags", -1), 4);  // suspend
            EXPECT_EQ(member_or<std::string>(portal[0], "reason", ""), "Playing music");
        }
        ASSERT_EQ(desktop.calls_named("ScreenSaverInhibit").size(), c.screen_saver);
        inhibitor.release();
        EXPECT_EQ(desktop.calls_named("PortalInhibitReleased").size(), c.portal);
        EXPECT_EQ(desktop.calls_named("ScreenSaverUnInhibit").size(), c.screen_saver);
    }
}

TEST_F(BusInhibitorTest, TheFallBackIsToldOnceAndNamesWhatHolds) {
    SessionBus own;
    DesktopServices desktop(own.address(), {"no-login", "portal"});
    power::BusInhibitor inhibitor({own.address(), own.address()});
    const std::string line = "info larkspin::power: power: no login manager; the session keeps the machine awake";
    const auto before = LogCapture::instance().count(line);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(inhibitor.apply(SleepHold::System));
        inhibitor.release();
    }
    EXPECT_EQ(LogCapture::instance().count(line) - before, 1u);
    EXPECT_EQ(LogCapture::instance().count(line + " inhibitor=portal"), 1u) << LogCapture::instance().text();
}

TEST_F(BusInhibitorTest, TheWorkerTakesAndGivesBackPerChangeOfHold) {
    {
        power::PowerWorker worker(std::make_unique<power::BusInhibitor>(buses()));
        worker.send({power::PowerMsgKind::Playing, true});
        ASSERT_TRUE(services.wait_for("Inhibit", 1));
        worker.send({power::PowerMsgKind::DisplayHold, true});
        ASSERT_TRUE(services.wait_for("ScreenSaverInhibit", 1));
        worker.send({power::PowerMsgKind::KeepAwake, true});  // same hold: no call
        worker.send({power::PowerMsgKind::Playing, false});
        ASSERT_TRUE(services.wait_for("InhibitReleased", 2));
    }
    // System, then Display (a release between them), then nothing.
    EXPECT_EQ(services.calls_named("Inhibit").size(), 2u);
    EXPECT_EQ(services.calls_named("InhibitReleased").size(), 2u);
    EXPECT_EQ(services.calls_named("ScreenSaverInhibit").size(), 1u);
    EXPECT_EQ(services.calls_named("ScreenSaverUnInhibit").size(), 1u);
}

}  // namespace
}  // namespace larkspin::test
