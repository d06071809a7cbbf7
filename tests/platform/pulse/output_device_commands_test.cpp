/*
 * Calls the output device commands through a command harness and checks their JSON answers. The
 * command tests register the commands on the harness table, hand the app state the objects behind
 * them (the output switch, the device queries, the factory for probing), and then call by command
 * name. The listing joins what the queries report with what the switch has open and pinned, so the
 * first test moves the switch and lists again. Failures are provoked by an absent server, an
 * unknown device and callables that throw. The last test calls the marking function directly.
 */
#include <gtest/gtest.h>

#include "support/json_value.hpp"

#include "app/commands/harness.hpp"
#include "app/commands/player/player_commands.hpp"
#include "core/audio/output/device_marks.hpp"
#include "core/audio/output/switching.hpp"
#include "platform/alsa/alsa_device.hpp"
#include "platform/pulse/devices.hpp"
#include "platform/pulse/output_backend.hpp"
#include "pulse_daemon.hpp"

namespace larkspin {
namespace {

using wire::Value;

// One expected row of the listing. The id and the name are the same text, since a sink is chosen
// by its display name. Presence defaults to true; the pinned but unconnected "Gamma" is the one
// row that passes false.
Value device(const char* name, bool is_default, bool active, bool pinned, bool present = true)
{
    return Value::object({{"id", name},
                          {"name", name},
                          {"is_default", is_default},
                          {"is_active", active},
                          {"is_pinned", pinned},
                          {"is_present", present}});
}

TEST(OutputDeviceCommands, ListsTheSinksWithTheActivePinnedAndMissingMarks)
{
    test::PulseDaemon daemon({{"alpha", "Alpha"}, {"beta", "Beta"}});
    test::CommandHarness h;
    commands::register_output_device_commands(h.table);
    // The opener and the switch must share this state. The lambda keeps its own reference, because
    // it is stored in the engine and called on later switches.
    auto state = std::make_shared<audio::PlaybackState>();
    output::SwitchEngine engine;
    // The second and third arguments are ignored, so every open in this test is a shared one,
    // whatever the switch asks for.
    engine.open = [state](std::optional<std::string> d, bool, const std::optional<output::StreamFormat>&) {
        return pulse::shared_opener()(state, std::move(d), {});
    };
    // The engine is moved into the switch, so its open function has to be set before this line.
    auto slot = std::make_shared<output::OutputSwitch>(state, std::move(engine));
    h.app->state->manage(slot);
    h.app->state->manage(std::make_shared<output::DeviceQueries>(output::system_device_queries()));

    // No output open, nothing pinned: the default device is the active one.
    auto listed = h.call("player_list_output_devices");
    ASSERT_TRUE(listed.ok) << listed.json;
    EXPECT_EQ(test::parse_json(listed.json), wire::Value::array({device("Alpha", true, true, false),
                                                     device("Beta", false, false, false)}));

    // Switching opens Beta and pins it in one step. The server's default is not touched, so
    // is_default stays with Alpha while the active and pinned marks are on Beta.
    ASSERT_TRUE(slot->set_output_device(std::string("Beta")));
    listed = h.call("player_list_output_devices");
    EXPECT_EQ(test::parse_json(listed.json), wire::Value::array({device("Alpha", true, false, false),
                                                     device("Beta", false, true, true)}));

    // A pinned device that is not connected: the output plays on the default, and
    // the pin is listed last as absent.
    ASSERT_TRUE(slot->set_output_device(std::string("Gamma")));
    listed = h.call("player_list_output_devices");
    EXPECT_EQ(test::parse_json(listed.json),
              wire::Value::array({device("Alpha", true, true, false), device("Beta", false, false, false),
                           device("Gamma", false, false, true, false)}));
    // The app state was given the slot too, so the output is closed explicitly while the daemon is
    // still running.
    slot->close();
}

TEST(OutputDeviceCommands, ListingWithoutASoundServerIsAnError)
{
    ::setenv("PULSE_SERVER", "unix:/nonexistent/larkspin-test-socket", 1);
    test::CommandHarness h;
    commands::register_output_device_commands(h.table);
    // The engine gets no open function: this test only lists, and the failure comes from the
    // device query.
    output::SwitchEngine engine;
    h.app->state->manage(std::make_shared<output::OutputSwitch>(std::make_shared<audio::PlaybackState>(), engine));
    h.app->state->manage(std::make_shared<output::DeviceQueries>(output::system_device_queries()));
    const auto listed = h.call("player_list_output_devices");
    EXPECT_FALSE(listed.ok);
    // The check covers the listing's own prefix only, so it holds whatever reason the connection
    // gives after it.
    EXPECT_NE(listed.json.find("enumerate output devices: "), std::string::npos) << listed.json;
}

TEST(OutputDeviceCommands, ProbingADeviceThatCannotBeOpenedAnswersUnavailable)
{
    test::CommandHarness h;
    commands::register_output_device_commands(h.table);
    // Probing goes through the ALSA device system and not through the sound server, so no daemon
    // is started here.
    h.app->state->manage(std::make_shared<exclusive::DeviceSystemFactory>(alsa::device_system()));
    const auto probed = h.call("player_probe_output_device", R"({"deviceId":"No Such Device"})");
    // A device that cannot be opened is still a successful call. Callers have to look at "source"
    // to learn that the probe got nowhere.
    ASSERT_TRUE(probed.ok) << probed.json;
    const auto j = test::parse_json(probed.json);
    EXPECT_EQ(j["device_id"], "No Such Device");
    EXPECT_EQ(j["source"], "unavailable");
    EXPECT_EQ(j["formats"], wire::Value::array());
    EXPECT_EQ(j["max_channels"], 0);
    // rfind with position 0 can match only at the very start, so a result of 0 means the reason
    // begins with this prefix.
    EXPECT_EQ(test::as<std::string>(j["unavailable_reason"]).rfind("audio error: ", 0), 0U) << probed.json;
}

// Device work that breaks off with an exception answers with the task it was in:
// an audio error for the listing and the reopen, the "unavailable" record for the
// probe, which never fails.
TEST(OutputDeviceCommands, DeviceWorkThatBreaksOffNamesItsTask)
{
    test::CommandHarness h;
    commands::register_output_device_commands(h.table);
    commands::register_output_switch_commands(h.table);
    output::SwitchEngine engine;
    // The return type has to be spelled out: a body that only throws would be deduced as returning
    // void.
    engine.open = [](std::optional<std::string>, bool, const std::optional<output::StreamFormat>&)
        -> tl::expected<output::OutputHandle, CoreError> { throw std::runtime_error("no sound today"); };
    auto slot = std::make_shared<output::OutputSwitch>(std::make_shared<audio::PlaybackState>(), std::move(engine));
    h.app->state->manage(slot);
    output::DeviceQueries queries;
    // The default name answers normally with none, so the exception can come only from the
    // enumeration.
    queries.default_device_name = [] { return std::optional<std::string>(); };
    queries.list_devices = [] () -> tl::expected<std::vector<output::OutputDeviceInfo>, CoreError> {
        throw std::runtime_error("the bus went away");
    };
    h.app->state->manage(std::make_shared<output::DeviceQueries>(queries));
    h.app->state->manage(std::make_shared<output::OutputRebuilds>(*slot, queries));
    // The second probe meets something that is no standard exception.
    auto probes = std::make_shared<int>(0);
    // The count sits behind a shared pointer, so copies of this callable count together. The first
    // probe sees 0 and throws the runtime_error; the second sees 1 and throws an int.
    h.app->state->manage(std::make_shared<exclusive::DeviceSystemFactory>(
        [probes]() -> tl::expected<std::unique_ptr<exclusive::DeviceSystem>, exclusive::DeviceError> {
            if ((*probes)++ == 0) throw std::runtime_error("the card went away");
            throw 7;
        }));

    // The expected text is raw JSON, quotes included: the error kind, then the task, then the
    // exception's own words.
    EXPECT_TRUE(test::Fails(h.call("player_list_output_devices"),
                            R"("audio error: device enumeration task: the bus went away")"));
    EXPECT_TRUE(test::Fails(h.call("player_reopen_output_device"),
                            R"("audio error: reopen output device task: no sound today")"));

    const auto probed = h.call("player_probe_output_device", R"({"deviceId":null})");
    ASSERT_TRUE(probed.ok) << probed.json;
    const auto j = test::parse_json(probed.json);
    EXPECT_EQ(j["source"], "unavailable");
    // The null id of the request is expected back as an empty value, not as the name of some
    // default device.
    EXPECT_EQ(j["device_id"], wire::Value());
    // The whole reason is compared: unlike the failed open in the test above, a broken-off probe
    // carries no "audio error: " prefix.
    EXPECT_EQ(j["unavailable_reason"], "probe output device task: the card went away");

    const auto odd = h.call("player_probe_output_device", R"({"deviceId":"Odd"})");
    ASSERT_TRUE(odd.ok) << odd.json;
    const auto k = test::parse_json(odd.json);
    EXPECT_EQ(k["source"], "unavailable");
    EXPECT_EQ(k["device_id"], "Odd");
    // An int has no message to pass on, so a fixed text takes its place after the task.
    EXPECT_EQ(k["unavailable_reason"], "probe output device task: unknown exception");
}

TEST(OutputDeviceMarks, DuplicateNamesAreBothListedAndBothDefault)
{
    const std::vector<output::OutputDeviceInfo> listed{{"Twin", "Twin", true}, {"Twin", "Twin", true}};
    // With nothing open and nothing pinned, the active mark goes to the default device. Both twins
    // are marked default under one name, so both become active.
    const auto marked = output::mark_devices(listed, std::nullopt, std::nullopt);
    ASSERT_EQ(marked.size(), 2U);
    EXPECT_TRUE(marked[0].is_active && marked[1].is_active);
    // An empty list with no pin stays empty; no row is made up for a default device.
    EXPECT_TRUE(output::mark_devices({}, std::nullopt, std::nullopt).empty());
}

}  // namespace
}  // namespace larkspin
