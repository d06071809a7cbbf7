#include "platform/pulse/devices.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pulse/default_device_watcher.hpp"
#include "platform/pulse/pulse_daemon.hpp"
#include "support/log_capture.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;

TEST(OutputDevices, ListsSinksByDisplayNameWithTheDefaultMarked)
{
    test::PulseDaemon daemon({{"alpha", "Alpha"}, {"beta", "Beta"}});
    auto list = output::list_output_devices();
    ASSERT_TRUE(list) << list.error().to_string();
    EXPECT_EQ(*list, (std::vector<output::OutputDeviceInfo>{{"Alpha", "Alpha", true}, {"Beta", "Beta", false}}));
    EXPECT_EQ(output::default_output_device_name(), "Alpha");
    ASSERT_EQ(test::PulseDaemon::run("pactl set-default-sink beta"), 0);
    EXPECT_EQ(output::default_output_device_name(), "Beta");
}

// The one display name of a sink, which the list and a stored choice share; a
// sink without a description has none, so no requested name can pick it.
TEST(OutputDevices, TheDisplayNameIsTheDescription)
{
    pulse::SinkInfo sink;
    sink.name = "alsa_output.pci-0000_00_1f.3.analog-stereo";
    sink.description = "Built-in Audio";
    EXPECT_EQ(output::device_name(sink), "Built-in Audio");
    sink.description.clear();
    EXPECT_EQ(output::device_name(sink), std::nullopt);
}

TEST(OutputDevices, NoServerIsAnEnumerationError)
{
    test::TempDir dir;
    ::setenv("PULSE_SERVER", ("unix:" + (dir.path() / "absent").string()).c_str(), 1);
    auto list = output::list_output_devices();
    ASSERT_FALSE(list);
    // The connection's own words follow the listing's, the kind's prefix said once.
    EXPECT_EQ(list.error().to_string(),
              "audio error: enumerate output devices: no sound server was reached: Connection refused");
    EXPECT_EQ(output::default_output_device_name(), std::nullopt);
}

// The shared output's default device: the listed default sink, or the default
// sink itself when the list was unreadable or lacks it.
TEST(OutputDevices, TheDefaultSinkIsFoundWithoutAListThatHoldsIt)
{
    test::PulseDaemon daemon({{"alpha", "Alpha"}, {"beta", "Beta"}});
    auto client = pulse::Client::connect("devices-test");
    ASSERT_TRUE(client) << client.error().to_string();
    ASSERT_EQ(test::PulseDaemon::run("pactl set-default-sink beta"), 0);
    const auto listed = pulse::list_sinks(**client);
    ASSERT_TRUE(listed) << listed.error().to_string();
    std::vector<pulse::SinkInfo> without_beta;
    for (const auto& s : *listed)
        if (s.name != "beta")
            without_beta.push_back(s);
    const tl::expected<std::vector<pulse::SinkInfo>, CoreError> cases[] = {
        *listed,
        without_beta,
        std::vector<pulse::SinkInfo>{},
        tl::unexpected(pulse::audio_error("enumerate output devices: Access denied")),
    };
    for (const auto& listed_case : cases) {
        const auto sink = pulse::default_device(**client, listed_case);
        ASSERT_TRUE(sink) << sink.error().to_string();
        EXPECT_EQ(sink->name, "beta");
        EXPECT_EQ(sink->description, "Beta");
        EXPECT_EQ(sink->rate, 48000U);
        EXPECT_EQ(sink->channels, 2U);
    }
}

struct Changes {
    std::mutex m;
    std::condition_variable cv;
    std::vector<default_device::DeviceChange> seen;

    void add(default_device::DeviceChange c)
    {
        { std::lock_guard l(m); seen.push_back(c); }
        cv.notify_all();
    }
    bool wait_for(default_device::DeviceChange c, std::size_t times = 1)
    {
        std::unique_lock l(m);
        return cv.wait_for(l, 5s, [&] { return static_cast<std::size_t>(std::count(seen.begin(), seen.end(), c)) >= times; });
    }
    std::size_t count(default_device::DeviceChange c)
    {
        std::lock_guard l(m);
        return static_cast<std::size_t>(std::count(seen.begin(), seen.end(), c));
    }
};

TEST(DefaultDeviceWatcher, ReportsDefaultChangesAndArrivals)
{
    test::PulseDaemon daemon({{"alpha", "Alpha"}, {"beta", "Beta"}});
    auto& logs = test::LogCapture::instance();
    const auto changed_lines = logs.count("default render endpoint changed (console role)");
    Changes changes;
    auto watcher = default_device::spawn_watcher([&](default_device::DeviceChange c) { changes.add(c); });
    ASSERT_TRUE(watcher.wait_following(5000));
    // What is followed is named as it is: the sound server's events.
    EXPECT_GT(logs.count("following the OS default output device (sound server events)"), 0U);

    // Setting the default that is already in place is no change.
    ASSERT_EQ(test::PulseDaemon::run("pactl set-default-sink alpha"), 0);
    ASSERT_EQ(test::PulseDaemon::run("pactl set-default-sink beta"), 0);
    ASSERT_TRUE(changes.wait_for(default_device::DeviceChange::DefaultChanged));
    {
        std::lock_guard l(changes.m);
        EXPECT_EQ(std::count(changes.seen.begin(), changes.seen.end(), default_device::DeviceChange::DefaultChanged), 1);
    }
    EXPECT_GT(logs.count("default render endpoint changed (console role)"), changed_lines);
    ASSERT_EQ(test::PulseDaemon::run("pactl load-module " + test::PulseDaemon::sink_module_args({"gamma", "Gamma"}) +
                                     " >/dev/null"),
              0);
    EXPECT_TRUE(changes.wait_for(default_device::DeviceChange::EndpointArrived));
    // A capture device arriving is reported as well, and the new sink's own
    // monitor is not: one report per device. The server sends its events in
    // order, so a report of the monitor would have come before the capture
    // device's.
    ASSERT_EQ(test::PulseDaemon::run("pactl load-module module-null-source source_name=mic >/dev/null"), 0);
    EXPECT_TRUE(changes.wait_for(default_device::DeviceChange::EndpointArrived, 2));
    EXPECT_EQ(changes.count(default_device::DeviceChange::EndpointArrived), 2U);
    EXPECT_EQ(default_device::debug_name(default_device::DeviceChange::DefaultChanged), "DefaultChanged");
    EXPECT_EQ(default_device::debug_name(default_device::DeviceChange::EndpointArrived), "EndpointArrived");
}

TEST(DefaultDeviceWatcher, NoServerGivesUpQuietly)
{
    test::TempDir dir;
    ::setenv("PULSE_SERVER", ("unix:" + (dir.path() / "absent").string()).c_str(), 1);
    auto watcher = default_device::spawn_watcher([](default_device::DeviceChange) {});
    EXPECT_FALSE(watcher.wait_following(5000));
}

}  // namespace
}  // namespace larkspin
