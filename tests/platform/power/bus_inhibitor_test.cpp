// The keep-awake requests as the desktop sees them: stand-ins for the login
// manager and the screen saver on a private bus record each inhibitor taken and
// given back.
#include <gtest/gtest.h>

#include <memory>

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
