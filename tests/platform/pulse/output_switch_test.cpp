#include <gtest/gtest.h>

#include "core/audio/exclusive/session.hpp"
#include "output_switch_rig.hpp"
#include "platform/pulse/default_device_watcher.hpp"
#include "pulse_daemon.hpp"

namespace larkspin::test {
namespace {

std::vector<std::string> without_events(const std::vector<std::string>& log)
{
    std::vector<std::string> out;
    for (const auto& l : log)
        if (l.rfind("player:", 0) != 0)
            out.push_back(l);
    return out;
}

TEST(OutputSwitch, SwitchingWhilePlayingResumesAtTheSamePositionOnTheNewDevice)
{
    PulseDaemon daemon({{"alpha", "Alpha"}, {"beta", "Beta"}});
    SwitchRig rig;
    rig.start();
    ASSERT_EQ(rig.slot->output_identity().opened, "Alpha");
    ASSERT_TRUE(eventually([&] { return rig.state->position_ms() >= 600; }));

    const auto before = rig.state->position_ms();
    ASSERT_TRUE(rig.slot->set_output_device(std::string("Beta")));
    const auto resumed = rig.resumed_position();
    EXPECT_GE(resumed, before);
    EXPECT_LT(resumed, before + 300);  // only the time the switch itself took
    // The decoder sees Unload, then the new producer, then the resumed load; the
    // start announced nothing, every switch announces its output.
    EXPECT_EQ(without_events(rig.log()),
              (std::vector<std::string>{"swap", "unload", "swap", "announce Beta shared", "resume_playing"}));
    EXPECT_EQ(rig.slot->output_identity().opened, "Beta");
    EXPECT_EQ(rig.slot->pinned_device(), "Beta");

    // The clock runs on from where it was, and the tone now plays on Beta alone.
    ASSERT_TRUE(eventually([&] { return rig.state->position_ms() >= resumed + 300; }));
    EXPECT_GT(peak_of(daemon.record("beta", 400)), 3000);
    EXPECT_EQ(peak_of(daemon.record("alpha", 400)), 0);

    // Asking for the device it already plays on touches nothing.
    const auto opens = rig.open_count();
    ASSERT_TRUE(rig.slot->set_output_device(std::string("Beta")));
    EXPECT_EQ(rig.open_count(), opens);
}

TEST(OutputSwitch, TargetsThatCannotBeHadFallBack)
{
    PulseDaemon daemon({{"alpha", "Alpha"}, {"beta", "Beta"}});
    // An exclusive device layer that refuses everything: shared mode plays instead,
    // with the refusal recorded for the mode notice.
    output::OutputBackends backends = pulse::system_output_backends();
    backends.exclusive_devices =
        []() -> tl::expected<std::unique_ptr<exclusive::DeviceSystem>, exclusive::DeviceError> {
            return tl::unexpected(exclusive::DeviceError{"no exclusive devices here"});
        };
    SwitchRig rig(std::move(backends));
    rig.slot->exclusive_requested = true;
    rig.start();
    EXPECT_EQ(rig.slot->output_identity().opened, "Alpha");
    EXPECT_FALSE(rig.slot->exclusive_engaged.load());
    EXPECT_NE(rig.state->exclusive_fallback.load(), 0);
    // The start tells no mode: the first reopen that is refused tells it.
    EXPECT_FALSE(rig.logged("announce Alpha shared asked-exclusive"));
    ASSERT_TRUE(eventually([&] { return rig.state->output_samples.load() > 9600; }));

    // A device that is not there: the output opens the default device instead.
    ASSERT_TRUE(rig.slot->set_output_device(std::string("Nowhere")));
    EXPECT_EQ(rig.slot->output_identity().opened, "Alpha");
    EXPECT_EQ(rig.slot->output_identity().requested, "Nowhere");
    // A reopened stream can take a moment before the server first asks it for
    // data: record once it plays again.
    const auto reopened_at = rig.state->output_samples.load();
    ASSERT_TRUE(eventually([&] { return rig.state->output_samples.load() > reopened_at + 9600; }));
    EXPECT_GT(peak_of(daemon.record("alpha", 400)), 3000);
}

TEST(OutputSwitch, AnUnpinnedPlayerFollowsTheSystemDefault)
{
    PulseDaemon daemon({{"alpha", "Alpha"}, {"beta", "Beta"}});
    SwitchRig rig;
    rig.start();
    ASSERT_EQ(rig.slot->output_identity().opened, "Alpha");
    std::weak_ptr<output::OutputRebuilds> weak = rig.rebuilds;
    auto watcher = default_device::spawn_watcher([weak, tasks = output::recovery::TaskGroup(rig.tasks)](
                                                     default_device::DeviceChange c) {
        output::recovery::spawn_output_event_follow(tasks, weak, c == default_device::DeviceChange::DefaultChanged
                                                                     ? output::OutputEvent::DefaultChanged
                                                                     : output::OutputEvent::EndpointArrived);
    });
    ASSERT_TRUE(watcher.wait_following(5000));
    ASSERT_TRUE(eventually([&] { return rig.state->position_ms() >= 600; }));

    ASSERT_EQ(PulseDaemon::run("pactl set-default-sink beta"), 0);
    ASSERT_TRUE(eventually([&] { return rig.slot->output_identity().opened == std::optional<std::string>("Beta"); }));
    EXPECT_EQ(rig.slot->pinned_device(), std::nullopt);
    ASSERT_TRUE(eventually([&] { return rig.logged("resume_playing"); }));
    const auto resumed = rig.resumed_position();
    EXPECT_GE(resumed, 600U);
    ASSERT_TRUE(eventually([&] { return rig.state->position_ms() >= resumed + 300; }));
    EXPECT_GT(peak_of(daemon.record("beta", 400)), 3000);
}

TEST(OutputSwitch, APinnedPlayerStaysWhenTheDefaultChanges)
{
    PulseDaemon daemon({{"alpha", "Alpha"}, {"beta", "Beta"}});
    SwitchRig rig;
    rig.start();
    ASSERT_TRUE(rig.slot->set_output_device(std::string("Alpha")));
    ASSERT_EQ(PulseDaemon::run("pactl set-default-sink beta"), 0);
    auto again = rig.rebuilds->handle_output_event(output::OutputEvent::DefaultChanged);
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again);
    EXPECT_EQ(rig.slot->output_identity().opened, "Alpha");
}

// The playing sink goes away: the player pauses and says so, one rebuild (the
// handler's and the stuck-output loop's triggers meet at the gate) lands on the
// new default.
void lose_the_playing_sink(bool pause_on_device_loss)
{
    PulseDaemon daemon({{"alpha", "Alpha"}});
    const auto module = PulseDaemon::output_of("pactl load-module " + PulseDaemon::sink_module_args({"beta", "Beta"}));
    ASSERT_FALSE(module.empty());
    ASSERT_EQ(PulseDaemon::run("pactl set-default-sink beta"), 0);
    SwitchRig rig;
    rig.slot->pause_on_device_loss = pause_on_device_loss;
    rig.start();
    ASSERT_EQ(rig.slot->output_identity().opened, "Beta");
    ASSERT_TRUE(eventually([&] { return rig.state->position_ms() >= 500; }));

    ASSERT_EQ(PulseDaemon::run("pactl unload-module " + module), 0);
    // The error follows the state line from the same handler, a moment later on
    // a busy machine: each is waited for.
    ASSERT_TRUE(eventually([&] { return rig.logged("player:state {\"state\":\"paused\",\"track_id\":null}"); }));
    const auto device_lost_error = [](const std::string& l) {
        const std::string tail = "\",\"kind\":\"device-lost\"}";
        return l.rfind("player:error {\"message\":\"audio device error: ", 0) == 0 && l.size() > tail.size() &&
               l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
    };
    EXPECT_TRUE(eventually([&] {
        const auto log = rig.log();
        return std::any_of(log.begin(), log.end(), device_lost_error);
    }));

    ASSERT_TRUE(eventually([&] { return rig.slot->output_identity().opened == std::optional<std::string>("Alpha"); }));
    ASSERT_TRUE(eventually([&] { return rig.logged("resume_playing") || rig.logged("resume_paused"); }));
    std::this_thread::sleep_for(1s);  // a second trigger would have rebuilt by now
    EXPECT_EQ(rig.open_count(), 2);
    if (pause_on_device_loss) {
        EXPECT_TRUE(rig.logged("notice paused-device-lost"));
        EXPECT_TRUE(rig.logged("resume_paused"));
    } else {
        EXPECT_TRUE(rig.logged("resume_playing"));
        ASSERT_TRUE(eventually([&] { return rig.state->position_ms() >= rig.resumed_position() + 300; }));
        EXPECT_GT(peak_of(daemon.record("alpha", 400)), 3000);
    }
    EXPECT_GE(rig.resumed_position(), 500U);
}

TEST(OutputSwitch, LosingThePlayingSinkRebuildsOnTheDefaultAndPlaysOn) { lose_the_playing_sink(false); }

TEST(OutputSwitch, LosingThePlayingSinkParksPlaybackWhenAskedTo) { lose_the_playing_sink(true); }

}  // namespace
}  // namespace larkspin::test
