#include "core/audio/output/recovery.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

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

}  // namespace
}  // namespace larkspin::output::recovery
