#include "core/audio/output/recovery.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "switch_rig.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"

namespace larkspin::output::recovery {
namespace {

using Clock = std::chrono::steady_clock;

// The tasks wait out their settle delay on the group: its stop ends them at
// once, and once it is stopped (the exit) or gone no task starts.
TEST(RecoveryTasks, StopEndsTasksInTheirSettleDelayAndLaterSpawnsDoNothing) {
    auto tasks = std::make_shared<base::ThreadGroup>();
    const std::weak_ptr<OutputRebuilds> no_engine;
    spawn_device_loss_recovery(tasks, no_engine, DeviceChoice::configured());
    spawn_output_event_follow(tasks, no_engine, OutputEvent::DefaultChanged);
    EXPECT_EQ(tasks->size(), 2U);

    const auto stopping = Clock::now();
    tasks->stop_and_join();
    EXPECT_LT(Clock::now() - stopping, kSettleDelay);
    EXPECT_EQ(tasks->size(), 0U);

    spawn_device_loss_recovery(tasks, no_engine, DeviceChoice::configured());
    EXPECT_EQ(tasks->size(), 0U);
    const TaskGroup gone;
    spawn_output_event_follow(gone, no_engine, OutputEvent::EndpointArrived);
}

// A step that throws ends its task with the log line, not the process; the
// device-error rebuild lets go of its in-flight flag on the way out, so the next
// device loss still rebuilds.
TEST(RecoveryTasks, AStepThatThrowsEndsItsTaskOnly) {
    auto& logs = test::LogCapture::instance();
    test::Rig rig;
    rig.playing_on(std::nullopt);
    DeviceQueries queries;
    queries.default_device_name = []() -> std::optional<std::string> {
        throw std::runtime_error("device query threw");
    };
    auto rebuilds = std::make_shared<OutputRebuilds>(*rig.slot, std::move(queries));
    auto tasks = std::make_shared<base::ThreadGroup>();

    const auto followed = logs.count("default-device follow task did not finish");
    spawn_output_event_follow(tasks, rebuilds, OutputEvent::DefaultChanged);
    EXPECT_TRUE(test::wait_until([&] { return logs.count("default-device follow task did not finish") > followed; }));
    EXPECT_NE(logs.text().find("device query threw"), std::string::npos);

    rig.sys.open_throws = true;
    const auto dropped = logs.count("device-loss rebuild did not finish");
    spawn_device_loss_recovery(tasks, rebuilds, DeviceChoice::configured());
    EXPECT_TRUE(test::wait_until([&] { return logs.count("device-loss rebuild did not finish") > dropped; }));
    tasks->stop_and_join();
    EXPECT_FALSE(rebuilds->rebuild_armed());

    rig.sys.open_throws = false;
    rig.sys.log.clear();
    ASSERT_TRUE(rebuilds->rebuild_after_device_error(DeviceChoice::configured()));
    EXPECT_EQ(std::count(rig.sys.log.begin(), rig.sys.log.end(), "open A"), 1) << ::testing::PrintToString(rig.sys.log);

    // A follow whose rebuild throws leaves the gate released as well: the system's
    // new default is B, so the follow arms the gate and reopens, and the open throws.
    rig.sys.default_name = "B";
    rig.sys.open_throws = true;
    DeviceQueries follow_queries;
    follow_queries.default_device_name = [] { return std::optional<std::string>("B"); };
    OutputRebuilds following(*rig.slot, std::move(follow_queries));
    EXPECT_THROW((void)following.handle_output_event(OutputEvent::DefaultChanged), std::runtime_error);
    EXPECT_FALSE(following.rebuild_armed());
}

}  // namespace
}  // namespace larkspin::output::recovery
