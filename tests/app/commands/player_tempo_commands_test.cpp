// The tempo and pitch commands through their command table entries: what the
// active profile stores, what goes to the decoder and what the getters answer.
#include "app/commands/player/player_commands.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "app/podcast/playback_services.hpp"
#include "app/podcast/server/server_play.hpp"
#include "core/audio/file_opener.hpp"
#include "player_engine_fixture.hpp"

namespace larkspin::commands {
namespace {

using Cmd = audio::AudioCmd;

// Tests go in through h.table and look at both ends of a change. setting() reads a stored row as
// "value|type", or nothing when there is no row, and sent() hands over the commands that reached
// the decoder channel since it was last asked. The base SetUp has to run first, because it
// prepares the table the commands are registered in.
struct PlayerTempoCommands : test::PlayerEngineFixture {
    void SetUp() override {
        PlayerEngineFixture::SetUp();
        register_player_tempo_commands(h.table);
    }

    // The one command sent, as T (failing the test otherwise).
    template <class T>
    std::optional<T> only_sent() {
        // Taking the commands empties the list, which is why the looping tests can expect exactly
        // one per round. Call this once for each command: a second call in a row finds nothing and
        // fails the test.
        auto cmds = sent();
        EXPECT_EQ(cmds.size(), 1U);
        // EXPECT_EQ only records a failure and goes on, so this return keeps the index below
        // inside the vector.
        if (cmds.size() != 1) return std::nullopt;
        const auto* c = cmds[0].as<T>();
        EXPECT_NE(c, nullptr) << "another command was sent";
        // A copy is returned because c points into cmds, which ends with this function.
        return c ? std::optional(*c) : std::nullopt;
    }
};

// Names, kinds and parameter names are the contract with the interface.
TEST_F(PlayerTempoCommands, RegisteredWithTheirKindsAndParameters) {
    using dispatch::CommandKind;
    // The lists are compared whole, so the order of the parameters counts as much as their names.
    const std::pair<const char*, std::vector<std::string>> wants[] = {
        {"player_get_speed", {"engine"}},
        {"player_get_pitch_semitones", {"engine"}},
        {"player_get_keep_pitch", {"engine"}},
        {"player_set_speed", {"state", "engine", "app", "value", "expectedProfileId"}},
        {"player_set_pitch_semitones", {"state", "engine", "value", "expectedProfileId"}},
        {"player_set_keep_pitch", {"state", "engine", "enabled", "expectedProfileId"}},
    };
    for (const auto& [name, params] : wants) {
        const auto* entry = h.table.find(name);
        // ASSERT, not EXPECT: a missing entry must end the test before the pointer is used below.
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->kind, CommandKind::Async) << name;
        EXPECT_EQ(entry->params, params) << name;
    }
}

// The allowed range is 0.5 to 2. The clamped value is used for the row and for the command alike,
// so the two cannot disagree.
TEST_F(PlayerTempoCommands, SpeedIsClampedStoredAsShortTextAndSent) {
    struct Case {
        const char* value;
        const char* stored;
        float sent;
    };
    // Three of these turn on the step to a float. 1.99999999 lies nearer to 2 than to the float
    // below it, so it is stored as "2". 1e39 is beyond the largest float and still ends at the
    // upper limit. 0.7 has no exact float, yet the row holds the short "0.7" and not 0.699999988.
    for (const auto& c : {Case{"3", "2", 2.0F}, Case{"0.1", "0.5", 0.5F}, Case{"1", "1", 1.0F},
                          Case{"1.25", "1.25", 1.25F}, Case{"0.7", "0.7", 0.7F}, Case{"-4", "0.5", 0.5F},
                          Case{"1.99999999", "2", 2.0F}, Case{"1e39", "2", 2.0F}, Case{"-1e39", "0.5", 0.5F}}) {
        SCOPED_TRACE(c.value);
        EXPECT_TRUE(test::Succeeds(h.call("player_set_speed", std::string(R"({"value":)") + c.value + "}"), "null"));
        // Speed is kept as text with the type "string", unlike pitch (int) and keep pitch (bool).
        EXPECT_EQ(setting("audio.playback_speed"), std::string(c.stored) + "|string");
        const auto cmd = only_sent<Cmd::SetSpeed>();
        ASSERT_TRUE(cmd);
        EXPECT_EQ(cmd->speed, c.sent);
    }
}

TEST_F(PlayerTempoCommands, PitchIsClampedStoredAndSent) {
    // The limits are -12 and 12, both included. The smallest 32-bit integer has no positive
    // counterpart, so it would catch a clamp that works by negating or taking the absolute value;
    // it must end at -12 like any other low value.
    for (const auto& [value, stored] : {std::pair{20, 12}, {-13, -12}, {0, 0}, {-5, -5},
                                        {std::numeric_limits<std::int32_t>::min(), -12}}) {
        SCOPED_TRACE(value);
        // An expectedProfileId of null counts as not given: no profile is compared and the call
        // goes through.
        EXPECT_TRUE(test::Succeeds(
            h.call("player_set_pitch_semitones",
                   "{\"value\":" + std::to_string(value) + ",\"expectedProfileId\":null}"),
            "null"));
        EXPECT_EQ(setting("audio.pitch_semitones"), std::to_string(stored) + "|int");
        const auto cmd = only_sent<Cmd::SetPitchSemitones>();
        ASSERT_TRUE(cmd);
        EXPECT_EQ(cmd->semitones, stored);
    }
}

TEST_F(PlayerTempoCommands, KeepPitchIsStoredAsWordAndSent) {
    // False comes first because the engine starts with keep pitch on, so the first round is a real
    // change and the second one turns it back.
    for (const bool on : {false, true}) {
        EXPECT_TRUE(test::Succeeds(h.call("player_set_keep_pitch", std::string(R"({"enabled":)") +
                                                                       (on ? "true" : "false") + "}"),
                                   "null"));
        EXPECT_EQ(setting("audio.keep_pitch"), std::string(on ? "true" : "false") + "|bool");
        const auto cmd = only_sent<Cmd::SetKeepPitch>();
        ASSERT_TRUE(cmd);
        EXPECT_EQ(cmd->on, on);
    }
}

TEST_F(PlayerTempoCommands, GettersAnswerTheEngineValues) {
    // The answer is a JSON number with its fraction, "1.0", whereas the settings row for the same
    // speed holds "1".
    EXPECT_TRUE(test::Succeeds(h.call("player_get_speed"), "1.0"));
    EXPECT_TRUE(test::Succeeds(h.call("player_get_pitch_semitones"), "0"));
    EXPECT_TRUE(test::Succeeds(h.call("player_get_keep_pitch"), "true"));
    // The shared fields are written directly, with no command in between, so the answers below can
    // only come from the engine state.
    auto& playback = engine->state();
    playback.speed.store(1.25F);
    playback.pitch_semitones.store(-7);
    playback.keep_pitch.store(false);
    EXPECT_TRUE(test::Succeeds(h.call("player_get_speed"), "1.25"));
    EXPECT_TRUE(test::Succeeds(h.call("player_get_pitch_semitones"), "-7"));
    EXPECT_TRUE(test::Succeeds(h.call("player_get_keep_pitch"), "false"));
    playback.speed.store(0.7F);
    // The float is answered in its shortest form; widened to a double first, it would read
    // 0.699999988079071.
    EXPECT_TRUE(test::Succeeds(h.call("player_get_speed"), "0.7"));
    // JSON has no way to write NaN, so the getter answers null and the reply stays valid JSON.
    playback.speed.store(std::nanf(""));
    EXPECT_TRUE(test::Succeeds(h.call("player_get_speed"), "null"));
    // A stored setting is not what the getter reads.
    EXPECT_TRUE(test::Succeeds(h.call("player_set_pitch_semitones", R"({"value":5})"), "null"));
    // The setter stored 5 and queued a command but did not touch pitch_semitones itself, so the
    // engine's -7 is still the answer.
    EXPECT_TRUE(test::Succeeds(h.call("player_get_pitch_semitones"), "-7"));
}

TEST_F(PlayerTempoCommands, ExpectedProfileMismatchChangesNothing) {
    // One past the active id is certain to differ from it. With profile 1 open, the message reads
    // "expected id=2, active id=Some(1)".
    const auto expected = std::to_string(profile_id + 1);
    // The escaped quotes belong to the expected text, since an error is answered as a JSON string.
    const auto message = "\"active profile changed (expected id=" + expected + ", active id=Some(" +
                         std::to_string(profile_id) + "))\"";
    EXPECT_TRUE(test::Fails(h.call("player_set_speed", R"({"value":1.5,"expectedProfileId":)" + expected + "}"),
                            message));
    EXPECT_TRUE(test::Fails(
        h.call("player_set_pitch_semitones", R"({"value":3,"expectedProfileId":)" + expected + "}"), message));
    EXPECT_TRUE(test::Fails(
        h.call("player_set_keep_pitch", R"({"enabled":false,"expectedProfileId":)" + expected + "}"), message));
    // The check comes before the store and the send: none of the three refused calls left a row or
    // a command.
    EXPECT_FALSE(setting("audio.playback_speed"));
    EXPECT_FALSE(setting("audio.pitch_semitones"));
    EXPECT_FALSE(setting("audio.keep_pitch"));
    EXPECT_TRUE(sent().empty());

    // The same speed with the matching id goes through, so it was the id alone that got the call
    // refused above.
    EXPECT_TRUE(test::Succeeds(
        h.call("player_set_speed", R"({"value":1.5,"expectedProfileId":)" + std::to_string(profile_id) + "}"), "null"));
    EXPECT_EQ(setting("audio.playback_speed"), "1.5|string");
}

TEST_F(PlayerTempoCommands, WithoutAProfileTheValueIsAppliedOnly) {
    // With no profile open there is nowhere to store the value, but the setter still succeeds and
    // the decoder still gets it.
    close_profile();
    EXPECT_TRUE(test::Succeeds(h.call("player_set_pitch_semitones", R"({"value":4})"), "null"));
    const auto cmd = only_sent<Cmd::SetPitchSemitones>();
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->semitones, 4);
    // Naming a profile while none is open is a mismatch too, so unlike the call above this one
    // sends nothing.
    EXPECT_TRUE(test::Fails(h.call("player_set_keep_pitch", R"({"enabled":false,"expectedProfileId":7})"),
                            "\"active profile changed (expected id=7, active id=None)\""));
    EXPECT_TRUE(sent().empty());
    // The profile is opened again to look at its rows: the pitch applied in the meantime must not
    // have been written later.
    reopen_profile();
    EXPECT_FALSE(setting("audio.pitch_semitones"));
    EXPECT_FALSE(setting("audio.keep_pitch"));
}

// The row is written before the command is sent. In the other order, a failed write would leave
// the decoder on a value the profile does not hold.
TEST_F(PlayerTempoCommands, FailedStoreSendsNothing) {
    refuse_writes_of("audio.keep_pitch");
    const auto a = h.call("player_set_keep_pitch", R"({"enabled":false})");
    ASSERT_FALSE(a.ok);
    // rfind with position 0 tests for a prefix. Only the start is fixed; what follows is the
    // database's own wording.
    EXPECT_EQ(a.json.rfind("\"database error: ", 0), 0U) << a.json;
    EXPECT_TRUE(sent().empty());
}

// The other side of the store-then-send order: when the send fails, the caller gets an error but
// the row is not taken back.
TEST_F(PlayerTempoCommands, ClosedDecoderFailsAfterTheRowIsStored) {
    close_decoder();
    const auto a = h.call("player_set_speed", R"({"value":1.5})");
    ASSERT_FALSE(a.ok);
    EXPECT_NE(a.json.find("audio command channel closed: "), std::string::npos) << a.json;
    EXPECT_EQ(setting("audio.playback_speed"), "1.5|string");
}

// The podcast queue as episode playback keeps it, managed beside the engine; a
// channel of the active profile to put its episodes under.
struct PlayerTempoPodcast : PlayerTempoCommands {
    void SetUp() override {
        PlayerTempoCommands::SetUp();
        services = std::make_shared<podcast::PlaybackServices>();
        services->state = state;
        services->engine = engine;
        // The services share the app's event sink, so what they emit shows up in payloads_of().
        services->app.events = h.app->events;
        services->queue = std::make_shared<podcast::PodcastSession>();
        // These two objects are what sets this fixture apart. In the plain one nothing of the
        // podcast side is managed, and player_set_speed changes the music speed.
        h.app->state->manage(services);
        h.app->state->manage(server);
        test::run_sql(*state->profile_pool()->pool,
                "INSERT INTO podcast_channel (feed_key, feed_url, title, created_at, updated_at)"
                " VALUES ('k', 'https://feeds.example.com/f.xml', 'Show', 1, 1)");
        // The database chose the id; the row just inserted has the highest one.
        channel = std::stoll(*test::text_of(*state->profile_pool()->pool, "SELECT MAX(id) FROM podcast_channel"));
    }
    // queued_under is the profile the item belongs to. It need not be the active one, which the
    // expected-profile test makes use of.
    void queue_local(std::int64_t queued_under) {
        services->queue->install({{queue::EpisodeHome{queue::LocalEpisode{5, channel}}, {}, "One", "Show", queued_under}}, 0);
    }
    // The profile id goes in twice, into the scope of the reference and into the queue item, and
    // both must name the same profile. "ch" is the channel the tests later ask server->speeds
    // about.
    void queue_server(std::int64_t queued_under) {
        auto ref = std::make_shared<queue::ServerEpisodeRef>();
        ref->scope = {"https://music.example.com", "account", queued_under};
        ref->episode_id = "ep";
        ref->channel_id = "ch";
        services->queue->install({{queue::EpisodeHome{queue::ServerEpisode{ref}}, {}, "One", "Show", queued_under}}, 0);
    }
    // Empty as long as the channel has no speed of its own, because a NULL column reads as no
    // text.
    std::optional<std::string> channel_speed() {
        return test::text_of(*state->profile_pool()->pool,
                       "SELECT playback_speed FROM podcast_channel WHERE id = " + std::to_string(channel));
    }

    std::shared_ptr<podcast::PlaybackServices> services;
    // googletest builds a new fixture object for each test, so speeds kept in here do not carry
    // over to the next one.
    std::shared_ptr<podcast::server::ServerPlayback> server = std::make_shared<podcast::server::ServerPlayback>();
    std::int64_t channel = 0;
};

// The podcast queue's current item decides, whatever the engine plays: a local
// episode's channel keeps the speed, so the next episode of that channel starts
// at it; the music speed setting stays as it is.
TEST_F(PlayerTempoPodcast, ALocalEpisodeInTheQueueTakesTheSpeedForItsChannel) {
    queue_local(profile_id);
    EXPECT_TRUE(test::Succeeds(h.call("player_set_speed", R"({"value":3})"), "null"));
    // The clamp is the same as for music, 3 becoming 2, but this column reads back as "2.0" where
    // the music setting would hold "2".
    EXPECT_EQ(channel_speed(), "2.0");
    // SetEpisodeSpeed and not SetSpeed: the decoder is told which of the two speeds is meant.
    const auto cmd = only_sent<Cmd::SetEpisodeSpeed>();
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->speed, 2.0F);
    EXPECT_FALSE(setting("audio.playback_speed"));
    EXPECT_EQ(payloads_of("podcast:updated"), std::vector<std::string>{"{\"channel_id\":" + std::to_string(channel) + "}"});

    // With the queue gone the same command is the music speed again, even while
    // the engine still holds an episode's speed.
    services->queue->clear();
    engine->state().episode_speed_active.store(true);
    EXPECT_TRUE(test::Succeeds(h.call("player_set_speed", R"({"value":1.25})"), "null"));
    ASSERT_TRUE(only_sent<Cmd::SetSpeed>());
    EXPECT_EQ(setting("audio.playback_speed"), "1.25|string");
    // The music change did not reach back to the channel, which still has the speed given to its
    // episode.
    EXPECT_EQ(channel_speed(), "2.0");
}

TEST_F(PlayerTempoPodcast, AServerHeldEpisodeKeepsItsSpeedForItsChannelInThisRun) {
    queue_server(profile_id);
    EXPECT_TRUE(test::Succeeds(h.call("player_set_speed", R"({"value":0.75})"), "null"));
    // The speed is looked up by profile and channel, not by episode. 0.75 is exact as a float, so
    // it can be compared directly.
    EXPECT_EQ(server->speeds->speed(profile_id, "ch"), 0.75F);
    const auto cmd = only_sent<Cmd::SetEpisodeSpeed>();
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->speed, 0.75F);
    EXPECT_FALSE(setting("audio.playback_speed"));
}

// The expected profile is compared with the profile the episode was queued
// under, for either kind of episode.
TEST_F(PlayerTempoPodcast, TheExpectedProfileIsTheQueuedEpisodesProfile) {
    // This id is not the active profile's, so the two candidates for the comparison give different
    // results.
    const std::int64_t queued_under = profile_id + 1;
    for (const bool server_held : {false, true}) {
        SCOPED_TRACE(server_held ? "server-held" : "local");
        server_held ? queue_server(queued_under) : queue_local(queued_under);
        // The active profile's own id is refused here, and with the podcast error, not the "active
        // profile changed" message of the music path.
        EXPECT_TRUE(test::Fails(h.call("player_set_speed", R"({"value":1.5,"expectedProfileId":)" +
                                                               std::to_string(profile_id) + "}"),
                                "\"podcast: profile_changed\""));
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(channel_speed().has_value(), server_held);  // the local round set it before
        // 1.0 is the answer for a channel that was given no speed. It holds in both rounds, since
        // the local round does not write to the server-held speeds.
        EXPECT_EQ(server->speeds->speed(queued_under, "ch"), 1.0F);
        EXPECT_TRUE(test::Succeeds(h.call("player_set_speed", R"({"value":1.5,"expectedProfileId":)" +
                                                                  std::to_string(queued_under) + "}"),
                                   "null"));
        ASSERT_TRUE(only_sent<Cmd::SetEpisodeSpeed>());
    }
    EXPECT_EQ(channel_speed(), "1.5");
    EXPECT_EQ(server->speeds->speed(queued_under, "ch"), 1.5F);
    EXPECT_FALSE(setting("audio.playback_speed"));
}

// The engine's own state does not make a change an episode's: a load with its
// own speed while the podcast queue is empty leaves the music speed to change.
TEST_F(PlayerTempoCommands, WithoutAPodcastQueueTheMusicSpeedChanges) {
    audio::AudioCmd load = test::FileOpener::load(std::make_shared<test::FileOpener>("/m/x.flac"), -3, 1);
    // std::get throws if the command holds something other than a Load, so a changed helper would
    // show up here at once.
    std::get<Cmd::Load>(load.value).info.own_speed = 1.5F;
    engine->state().record_load(load);
    // Both signs of an episode are now set on the engine, the load's own speed and the active
    // flag, and neither may redirect the change.
    engine->state().episode_speed_active.store(true);
    EXPECT_TRUE(test::Succeeds(h.call("player_set_speed", R"({"value":1.25})"), "null"));
    ASSERT_TRUE(only_sent<Cmd::SetSpeed>());
    EXPECT_EQ(setting("audio.playback_speed"), "1.25|string");
}

TEST_F(PlayerTempoCommands, MistypedArgumentsAreRefusedBeforeTheBody) {
    // A wrong type is refused, while a value merely out of range is clamped. For pitch, 5.0 is
    // refused although it is whole, because an integer is wanted, and 2147483648 is one more than
    // a 32-bit integer holds.
    for (const auto& [name, args] : std::initializer_list<std::pair<const char*, const char*>>{
             {"player_set_speed", R"({"value":"fast"})"},
             {"player_set_speed", R"({})"},
             {"player_set_pitch_semitones", R"({"value":5.0})"},
             {"player_set_pitch_semitones", R"({"value":2147483648})"},
             {"player_set_pitch_semitones", R"({"value":1,"expectedProfileId":"1"})"},
             {"player_set_keep_pitch", R"({"enabled":"false"})"}}) {
        SCOPED_TRACE(args);
        EXPECT_FALSE(h.call(name, args).ok);
    }
    EXPECT_FALSE(setting("audio.playback_speed"));
    EXPECT_FALSE(setting("audio.pitch_semitones"));
    EXPECT_FALSE(setting("audio.keep_pitch"));
    EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace larkspin::commands
