// Playing server tracks through the command table with an engine whose command
// channel the test reads: which source each entry plays from (linked file,
// download, stream cache, ticketed stream), the steps under the repeat modes,
// and what a failed or overtaken start leaves behind.

#include <gtest/gtest.h>

#include "app/audio/sources/stream_loads.hpp"
#include "app/external_playback/synthetic_ids.hpp"
#include "app/queue/detached_queues.hpp"
#include "app/remote_library/transfers/file_names.hpp"
#include "app/remote_library/transfers/playback_services.hpp"
#include "app/remote_library/transfers/session.hpp"
#include "core/audio/engine/channel.hpp"
#include "core/audio/engine/engine.hpp"
#include "support/companion_media.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

namespace fs = std::filesystem;
using audio::AudioCmd;
using remote_library::transfers::RemotePlaybackServices;

class RemotePlayTest : public CompanionMediaTest {
protected:
    void SetUp() override {
        CompanionMediaTest::SetUp();
        auto [tx, rx] = audio::command_channel();
        decoder_rx = std::make_unique<audio::CommandReceiver>(std::move(rx));
        engine = std::make_shared<audio::AudioEngine>(std::move(tx), std::make_shared<audio::PlaybackState>(),
                                                      audio::EngineHooks{});
        services = std::make_shared<RemotePlaybackServices>();
        services->access = access;
        services->engine = engine;
        services->queues = queues;
        services->track_ids = std::make_shared<external_playback::SyntheticTrackIds>();
        services->podcast_queue_installed = [this] { ++podcast_wakes; };
        harness.app->state->manage(services);
        harness.app->state->manage(queues);
        put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Music', 1, 1)");
        streamed("t1");
        streamed("t2");
        mirrored("t1", "FLAC", std::nullopt, 4000);
        mirrored("t2", "mp3");
    }

    Answer play(const std::string& ids_json, int start = 0) {
        return harness.call("remote_play_tracks",
                            R"({"trackIds":)" + ids_json + R"(,"startIndex":)" + std::to_string(start) + "}");
    }
    std::vector<AudioCmd> sent() {
        std::vector<AudioCmd> out;
        while (auto cmd = decoder_rx->try_recv()) out.push_back(std::move(*cmd));
        return out;
    }
    // The one load sent since the last look.
    AudioCmd only_load() {
        auto cmds = sent();
        EXPECT_EQ(cmds.size(), 1U);
        return cmds.empty() ? AudioCmd{AudioCmd::Stop{}} : std::move(cmds.front());
    }
    fs::path library_file(const std::string& name) {
        fs::create_directories(tmp.path() / "lib");
        fs::copy_file(media() / "song.flac", tmp.path() / "lib" / name, fs::copy_options::overwrite_existing);
        return tmp.path() / "lib" / name;
    }
    std::int64_t linked_track(const std::string& remote_id, const fs::path& file, const std::string& preference,
                              bool available = true) {
        const std::int64_t id = 101;
        put("INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, duration_ms,"
            " added_at, is_available, pinyin) VALUES (?, 1, ?, 'h', 1, 1, 'Local', 3900, 1, ?, '')"
            " ON CONFLICT(id) DO UPDATE SET file_path = excluded.file_path, is_available = excluded.is_available",
            id, file.string(), available ? 1 : 0);
        put("DELETE FROM remote_track_link WHERE remote_track_id = ?", remote_id);
        put("INSERT INTO remote_track_link (local_track_id, remote_track_id, method, verified_full_hash, status,"
            " playback_preference, confirmed_at, verified_at) VALUES (?, ?, 'exact_full_hash', ?, 'confirmed', ?, 1, 1)",
            id, remote_id, std::string(64, 'a'), preference);
        return id;
    }
    fs::path stream_cache() const { return state->paths().remote_stream_dir(profile_id); }

    std::shared_ptr<queue::DetachedQueues> queues = std::make_shared<queue::DetachedQueues>();
    std::unique_ptr<audio::CommandReceiver> decoder_rx;
    std::shared_ptr<audio::AudioEngine> engine;
    std::shared_ptr<RemotePlaybackServices> services;
    int podcast_wakes = 0;
};

TEST_F(RemotePlayTest, EachEntryPlaysFromTheBestSourceThereIs) {
    const std::string cache_name = remote_library::transfers::stream_cache_name("t1", "raw", 0, "FLAC");

    // No local copy: the ticketed stream, recorded into the cache under its name.
    ASSERT_TRUE(Succeeds(play(R"(["t1"])"), "null"));
    auto cmd = only_load();
    const auto stream = test::as_stream_load(cmd);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->url.starts_with(peer->base() + "/api/v2/stream/"));
    EXPECT_TRUE(stream->plain_stream);
    ASSERT_TRUE(stream->cache_target);
    EXPECT_EQ(stream->cache_target->dir, stream_cache());
    EXPECT_EQ(stream->cache_target->file_name, cache_name);
    EXPECT_EQ(stream->duration_ms, std::optional<std::uint64_t>(4000));
    EXPECT_EQ(stream->title, std::optional<std::string>("Song"));
    EXPECT_EQ(stream->track_id, -1);

    // A cached copy: played with the stream as its fallback, and dropped if unplayable.
    fs::create_directories(stream_cache());
    fs::copy_file(media() / "song.flac", stream_cache() / cache_name);
    ASSERT_TRUE(Succeeds(play(R"(["t1"])"), "null"));
    cmd = only_load();
    const auto cached = test::as_server_file_load(cmd);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->path, stream_cache() / cache_name);
    EXPECT_TRUE(cached->drop_unplayable_copy);
    EXPECT_TRUE(cached->url);
    EXPECT_EQ(cached->track_id, -2);

    // A download wins over the cache and needs no server; a row whose file is gone is dropped.
    const auto downloaded = library_file("download.flac");
    put("INSERT INTO remote_track_download (remote_track_id, path, full_hash, size, downloaded_at) "
        "VALUES ('t1', ?, ?, 1, 1)",
        downloaded.string(), std::string(64, 'b'));
    ASSERT_TRUE(Succeeds(play(R"(["t1"])"), "null"));
    cmd = only_load();
    ASSERT_TRUE(test::as_server_file_load(cmd));
    EXPECT_EQ(test::as_server_file_load(cmd)->path, downloaded);
    EXPECT_FALSE(test::as_server_file_load(cmd)->url);
    EXPECT_FALSE(test::as_server_file_load(cmd)->drop_unplayable_copy);

    // Links: only a confirmed local-first link to an available file plays locally.
    const auto local = library_file("local.flac");
    linked_track("t1", local, "server_first");
    ASSERT_TRUE(Succeeds(play(R"(["t1"])"), "null"));
    EXPECT_EQ(test::as_server_file_load(only_load())->path, downloaded);
    linked_track("t1", local, "local_first", false);
    ASSERT_TRUE(Succeeds(play(R"(["t1"])"), "null"));
    EXPECT_EQ(test::as_server_file_load(only_load())->path, downloaded);
    linked_track("t1", local, "local_first");
    ASSERT_TRUE(Succeeds(play(R"(["t1"])"), "null"));
    cmd = only_load();
    const auto linked = test::as_server_file_load(cmd);
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->path, local);
    EXPECT_EQ(linked->duration_ms, 3900U);
    EXPECT_TRUE(linked->url && linked->url->starts_with(peer->base()));

    // The linked file deleted: the download again, the link row untouched.
    fs::remove(local);
    ASSERT_TRUE(Succeeds(play(R"(["t1"])"), "null"));
    EXPECT_EQ(test::as_server_file_load(only_load())->path, downloaded);
    EXPECT_EQ(column("SELECT COUNT(*) FROM remote_track_link").front(), "1");
    fs::remove(downloaded);
    ASSERT_TRUE(Succeeds(play(R"(["t1"])"), "null"));
    EXPECT_EQ(test::as_server_file_load(only_load())->path, stream_cache() / cache_name);
    EXPECT_EQ(column("SELECT COUNT(*) FROM remote_track_download").front(), "0");
}

TEST_F(RemotePlayTest, TranscodingChangesTheCacheNameAndTheAddress) {
    put("INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES "
        "('remote.transcode.format', 'opus', 'string', 0), ('remote.transcode.bitrate', '96', 'string', 0)");
    world(R"({"transcode_status":{"available":true,"active":0,"global_limit":1,"per_user_limit":1}})");
    ASSERT_TRUE(Succeeds(play(R"(["t1"])"), "null"));
    auto cmd = only_load();
    const auto stream = test::as_stream_load(cmd);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->url.ends_with("?format=opus&bitrate=96")) << stream->url;
    EXPECT_EQ(stream->cache_target->file_name, remote_library::transfers::stream_cache_name("t1", "opus", 96, "opus"));
}

TEST_F(RemotePlayTest, OfflinePlaysLocalCopiesOnlyAndAFailedStartPutsTheQueuesBack) {
    const auto local = library_file("local.flac");
    linked_track("t1", local, "local_first");
    offline::set_offline(true);
    ASSERT_TRUE(Succeeds(play(R"(["t1"])"), "null"));
    auto cmd = only_load();
    ASSERT_TRUE(test::as_server_file_load(cmd));
    EXPECT_FALSE(test::as_server_file_load(cmd)->url);

    // t2 needs the server: the start fails and what it replaced comes back.
    queues->podcast_session->install({queue::PodcastQueueItem{}}, 0);
    queues->external_session->install({"/x/a.flac"}, 0);
    const auto earlier = queues->remote_session->snapshot();
    EXPECT_TRUE(Fails(play(R"(["t2"])"), R"("offline")"));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(queues->remote_session->snapshot(), earlier);
    EXPECT_TRUE(queues->podcast_session->is_active());
    EXPECT_TRUE(queues->external_session->is_active());
    EXPECT_EQ(podcast_wakes, 1);
    EXPECT_TRUE(Fails(play("[]"), R"("no tracks to play")"));
}

TEST_F(RemotePlayTest, StepsFollowTheRepeatModeAndTheQueueEndsAfterTheLast) {
    ASSERT_TRUE(Succeeds(play(R"(["t1","t2","t1"])", 7), "null"));
    EXPECT_EQ(queues->remote_session->current_index(), std::optional<std::size_t>(2));
    sent();
    auto& state_of = engine->state();
    // Back from the last, then back from the first under repeat off: stays.
    EXPECT_TRUE(*remote_library::transfers::step(*services, state_of.new_intent(), queue::StepDirection::Previous));
    EXPECT_EQ(queues->remote_session->current_index(), std::optional<std::size_t>(1));
    ASSERT_TRUE(Succeeds(harness.call("remote_queue_jump", R"({"index":0})"), "null"));
    EXPECT_EQ(queues->remote_session->current_index(), std::optional<std::size_t>(0));
    EXPECT_TRUE(*remote_library::transfers::step(*services, state_of.new_intent(), queue::StepDirection::Previous));
    EXPECT_EQ(queues->remote_session->current_index(), std::optional<std::size_t>(0));
    sent();
    ASSERT_TRUE(Succeeds(harness.call("remote_queue_jump", R"({"index":99})"), "null"));
    EXPECT_EQ(queues->remote_session->current_index(), std::optional<std::size_t>(2));
    sent();
    // Forward past the last: Stop, the queue ends.
    EXPECT_FALSE(*remote_library::transfers::step(*services, state_of.new_intent(), queue::StepDirection::Next));
    auto cmds = sent();
    ASSERT_EQ(cmds.size(), 1U);
    EXPECT_NE(cmds.front().as<AudioCmd::Stop>(), nullptr);
    EXPECT_FALSE(queues->remote_session->is_active());
    EXPECT_TRUE(Succeeds(harness.call("remote_get_play_queue"), "null"));
}

TEST_F(RemotePlayTest, ANewerActionWinsAndAFailedStepEndsTheQueue) {
    auto& state_of = engine->state();
    const auto older = state_of.new_intent();
    const auto newer = state_of.new_intent();
    ASSERT_TRUE(state_of.commit_intent(newer));
    EXPECT_TRUE(remote_library::transfers::start_session(*services, {queue::RemoteQueueTrack{"t1"}}, 0, older));
    EXPECT_FALSE(queues->remote_session->is_active());
    EXPECT_TRUE(sent().empty());

    ASSERT_TRUE(Succeeds(play(R"(["t1","t2"])"), "null"));
    sent();
    EXPECT_TRUE(Succeeds(harness.call("remote_get_play_queue"),
                         R"({"entries":[{"id":"t1","title":"Song","artist":"Artist","artist_id":null,)"
                         R"("artwork_hash":null,"duration_ms":4000},{"id":"t2","title":"Song","artist":"Artist",)"
                         R"("artist_id":null,"artwork_hash":null,"duration_ms":0}],"index":0})"));
    // A step whose entry cannot be played stops playback and ends the queue.
    offline::set_offline(true);
    const auto failed = remote_library::transfers::step(*services, state_of.new_intent(), queue::StepDirection::Next);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_string(), "offline");
    EXPECT_FALSE(queues->remote_session->is_active());
    auto cmds = sent();
    ASSERT_EQ(cmds.size(), 1U);
    EXPECT_NE(cmds.front().as<AudioCmd::Stop>(), nullptr);
}

TEST_F(RemotePlayTest, AStartOvertakenWhileItLoadsLeavesTheNewerQueueAlone) {
    peer->plan(R"({"POST /api/v2/tracks/t1/stream-ticket":[{"delay_ms":400,"pass":true}]})");
    auto first = harness.start("remote_play_tracks", R"({"trackIds":["t1"],"startIndex":0})");
    ASSERT_TRUE(wait_until([&] {
        for (const auto& line : peer->request_lines())
            if (line == "POST /api/v2/tracks/t1/stream-ticket") return true;
        return false;
    }, std::chrono::seconds(5)));
    const auto newer = engine->state().new_intent();
    ASSERT_TRUE(remote_library::transfers::start_session(*services, {queue::RemoteQueueTrack{"t2"}}, 0, newer));
    ASSERT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(Succeeds(first.get(), "null"));
    const auto snap = queues->remote_session->snapshot();
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->items, std::vector<queue::RemoteQueueTrack>{queue::RemoteQueueTrack{"t2"}});

    // A queue installed empty is shown with its stored index.
    queues->remote_session->install({}, 3);
    EXPECT_TRUE(Succeeds(harness.call("remote_get_play_queue"), R"({"entries":[],"index":3})"));
}

TEST_F(RemotePlayTest, TrackFieldsThatCannotBeReadAreLeftOutOneByOne) {
    put("INSERT INTO remote_track (remote_id, title, artist, artist_id, artwork_hash, cached_at, duration_ms) "
        "VALUES ('odd', '', 'Artist', 'ar1', 'ab', 1, 'long')");
    // Read by column name: bytes that are not UTF-8 do not read as text, and a
    // blob or a real reads as neither a text nor an integer.
    put("INSERT INTO remote_track (remote_id, title, artist, artist_id, artwork_hash, cached_at, duration_ms) "
        "VALUES ('bytes', CAST(X'C328' AS TEXT), X'4172', 'ar2', CAST(X'FF' AS TEXT), 1, 2.5)");
    streamed("odd");
    ASSERT_TRUE(Succeeds(play(R"(["odd","unknown","odd","bytes"])", 0), "null"));
    const auto snap = queues->remote_session->snapshot();
    ASSERT_TRUE(snap);
    ASSERT_EQ(snap->items.size(), 4U);
    queue::RemoteQueueTrack odd{"odd"};
    odd.artist = "Artist";
    odd.artist_id = "ar1";
    odd.artwork_hash = "ab";
    EXPECT_EQ(snap->items[0], odd);
    EXPECT_EQ(snap->items[1], queue::RemoteQueueTrack{"unknown"});
    EXPECT_EQ(snap->items[2], odd);
    queue::RemoteQueueTrack bytes{"bytes"};
    bytes.artist_id = "ar2";
    EXPECT_EQ(snap->items[3], bytes);
}

// The linked file's row is read whole: a value of another type there is the
// database's error, and nothing is handed to the engine.
TEST_F(RemotePlayTest, ALinkedTrackRowThatCannotBeReadFailsThePlay) {
    const auto local = library_file("local.flac");
    linked_track("t1", local, "local_first");
    put("UPDATE track SET duration_ms = 'long' WHERE id = 101");
    const auto answer = play(R"(["t1"])");
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(answer.json.rfind(R"("database error: )", 0), 0U) << answer.json;
    EXPECT_NE(answer.json.find("duration_ms"), std::string::npos) << answer.json;
    EXPECT_TRUE(sent().empty());
}

TEST_F(RemotePlayTest, AFailedJumpMovesTheQueueBack) {
    ASSERT_TRUE(Succeeds(play(R"(["t1","t2"])"), "null"));
    sent();
    offline::set_offline(true);
    EXPECT_TRUE(Fails(harness.call("remote_queue_jump", R"({"index":1})"), R"("offline")"));
    EXPECT_EQ(queues->remote_session->current_index(), std::optional<std::size_t>(0));
    queues->remote_session->clear();
    EXPECT_TRUE(Succeeds(harness.call("remote_queue_jump", R"({"index":1})"), "null"));
}

TEST_F(RemotePlayTest, APlaylistPlaysItsEntriesInOrderEvenUnmirrored) {
    put("INSERT INTO remote_playlist (remote_id, name) VALUES ('p1', 'P')");
    put("INSERT INTO remote_playlist_track (playlist_remote_id, position, track_remote_id) VALUES "
        "('p1', 1, 'zz'), ('p1', 0, 't2')");
    ASSERT_TRUE(Succeeds(harness.call("remote_play_playlist", R"({"playlistId":"p1","startIndex":0})"), "null"));
    const auto snap = queues->remote_session->snapshot();
    ASSERT_TRUE(snap);
    ASSERT_EQ(snap->items.size(), 2U);
    EXPECT_EQ(snap->items[0].id, "t2");
    EXPECT_EQ(snap->items[1], queue::RemoteQueueTrack{"zz"});
    EXPECT_TRUE(Fails(harness.call("remote_play_playlist", R"({"playlistId":"none","startIndex":0})"),
                      R"("no tracks to play")"));
}

// The entries are read as the playlist listing reads them: a cached row whose
// value does not read fails the play with the database's error (nothing is
// installed), and an empty title is carried over as stored.
TEST_F(RemotePlayTest, APlaylistRowThatCannotBeReadFailsThePlayAndValuesPassAsStored) {
    put("INSERT INTO remote_playlist (remote_id, name) VALUES ('p1', 'P')");
    put("INSERT INTO remote_playlist_track (playlist_remote_id, position, track_remote_id) VALUES ('p1', 0, 't2')");
    put("UPDATE remote_track SET title = '' WHERE remote_id = 't2'");
    ASSERT_TRUE(Succeeds(harness.call("remote_play_playlist", R"({"playlistId":"p1","startIndex":0})"), "null"));
    auto snap = queues->remote_session->snapshot();
    ASSERT_TRUE(snap);
    ASSERT_EQ(snap->items.size(), 1U);
    EXPECT_EQ(snap->items[0].title, std::optional<std::string>(""));
    queues->remote_session->clear();
    sent();

    put("UPDATE remote_track SET duration_ms = 'long' WHERE remote_id = 't2'");
    const auto answer = harness.call("remote_play_playlist", R"({"playlistId":"p1","startIndex":0})");
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(answer.json.rfind(R"("database error: )", 0), 0U) << answer.json;
    EXPECT_FALSE(queues->remote_session->snapshot());
    EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace larkspin::test
