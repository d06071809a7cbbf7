/*
 * Checks how player events on the bus reach idling clients: relays turn them into idle codes on a
 * shared change channel, and a queue change also raises the channel's version. Two tests go
 * through the bus, with the listeners registered before the first event; the last calls the relays
 * directly. Codes are read through a receiver, which sees just what is sent after it subscribes,
 * while the version is read from the channel itself.
 */
#include "app/mpd/server/player_relays.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspin::mpd {
namespace {

using idle::ChangeReceiver;
using idle::IdleSubsystem;

// Takes codes until the first result that is not a code, so it returns what is queued now instead
// of waiting for more. Order and repeats are kept, which lets the tests compare exact sequences. A
// second call returns just what came in since the first.
std::vector<IdleSubsystem> drain_codes(ChangeReceiver& receiver) {
    std::vector<IdleSubsystem> codes;
    for (auto got = receiver.try_receive(); got.status == ChangeReceiver::Status::Code; got = receiver.try_receive())
        codes.push_back(got.code);
    return codes;
}

TEST(MpdPlayerRelays, PlayerEventsBecomeIdleCodesAndQueueChangesCountTheVersion) {
    const auto bus = framework::EventBus::create();
    const auto changes = std::make_shared<idle::ChangeChannel>();
    auto listeners = listen_player_events(*bus, changes);

    // Nobody idles yet: the codes are dropped, the version still counts.
    bus->emit("player:queue-changed", "null");
    EXPECT_EQ(changes->queue_version(), 1U);

    const auto receiver = changes->subscribe();
    const std::vector<std::pair<std::string, std::string>> events = {
        {"player:state", R"({"state":"playing"})"},
        {"player:track-changed", "not json"},  // payloads are not read
        {"player:queue-changed", "null"},
        {"player:queue-changed", "{}"},
        {"player:queue-changed", "null"},
        {"player:position", R"({"positionMs":1})"},  // not relayed
    };
    for (const auto& [name, payload] : events) bus->emit(name, payload);
    // Six events give five codes, as the position event gives none. The three queue changes stay
    // three codes and are not merged, and the one sent before the subscription is absent.
    EXPECT_EQ(drain_codes(*receiver),
              (std::vector{IdleSubsystem::Player, IdleSubsystem::Player, IdleSubsystem::Playlist,
                           IdleSubsystem::Playlist, IdleSubsystem::Playlist}));
    // One queue change before the subscription and three after it make 4; the state, track and
    // position events add nothing.
    EXPECT_EQ(changes->queue_version(), 4U);

    // The server's stop drops the listeners: later events reach nobody.
    listeners.clear();
    bus->emit("player:queue-changed", "null");
    bus->emit("player:state", R"({"state":"paused"})");
    // The receiver is still subscribed here, so an empty drain shows that the listeners are gone.
    EXPECT_TRUE(drain_codes(*receiver).empty());
    EXPECT_EQ(changes->queue_version(), 4U);
}

// Kept beyond the three relays: a volume or an option changed in the interface
// wakes an idling client too, which otherwise goes on showing the old state.
TEST(MpdPlayerRelays, InterfaceVolumeAndOptionChangesWakeMixerAndOptionsIdlers) {
    const auto bus = framework::EventBus::create();
    const auto changes = std::make_shared<idle::ChangeChannel>();
    auto listeners = listen_player_events(*bus, changes);
    const auto receiver = changes->subscribe();
    bus->emit("player:volume-changed", "0.5");
    bus->emit("player:options-changed", R"({"repeatMode":"all","shuffle":false,"shuffleMode":"off"})");
    EXPECT_EQ(drain_codes(*receiver), (std::vector{IdleSubsystem::Mixer, IdleSubsystem::Options}));
    EXPECT_EQ(changes->queue_version(), 0U);
    listeners.clear();
    bus->emit("player:volume-changed", "0.1");
    EXPECT_TRUE(drain_codes(*receiver).empty());
}

TEST(MpdPlayerRelays, EachRelayWorksOnItsOwnWithoutReadingThePayload) {
    const auto changes = std::make_shared<idle::ChangeChannel>();
    const auto queue_changed = relay_queue_changed(changes);
    // The code is fixed when the relay is made: this one relay serves both the state and the track
    // event below.
    const auto player = relay_player_event(changes, IdleSubsystem::Player);

    // No receiver: the codes are dropped, the version still grows.
    queue_changed(framework::Event{"player:queue-changed", "null"});
    player(framework::Event{"player:state", "not json"});
    EXPECT_EQ(changes->queue_version(), 1U);

    const auto receiver = changes->subscribe();
    for (int i = 0; i < 3; ++i) queue_changed(framework::Event{"player:queue-changed", "{}"});
    player(framework::Event{"player:track-changed", ""});
    EXPECT_EQ(drain_codes(*receiver), (std::vector{IdleSubsystem::Playlist, IdleSubsystem::Playlist,
                                                   IdleSubsystem::Playlist, IdleSubsystem::Player}));
    EXPECT_EQ(changes->queue_version(), 4U);
}

}  // namespace
}  // namespace larkspin::mpd
