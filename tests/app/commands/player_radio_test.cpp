// The internet radio commands through their command table entries: a stream
// address is checked, refused in offline mode, and otherwise sent to the decoder
// as one load under the engine's action lock, unless a newer playback request
// claimed the player first. The engine's receiving end and the media controls are
// read by the test; nothing plays here (the stream itself is played for real in
// tests/app/radio).
#include "app/commands/player/player_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/external_playback/synthetic_ids.hpp"
#include "app/audio/radio_metadata.hpp"
#include "app/audio/sources/stream_loads.hpp"
#include "app/commands/radio/radio_commands.hpp"
#include "app/preferences/offline.hpp"
#include "app/queue/detached_queues.hpp"
#include "core/audio/engine/channel.hpp"
#include "core/audio/engine/engine.hpp"
#include "harness.hpp"
#include "platform/media_controls/handle.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"

namespace larkspin::commands {
namespace {

using namespace std::chrono_literals;
using RadioLoad = test::StreamLoad;
using media_controls::MediaUpdate;
using media_controls::MetadataUpdate;
using media_controls::PlaybackUpdate;

// Each record of playing a stream, under the player commands' target.
std::string radio_record(std::string_view message) {
    return "larkspin_lib::commands::player::radio: " + std::string(message);
}

class PlayerRadio : public ::testing::Test {
protected:
    void SetUp() override {
        offline::set_offline(false);
        register_player_radio_commands(h.table);
        register_radio_metadata_commands(h.table);
        auto [tx, rx] = audio::command_channel();
        decoder = std::make_unique<audio::CommandReceiver>(std::move(rx));
        engine = std::make_shared<audio::AudioEngine>(std::move(tx), std::make_shared<audio::PlaybackState>(),
                                                      audio::EngineHooks{});
        h.app->state->manage(engine);
        h.app->state->manage(track_ids);
        h.app->state->manage(queues);
        h.app->state->manage(std::make_shared<media_controls::MediaControlsHandle>(
            [this](MediaUpdate update) {
                std::lock_guard lock(mutex);
                controls.push_back(std::move(update));
                return true;
            },
            nullptr));
    }
    void TearDown() override { offline::set_offline(false); }

    // Every command sent so far.
    std::vector<audio::AudioCmd> sent() {
        std::vector<audio::AudioCmd> out;
        while (auto cmd = decoder->try_recv()) out.push_back(std::move(*cmd));
        return out;
    }
    // The one command sent since the last read, which must be a URL load.
    RadioLoad one_radio_load() {
        auto all = sent();
        EXPECT_EQ(all.size(), 1U);
        const auto load = all.size() == 1 ? test::as_stream_load(all[0]) : std::nullopt;
        if (!load) {
            ADD_FAILURE() << "no single URL load was sent";
            return {};
        }
        return *load;
    }
    std::vector<MediaUpdate> take_controls() {
        std::lock_guard lock(mutex);
        return std::exchange(controls, {});
    }
    // Gives each detached queue one entry.
    void fill_queues() {
        queues->external_session->install({"/music/a.flac"}, 0);
        queues->podcast_session->install({queue::PodcastQueueItem{}}, 0);
        queues->remote_session->install({queue::RemoteQueueTrack{"srv-1"}}, 0);
    }
    bool any_queue_active() const {
        return queues->external_session->is_active() || queues->podcast_session->is_active() || queues->remote_session->is_active();
    }

    test::CommandHarness h;
    std::unique_ptr<audio::CommandReceiver> decoder;
    std::shared_ptr<audio::AudioEngine> engine;
    std::shared_ptr<external_playback::SyntheticTrackIds> track_ids =
        std::make_shared<external_playback::SyntheticTrackIds>();
    std::shared_ptr<queue::DetachedQueues> queues = std::make_shared<queue::DetachedQueues>();
    std::mutex mutex;
    std::vector<MediaUpdate> controls;
};

TEST_F(PlayerRadio, AStreamEndsTheDetachedQueuesShowsTheStationAndSendsItsLoad) {
    fill_queues();
    auto& logs = test::LogCapture::instance();
    const std::size_t invoked = logs.count(radio_record("player_play_url invoked"));
    const std::size_t dispatched = logs.count(radio_record("dispatching AudioCmd::LoadUrlAndPlay"));
    const std::string url = "HTTPS://Radio.Example/live.mp3?listener=abc";
    EXPECT_TRUE(test::Succeeds(h.call("player_play_url", R"({"url":")" + url +
                                                             R"(","title":"Morning Show","artist":"Station One",)"
                                                             R"("artworkUrl":"https://radio.example/logo.png",)"
                                                             R"("extHint":"mp3"})"),
                               "-1"));
    const RadioLoad load = one_radio_load();
    EXPECT_EQ(load.url, url);  // as received, not the parser's form
    EXPECT_EQ(load.title, "Morning Show");
    EXPECT_EQ(load.artist, "Station One");
    EXPECT_EQ(load.artwork_url, "https://radio.example/logo.png");
    EXPECT_EQ(load.ext_hint, "mp3");
    EXPECT_EQ(load.track_id, -1);
    EXPECT_EQ(load.intent, 1U);
    EXPECT_EQ(engine->state().newest_intent.load(), 1U);
    EXPECT_FALSE(load.duration_ms);
    EXPECT_FALSE(load.plain_stream);
    EXPECT_FALSE(any_queue_active());
    EXPECT_EQ(take_controls(), (std::vector<MediaUpdate>{
                                   MetadataUpdate{"Morning Show", "Station One", std::nullopt, std::nullopt, 0},
                                   PlaybackUpdate{2, 0}}));
    // The address is logged without its query, in the parsed form (scheme and
    // host in lower case).
    EXPECT_EQ(logs.count(radio_record("player_play_url invoked")), invoked + 1);
    EXPECT_EQ(logs.count(radio_record("dispatching AudioCmd::LoadUrlAndPlay")), dispatched + 1);
    EXPECT_EQ(logs.count("listener=abc"), 0U);
    EXPECT_EQ(logs.count("https://radio.example/live.mp3"), 1U);
}

// The media controls show "Live Radio" only when no title was given at all.
TEST_F(PlayerRadio, TheStationTitleInTheMediaControls) {
    struct Case {
        const char* args;
        const char* shown;
        std::optional<std::string> sent;  // the load's title
    };
    const Case cases[] = {
        {R"({"url":"http://h/s"})", "Live Radio", std::nullopt},
        {R"({"url":"http://h/s","title":null})", "Live Radio", std::nullopt},
        {R"({"url":"http://h/s","title":""})", "", ""},
    };
    for (const auto& [args, title, sent_title] : cases) {
        EXPECT_TRUE(h.call("player_play_url", args).ok) << args;
        const auto shown = take_controls();
        ASSERT_FALSE(shown.empty()) << args;
        const auto* metadata = std::get_if<MetadataUpdate>(&shown[0]);
        ASSERT_NE(metadata, nullptr) << args;
        EXPECT_EQ(metadata->title, title) << args;
        EXPECT_EQ(metadata->artist, std::nullopt) << args;
        EXPECT_EQ(one_radio_load().title, sent_title) << args;
    }
}

// Refused addresses change nothing and take no track id; offline mode is checked
// after the address, so a bad address is reported as such even then.
TEST_F(PlayerRadio, RefusedAddressesAndOfflineModeChangeNothing) {
    struct Case {
        const char* url;
        bool offline;
        std::string answer;
    };
    const Case cases[] = {
        {"ftp://files.example/live.mp3", false, R"("unsupported scheme: ftp")"},
        {"file:///home/me/a.mp3", false, R"("unsupported scheme: file")"},
        {"lsnet://nas/share/a.flac", false, R"("unsupported scheme: lsnet")"},
        {"radio.example/live.mp3", false, R"("invalid url: relative URL without a base")"},
        {"http://", false, R"("invalid url: empty host")"},
        {"http://radio.example:99999/", false, R"("invalid url: invalid port number")"},
        {"radio.example/live.mp3", true, R"("invalid url: relative URL without a base")"},
        {"ftp://files.example/live.mp3", true, R"("unsupported scheme: ftp")"},
        {"http://127.0.0.1:8000/live.mp3", true,
         R"({"kind":"offline","message":"offline mode is enabled","params":{}})"},
    };
    fill_queues();
    auto& logs = test::LogCapture::instance();
    const std::string short_circuit = radio_record("player_play_url short-circuited: offline mode enabled");
    const std::size_t short_circuits = logs.count(short_circuit);
    for (const auto& c : cases) {
        offline::set_offline(c.offline);
        EXPECT_TRUE(test::Fails(h.call("player_play_url", std::string(R"({"url":")") + c.url + "\"}"), c.answer))
            << c.url;
    }
    offline::set_offline(false);
    EXPECT_EQ(logs.count(short_circuit), short_circuits + 1);
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(take_controls().empty());
    EXPECT_TRUE(queues->external_session->is_active() && queues->podcast_session->is_active() && queues->remote_session->is_active());
    EXPECT_EQ(engine->state().intent_counter.load(), 0U);
    EXPECT_TRUE(test::Succeeds(h.call("player_play_url", R"({"url":"http://h/s"})"), "-1"));
}

// A request that waited for the player while a newer one claimed it gives way:
// null, nothing sent, the queues and media controls left alone; its track id is
// used up all the same.
TEST_F(PlayerRadio, ASupersededRequestAnswersNullAndLeavesThePlayerAlone) {
    fill_queues();
    auto& logs = test::LogCapture::instance();
    const std::size_t gave_way = logs.count(radio_record("station superseded before it started; not playing it"));
    auto held = engine->action_lock();
    auto waiting = std::async(std::launch::async, [this] {
        return h.call("player_play_url", R"({"url":"http://radio.example/old"})");
    });
    ASSERT_TRUE(test::wait_until([&] { return engine->state().intent_counter.load() == 1; }, 5s));
    const std::uint64_t newer = engine->state().new_intent();
    ASSERT_TRUE(engine->state().commit_intent(newer));
    held.unlock();
    EXPECT_TRUE(test::Succeeds(waiting.get(), "null"));
    EXPECT_EQ(logs.count(radio_record("station superseded before it started; not playing it")), gave_way + 1);
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(take_controls().empty());
    EXPECT_TRUE(queues->external_session->is_active() && queues->podcast_session->is_active() && queues->remote_session->is_active());

    // The next request is the newest again and plays, with the following id.
    EXPECT_TRUE(test::Succeeds(h.call("player_play_url", R"({"url":"http://radio.example/new"})"), "-2"));
    EXPECT_EQ(one_radio_load().intent, 3U);
    EXPECT_FALSE(any_queue_active());
}

// A closed command channel answers the send's error; the queues and the media
// controls stay as the request left them, and the id stays used.
TEST_F(PlayerRadio, AFailedSendAnswersItsErrorWithoutUndoingAnything) {
    fill_queues();
    decoder.reset();
    EXPECT_TRUE(test::Fails(h.call("player_play_url", R"({"url":"http://radio.example/s","title":"One"})"),
                            R"("audio error: audio command channel closed: sending on a disconnected channel")"));
    EXPECT_FALSE(any_queue_active());
    EXPECT_EQ(take_controls().size(), 2U);
    EXPECT_EQ(track_ids->next_synthetic_track_id(), -2);
}

// Without the detached queues or the media controls in the managed state the
// stream still plays; without the engine the call is refused before any check.
TEST(PlayerRadioBare, PlaysWithoutQueuesOrMediaControls) {
    offline::set_offline(false);
    test::CommandHarness h;
    register_player_radio_commands(h.table);
    register_radio_metadata_commands(h.table);
    EXPECT_FALSE(h.call("player_play_url", R"({"url":"http://h/s"})").ok);
    auto [tx, rx] = audio::command_channel();
    h.app->state->manage(std::make_shared<audio::AudioEngine>(std::move(tx), std::make_shared<audio::PlaybackState>(),
                                                              audio::EngineHooks{}));
    h.app->state->manage(std::make_shared<external_playback::SyntheticTrackIds>());
    EXPECT_TRUE(test::Succeeds(h.call("player_play_url", R"({"url":"http://h/s"})"), "-1"));
    EXPECT_TRUE(rx.try_recv().has_value());
}

TEST(GetCurrentRadioMetadata, NullUntilPublishedThenTheRecordInItsFieldOrder) {
    test::CommandHarness h;
    register_player_radio_commands(h.table);
    register_radio_metadata_commands(h.table);
    EXPECT_TRUE(test::Succeeds(h.call("get_current_radio_metadata"), "null"));  // no slot yet
    const auto slot = std::make_shared<radio_metadata::RadioSlot>();
    h.app->state->manage(slot);
    EXPECT_TRUE(test::Succeeds(h.call("get_current_radio_metadata"), "null"));

    audio::RadioMetadata record;
    record.track_id = -4;
    record.title = "Song";
    record.artist = "Singer";
    record.station_url = "http://radio.example/live";
    record.station_name = "Station";
    record.is_remote = false;
    record.duration_ms = 1500;
    slot->store(record);
    EXPECT_TRUE(test::Succeeds(
        h.call("get_current_radio_metadata"),
        R"({"track_id":-4,"title":"Song","artist":"Singer","artwork_url":null,)"
        R"("station_url":"http://radio.example/live","station_name":"Station","station_artist":null,)"
        R"("station_artwork":null,"is_remote":false,"duration_ms":1500,"artwork_hash":null,"remote_track_id":null,)"
        R"("is_file":false,"file_path":null,"is_podcast":false,"podcast_episode_id":null,)"
        R"("podcast_channel_id":null,"podcast_server_episode_id":null})"));
    slot->clear();
    EXPECT_TRUE(test::Succeeds(h.call("get_current_radio_metadata"), "null"));
}

}  // namespace
}  // namespace larkspin::commands
