// The queue view and navigation commands through their command table entries,
// on a real profile database and an engine over a real command channel: the
// repeat cycle, the moves through the queue, and the answers of the queue and
// player state views field for field.
#include "app/audio/sources/library_load.hpp"
#include "app/commands/player/player_commands.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/player/options_changed.hpp"
#include "app/player/player_snapshot.hpp"
#include "app/player_actions/action_state.hpp"
#include "app/player_actions/collaborators.hpp"
#include "platform/media_controls/handle.hpp"
#include "player_engine_fixture.hpp"

namespace larkspin::commands {
namespace {

using Cmd = audio::AudioCmd;

// Adds to the engine fixture what these commands need: two managed state objects and their entries
// in h.table. Tests set up rows through sql(), call a command by name with h.call(), then compare
// the JSON answer, the stored settings, the emitted events and the audio commands that sent()
// hands back.
struct PlayerQueueViewCommands : test::PlayerEngineFixture {
    void SetUp() override {
        // The base set-up has to run first, because the lines below use h.app and, through sql(),
        // the pool of the open profile.
        PlayerEngineFixture::SetUp();
        h.app->state->manage(std::make_shared<player_actions::ActionState>());
        // Starts from default-constructed Collaborators and lets with_queue_defaults fill them, so
        // the queue commands run with their default behaviour and not with fakes made here.
        h.app->state->manage(std::make_shared<player_actions::Collaborators>(
            player_actions::with_queue_defaults(player_actions::Collaborators{})));
        register_player_queue_view_commands(h.table);
        // add_track() writes its rows with library_id 1, so this library row has to exist before
        // the first track is added.
        sql("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Main', 0, 0)");
    }

    void sql(const std::string& text) { test::run_sql(*state->profile_pool()->pool, text); }
    std::string one(const std::string& query) {
        return test::text_of(*state->profile_pool()->pool, query).value_or("<none>");
    }
    // Derives the text columns from the id: 3 gives "/music/3.flac", "hash3" and "Song 3". The
    // duration of 200000 ms and the size of 1000 bytes are fixed, and the expected JSON of several
    // tests repeats them. Artist, album and audio format columns are not set here, so the views
    // answer null for them unless a test fills them in.
    void add_track(std::int64_t id) {
        const auto n = std::to_string(id);
        sql("INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, duration_ms, "
            "added_at, is_available) VALUES (" + n + ", 1, '/music/" + n + ".flac', 'hash" + n + "', 1000, 0, 'Song " +
            n + "', 200000, 0, 1)");
    }
    // Tracks 1..n queued in order from position 0.
    void library_queue(std::int64_t n, const std::string& source = "manual") {
        // Positions count from 0 and ids from 1, so an entry's track id is its position plus one:
        // track 3 sits at position 2. Call it once per test, since a second call would insert the
        // same track ids again.
        for (std::int64_t id = 1; id <= n; ++id) {
            add_track(id);
            sql("INSERT INTO queue_item (track_id, position, source_type, added_at) VALUES (" + std::to_string(id) +
                ", " + std::to_string(id - 1) + ", '" + source + "', 0)");
        }
    }
    // This is a plain UPDATE, so it has no effect on a key without a row. Settings that may not be
    // stored yet, such as player.shuffle_grouping or player.last_track_id, are written with INSERT
    // in the tests instead.
    void set_setting(const std::string& key, const std::string& value) {
        sql("UPDATE profile_setting SET value = '" + value + "' WHERE key = '" + key + "'");
    }
    // The stored index comes back as text, so tests compare it with "2" and not with 2.
    std::string cursor() { return one("SELECT value FROM profile_setting WHERE key = 'queue.current_index'"); }
    std::string repeat() { return one("SELECT value FROM profile_setting WHERE key = 'player.repeat_mode'"); }

    // The track ids of the loads sent so far, in order.
    std::vector<std::int64_t> loaded() {
        // sent() hands over a command once, so a second call lists just the loads sent since the
        // first. Commands that are not library loads are skipped, which means an empty result does
        // not prove that nothing at all was sent; tests that need that check sent() itself.
        std::vector<std::int64_t> out;
        for (const auto& cmd : sent())
            if (const auto load = test::as_library_load(cmd)) out.push_back(load->track_id);
        return out;
    }

    std::string cache_dir() { return root.paths.profile_cache_dir(profile_id).string(); }
};

TEST_F(PlayerQueueViewCommands, RegisteredAsAsyncWithTheirParameters) {
    // The vectors are compared as a whole, so the order of the parameter names matters as well as
    // the names.
    const std::pair<const char*, std::vector<std::string>> wants[] = {
        {"player_cycle_repeat", {"app", "state", "engine"}},
        {"player_get_state", {"app", "state", "engine"}},
        {"player_jump_to_index", {"app", "state", "engine", "position"}},
        {"player_get_queue", {"state"}},
        {"player_next", {"app", "state", "engine"}},
        {"player_previous", {"app", "state", "engine"}},
        {"player_resume_last", {"app"}},
    };
    for (const auto& [name, params] : wants) {
        const auto* entry = h.table.find(name);
        // ASSERT and not EXPECT, because the next lines dereference the entry and a null pointer
        // would end the whole test program.
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->kind, dispatch::CommandKind::Async) << name;
        EXPECT_EQ(entry->params, params) << name;
    }
    // Checked apart from the table above because this command is registered as Sync, while the
    // loop expects Async.
    const auto* clip = h.table.find("player_set_clip_open");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->kind, dispatch::CommandKind::Sync);
    EXPECT_EQ(clip->params, (std::vector<std::string>{"app", "open"}));
}

TEST_F(PlayerQueueViewCommands, CycleRepeatStepsOffAllOneAndTellsTheInterface) {
    // Turning shuffle on shows that the event reports it unchanged while repeat moves. No grouping
    // is stored here, and the expected shuffleMode is then "tracks".
    set_setting("player.shuffle", "true");
    // The profile starts at "off", so the first call gives "all". The fourth call shows the wrap:
    // after "one" comes "off", and from there "all" again.
    for (const char* mode : {"all", "one", "off", "all"}) {
        SCOPED_TRACE(mode);
        EXPECT_TRUE(test::Succeeds(h.call("player_cycle_repeat"), std::string("\"") + mode + "\""));
        EXPECT_EQ(repeat(), mode);
        // Exactly one payload is expected per pass, so a call that emitted the event twice would
        // fail here. Payloads from earlier passes have already been taken by the previous check.
        EXPECT_EQ(payloads_of("player:options-changed"),
                  std::vector<std::string>{std::string(R"({"repeatMode":")") + mode + R"(","shuffle":true,"shuffleMode":"tracks"})"});
    }
}

// The options event reads both modes back from the profile; the volume is not
// part of it.
TEST_F(PlayerQueueViewCommands, OptionsChangedCarriesTheStoredModes) {
    set_setting("player.repeat_mode", "off");
    set_setting("player.shuffle", "false");
    // Called directly, without a command, and both events are collected at the end. The first has
    // shuffle off, which gives the mode "off"; the second has shuffle on, and there the stored
    // grouping "albums" becomes the mode.
    larkspin::settings::emit_options_changed(*h.app, *state->profile_pool()->pool);
    set_setting("player.repeat_mode", "all");
    set_setting("player.shuffle", "true");
    // Inserted, because set_setting() cannot create a row.
    sql("INSERT INTO profile_setting (key, value, value_type, updated_at) "
        "VALUES ('player.shuffle_grouping', 'albums', 'string', 0)");
    larkspin::settings::emit_options_changed(*h.app, *state->profile_pool()->pool);
    EXPECT_EQ(payloads_of("player:options-changed"),
              (std::vector<std::string>{R"({"repeatMode":"off","shuffle":false,"shuffleMode":"off"})",
                                        R"({"repeatMode":"all","shuffle":true,"shuffleMode":"albums"})"}));
}

TEST_F(PlayerQueueViewCommands, CycleRepeatFromAnUnknownStoredModeStartsFromOff) {
    // "shuffle" is no repeat mode. It counts as "off", and one step on from "off" is "all"; the
    // command succeeds instead of reporting the bad value.
    set_setting("player.repeat_mode", "shuffle");
    EXPECT_TRUE(test::Succeeds(h.call("player_cycle_repeat"), "\"all\""));
}

TEST_F(PlayerQueueViewCommands, CycleRepeatFailuresChangeNothing) {
    // With the write refused, the command must answer the database error, leave the stored mode at
    // "off" and emit no event, so the interface is not told of a mode that was never saved.
    refuse_writes_of("player.repeat_mode");
    const auto refused = h.call("player_cycle_repeat");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.json.find("database error: "), std::string::npos) << refused.json;
    EXPECT_EQ(repeat(), "off");
    EXPECT_TRUE(payloads_of("player:options-changed").empty());
    // Closing comes last because repeat() above still reads through the profile's pool.
    close_profile();
    EXPECT_TRUE(test::Fails(h.call("player_cycle_repeat"), "\"no profile is currently active\""));
}

// The position is clamped into the queue; the cursor follows the entry played.
TEST_F(PlayerQueueViewCommands, JumpClampsThePositionIntoTheQueue) {
    library_queue(4);
    struct Case {
        const char* position;
        std::int64_t track;
        const char* cursor;
    };
    // With four entries the valid positions are 0 to 3. So -5 becomes 0 and plays track 1, 10
    // becomes 3 and plays track 4, and 2 is in range and plays track 3.
    for (const auto& c : {Case{"-5", 1, "0"}, Case{"10", 4, "3"}, Case{"2", 3, "2"}}) {
        SCOPED_TRACE(c.position);
        // Drops the events gathered so far, so the check at the end of the pass sees just those of
        // this jump.
        h.take_events();
        EXPECT_TRUE(test::Succeeds(h.call("player_jump_to_index", std::string(R"({"position":)") + c.position + "}"),
                                   "null"));
        auto cmds = sent();
        // One jump sends one command, the load itself; a stray extra command would fail here. It
        // is an ASSERT because cmds[0] is read next.
        ASSERT_EQ(cmds.size(), 1U);
        const auto load = test::as_library_load(cmds[0]);
        ASSERT_TRUE(load);
        EXPECT_EQ(load->track_id, c.track);
        // A jump starts the track from its beginning.
        EXPECT_EQ(load->start_ms, 0U);
        EXPECT_EQ(load->path, "/music/" + std::to_string(c.track) + ".flac");
        EXPECT_EQ(load->duration_ms, 200000U);
        EXPECT_EQ(load->source_type, "manual");
        EXPECT_EQ(cursor(), c.cursor);
        EXPECT_EQ(payloads_of("player:queue-changed"), std::vector<std::string>{"null"});
    }
}

TEST_F(PlayerQueueViewCommands, JumpRefusesAnEmptyQueueAndAMissingProfile) {
    // An empty queue leaves no position to clamp to, so even 0 is refused, with its own message.
    EXPECT_TRUE(test::Fails(h.call("player_jump_to_index", R"({"position":0})"), "\"queue is empty\""));
    EXPECT_FALSE(h.call("player_jump_to_index", R"({"position":1.5})").ok);
    close_profile();
    EXPECT_TRUE(test::Fails(h.call("player_jump_to_index", R"({"position":0})"), "\"no profile is currently active\""));
    // Covers all three calls above: none of the refused jumps reached the audio channel.
    EXPECT_TRUE(sent().empty());
}

// The interface hears why a jump did not play: a cursor that could not be
// written (nothing sent), and a load the decoder refused (the cursor has moved).
TEST_F(PlayerQueueViewCommands, JumpAnswersEveryFailureAfterTheQueueWasFound) {
    library_queue(3);
    // Set after the queue is filled, so the jump finds its entry and fails at writing the cursor.
    // The error is answered, the cursor keeps its starting value "0", and no load goes out, which
    // shows that the cursor is written before the load is sent.
    refuse_writes_of("queue.current_index");
    const auto refused = h.call("player_jump_to_index", R"({"position":2})");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.json.find("database error: "), std::string::npos) << refused.json;
    EXPECT_EQ(cursor(), "0");
    EXPECT_TRUE(sent().empty());
    // Removes the two triggers that block the setting, one for inserts and one for updates, so
    // that the next jump gets past the cursor write and can fail at the send.
    sql("DROP TRIGGER refuse_INSERT_0");
    sql("DROP TRIGGER refuse_UPDATE_1");

    // Now the send is the step that fails. The cursor is already at 1 by then and stays there: a
    // failed send does not undo the write.
    close_decoder();
    const auto unsent = h.call("player_jump_to_index", R"({"position":1})");
    EXPECT_FALSE(unsent.ok);
    EXPECT_NE(unsent.json.find("audio command channel closed"), std::string::npos) << unsent.json;
    EXPECT_EQ(cursor(), "1");
}

// Next and previous move the cursor under the repeat mode and play what they
// land on; at the end with repeat off, next leaves everything alone.
TEST_F(PlayerQueueViewCommands, NextAndPreviousFollowTheQueue) {
    library_queue(3);
    set_setting("queue.current_index", "0");
    // Starting at 0, two calls of next move the cursor to 1 and then 2, which loads tracks 2 and
    // 3.
    EXPECT_TRUE(test::Succeeds(h.call("player_next"), "null"));
    EXPECT_TRUE(test::Succeeds(h.call("player_next"), "null"));
    EXPECT_EQ(loaded(), (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(cursor(), "2");
    // Reaching the end is not an error: the answer is still null, but no load is sent and the
    // cursor stays on the last entry.
    EXPECT_TRUE(test::Succeeds(h.call("player_next"), "null"));  // the end, repeat off
    EXPECT_TRUE(loaded().empty());
    EXPECT_EQ(cursor(), "2");
    EXPECT_TRUE(test::Succeeds(h.call("player_previous"), "null"));
    EXPECT_EQ(loaded(), std::vector<std::int64_t>{2});
    EXPECT_EQ(cursor(), "1");
    // Puts the cursor back on the last entry with repeat "all": next then wraps from 2 to 0 and
    // loads track 1, where repeat "off" did nothing.
    set_setting("player.repeat_mode", "all");
    set_setting("queue.current_index", "2");
    EXPECT_TRUE(test::Succeeds(h.call("player_next"), "null"));
    EXPECT_EQ(loaded(), std::vector<std::int64_t>{1});
    EXPECT_EQ(cursor(), "0");
}

TEST_F(PlayerQueueViewCommands, QueueViewAnswersEveryEntryFieldForField) {
    // An empty queue.
    EXPECT_TRUE(test::Succeeds(h.call("player_get_queue"), R"({"current_index":0,"items":[],"source_type":null})"));

    // The source given here is what the view must answer as the source_type of the whole queue;
    // with the empty queue above it was null.
    library_queue(2, "album");
    sql("INSERT INTO artist (id, name, canonical_name) VALUES (7, 'Nina', 'nina'), (3, 'Guest', 'guest')");
    // The guest has the lower id and is inserted first but has position 1, while Nina has position
    // 0. The expected "Nina, Guest" and "7,3" therefore hold only if artists are ordered by
    // position, not by id or insertion.
    sql("INSERT INTO track_artist (track_id, artist_id, role, position) VALUES (1, 3, 'main', 1), (1, 7, 'main', 0)");
    sql("INSERT INTO artwork (id, hash, format, source, created_at) VALUES (5, 'h5', 'png', 'embedded', 0)");
    sql("INSERT INTO album (id, title, canonical_title, artwork_id) VALUES (9, 'Blue Album', 'blue album', 5)");
    // Fills the optional fields of track 1 alone. Track 2 keeps them unset, so one answer covers
    // both the filled and the null form of each of these fields.
    sql("UPDATE track SET album_id = 9, primary_artist = 7, bitrate = 900, sample_rate = 44100, channels = 2, "
        "bit_depth = 16, codec = 'flac' WHERE id = 1");
    sql("UPDATE track SET is_available = 0 WHERE id = 2");  // unavailable entries stay
    set_setting("queue.current_index", "9");                // clamped to the last entry
    const auto art = std::filesystem::path(cache_dir()) / "artwork";
    std::filesystem::create_directories(art);
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // view looks for it.
    std::ofstream(art / "h5_1x.jpg") << "x";  // only the small thumbnail exists

    // The artwork path is built from the hash and format, "h5.png", and is answered although the
    // test never creates that file. The thumbnails differ: the 1x path appears because its file
    // exists, and the 2x path is null because it does not.
    const std::string first =
        R"({"id":1,"title":"Song 1","artist_id":7,)"
        R"("artist_name":"Nina, Guest","artist_ids":"7,3","album_title":"Blue Album","album_id":9,)"
        R"("duration_ms":200000,"file_path":"/music/1.flac","artwork_path":")" + (art / "h5.png").string() + R"(","artwork_path_1x":")" + (art / "h5_1x.jpg").string() +
        R"(","artwork_path_2x":null,"bitrate":900,"sample_rate":44100,"channels":2,"bit_depth":16,"codec":"flac",)"
        R"("file_size":1000})";
    const std::string second =
        R"({"id":2,"title":"Song 2","artist_id":null,)"
        R"("artist_name":null,"artist_ids":null,"album_title":null,"album_id":null,"duration_ms":200000,)"
        R"("file_path":"/music/2.flac","artwork_path":null,)"
        R"("artwork_path_1x":null,"artwork_path_2x":null,"bitrate":null,"sample_rate":null,"channels":null,)"
        R"("bit_depth":null,"codec":null,"file_size":1000})";
    // The stored cursor of 9 lies past the two entries, so the answer gives index 1. Both items
    // are present, though track 2 is unavailable.
    EXPECT_TRUE(test::Succeeds(h.call("player_get_queue"),
                               R"({"current_index":1,"items":[)" + first + "," + second + R"(],"source_type":"album"})"));
    close_profile();
    EXPECT_TRUE(test::Fails(h.call("player_get_queue"), "\"no profile is currently active\""));
}

// The player state in the situations the interface meets at start-up and later.
TEST_F(PlayerQueueViewCommands, StateAnswersTheEngineAndTheProfileFieldForField) {
    library_queue(2);
    const std::string track2 =
        R"({"id":2,"title":"Song 2","artist_id":null,)"
        R"("artist_name":null,"artist_ids":null,"album_title":null,"album_id":null,"duration_ms":200000,)"
        R"("file_path":"/music/2.flac","artwork_path":null,)"
        R"("artwork_path_1x":null,"artwork_path_2x":null,"bitrate":null,"sample_rate":null,"channels":null,)"
        R"("bit_depth":null,"codec":null,"file_size":1000})";
    // Builds the complete expected answer from the parts that vary. Position, shuffle and track
    // are inserted as raw JSON, so a caller can pass "null" or a whole object for the track. The
    // volume is fixed at 0.5, the stored 50 as a fraction, and the sample rate and channels are 0
    // in all the situations tested here.
    const auto expect = [](const std::string& state, const std::string& position, const std::string& shuffle,
                           const std::string& shuffle_mode, const std::string& repeat_mode,
                           const std::string& track) {
        return R"({"state":")" + state + R"(","position_ms":)" + position +
               R"(,"volume":0.5,"sample_rate":0,"channels":0,"shuffle":)" + shuffle + R"(,"shuffle_mode":")" +
               shuffle_mode + R"(","repeat_mode":")" + repeat_mode + R"(","current_track":)" + track +
               R"(,"dop_active":false,"exclusive_active":false,"output_mode":"shared"})";
    };
    // The engine is set from the stored settings on every answer: a volume that
    // differs in the engine is replaced by the stored one.
    engine->state().volume.store(0.9F);
    sql("UPDATE profile_setting SET value = '50' WHERE key = 'player.volume'");

    // Nothing loaded, nothing saved: the queue's current entry from its start.
    set_setting("queue.current_index", "0");
    const std::string track1 =
        R"({"id":1,"title":"Song 1","artist_id":null,)"
        R"("artist_name":null,"artist_ids":null,"album_title":null,"album_id":null,"duration_ms":200000,)"
        R"("file_path":"/music/1.flac","artwork_path":null,)"
        R"("artwork_path_1x":null,"artwork_path_2x":null,"bitrate":null,"sample_rate":null,"channels":null,)"
        R"("bit_depth":null,"codec":null,"file_size":1000})";
    EXPECT_TRUE(test::Succeeds(h.call("player_get_state"), expect("idle", "0", "false", "off", "off", track1)));

    // A saved resume point: its track at its position, with the stored options.
    sql("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) VALUES "
        "('player.last_track_id', '2', 'int', 0), ('player.last_position_ms', '61000', 'int', 0), "
        "('player.shuffle_grouping', 'albums', 'string', 0)");
    set_setting("player.repeat_mode", "one");
    set_setting("player.shuffle", "true");
    // The queue cursor still points at track 1, so track 2 at 61000 can come only from the resume
    // point, which therefore goes before the queue's current entry.
    EXPECT_TRUE(test::Succeeds(h.call("player_get_state"), expect("idle", "61000", "true", "albums", "one", track2)));

    // No profile: the engine alone, and no stored setting is restored into it.
    close_profile();
    // The volume is still 0.5 because the engine kept it from the earlier answers. Shuffle and
    // repeat are answered as off, although the closed profile had stored "true" and "one".
    EXPECT_TRUE(test::Succeeds(h.call("player_get_state"), expect("idle", "0", "false", "off", "off", "null")));
    bool restored = false;
    // Calls the function behind the view with a restore callback that just sets a flag. The
    // callback takes a profile pool, and with the profile closed it must not run.
    const auto alone =
        player::player_state(*h.app, *state, *engine, [&](db::Pool&, audio::AudioEngine&) { restored = true; });
    ASSERT_TRUE(alone);
    EXPECT_FALSE(alone->current_track);
    EXPECT_EQ(alone->position_ms, 0U);
    EXPECT_FALSE(restored);
}

// What is loaded decides the track shown: the saved track only while it is the
// one loaded; an item outside the library shows none. The position is the
// output clock's while something plays.
TEST_F(PlayerQueueViewCommands, StateFollowsTheLoadedItem) {
    library_queue(2);
    // A saved point at 61000 is present in all the cases, so a position of 42000 in the answer
    // proves that it came from the clock.
    sql("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) VALUES "
        "('player.last_track_id', '2', 'int', 0), ('player.last_position_ms', '61000', 'int', 0)");
    struct Case {
        std::int64_t loaded;
        audio::PlayerState status;
        const char* state;
        std::optional<std::int64_t> shown;
    };
    // Track 2 is both loaded and saved, so it shows. Track 1 is loaded while 2 is saved, so 1
    // shows. The negative id -3 stands for an item outside the library, and the track is null.
    for (const auto& c : {Case{2, audio::PlayerState::Playing, "playing", 2},
                          // The loaded track shows, not the point remembered from earlier.
                          Case{1, audio::PlayerState::Paused, "paused", 1},
                          Case{-3, audio::PlayerState::Playing, "playing", std::nullopt}}) {
        SCOPED_TRACE(c.loaded);
        test::LibraryLoad load;
        load.track_id = c.loaded;
        load.path = "/music/x.flac";
        // A load carries an intent number taken from the engine, so a new one is drawn before the
        // load is recorded.
        load.intent = engine->state().new_intent();
        engine->state().record_load(test::library_load(load));
        {
            // The clock is rebased with its lock held; the inner braces release the lock before
            // the command runs.
            std::lock_guard lock(engine->state().clock_lock);
            engine->state().rebase_clock(42000);
        }
        engine->state().player_state.store(static_cast<std::uint8_t>(c.status));
        const auto answer = h.call("player_get_state");
        ASSERT_TRUE(answer.ok) << answer.json;
        // Looks for the state and the position as one adjoining piece of text, so both have to be
        // right in the same answer.
        EXPECT_NE(answer.json.find(std::string(R"("state":")") + c.state + R"(","position_ms":42000,)"),
                  std::string::npos)
            << answer.json;
        // The comma after the id closes the number, so a search for id 1 cannot match an id such
        // as 12.
        const std::string shown =
            c.shown ? R"("current_track":{"id":)" + std::to_string(*c.shown) + "," : R"("current_track":null)";
        EXPECT_NE(answer.json.find(shown), std::string::npos) << answer.json;
    }
}

TEST_F(PlayerQueueViewCommands, StateCopiesTheStoredAlbumOrderIntoTheEngine) {
    // Only the exact text "true" sets the flag; "1" reads as false. Since the first pass leaves
    // the flag set, the second also shows that a later answer clears it.
    for (const auto& [stored, flag] : {std::pair{"true", true}, {"1", false}, {"false", false}}) {
        SCOPED_TRACE(stored);
        sql(std::string("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) VALUES "
                        "('queue.album_ordered', '") + stored + "', 'bool', 0)");
        ASSERT_TRUE(h.call("player_get_state").ok);
        EXPECT_EQ(engine->state().album_ordered.load(), flag);
    }
}

// The stored shuffle option reaches the engine as its mode byte on every answer;
// without a profile the engine keeps what it had.
TEST_F(PlayerQueueViewCommands, StateCopiesTheStoredShuffleModeIntoTheEngine) {
    struct Case {
        const char* shuffle;
        const char* grouping;
        std::uint8_t mode;
    };
    // With shuffle on, "albums" gives 2 and "tracks" gives 1. With shuffle off the mode is 0
    // whatever the grouping says, and "yes" counts as off because it is not the text "true".
    for (const auto& c : {Case{"true", "albums", 2}, Case{"true", "tracks", 1}, Case{"false", "albums", 0},
                          Case{"yes", "tracks", 0}}) {
        SCOPED_TRACE(std::string(c.shuffle) + " " + c.grouping);
        set_setting("player.shuffle", c.shuffle);
        sql(std::string("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) VALUES "
                        "('player.shuffle_grouping', '") + c.grouping + "', 'string', 0)");
        ASSERT_TRUE(h.call("player_get_state").ok);
        EXPECT_EQ(engine->state().shuffle_mode.load(), c.mode);
    }
    close_profile();
    ASSERT_TRUE(h.call("player_get_state").ok);
    EXPECT_EQ(engine->state().shuffle_mode.load(), 0);
}

// An idle player shows the track it would resume, paused at the resume position,
// in the desktop's media controls; a player that plays leaves them to the play.
TEST_F(PlayerQueueViewCommands, IdleStateShowsTheResumableTrackInTheMediaControls) {
    std::mutex posted_mutex;
    std::vector<media_controls::MediaUpdate> posted;
    // The first function collects the posted updates in place of the desktop. The second turns an
    // artwork path into a cover string that is easy to check: a path ending in "h5.png" becomes
    // "cover:h5.png".
    h.app->state->manage(std::make_shared<media_controls::MediaControlsHandle>(
        [&](media_controls::MediaUpdate u) {
            std::lock_guard lock(posted_mutex);
            posted.push_back(std::move(u));
            return true;
        },
        [](const std::filesystem::path& p) { return std::optional<std::string>("cover:" + p.filename().string()); }));
    // Takes the collected updates and leaves the list empty, under the same lock as the collector,
    // so a pass sees just its own updates.
    const auto take = [&] {
        std::lock_guard lock(posted_mutex);
        return std::exchange(posted, {});
    };
    library_queue(7);
    // Longer than the usual 200000 ms, so that the saved position 239000 falls inside the track,
    // one second before its end.
    sql("UPDATE track SET duration_ms = 240000 WHERE id = 7");
    sql("INSERT INTO artist (id, name, canonical_name) VALUES (4, 'Nina', 'nina')");
    sql("INSERT INTO track_artist (track_id, artist_id, role, position) VALUES (7, 4, 'main', 0)");
    sql("INSERT INTO artwork (id, hash, format, source, created_at) VALUES (5, 'h5', 'png', 'embedded', 0)");
    sql("INSERT INTO album (id, title, canonical_title, artwork_id) VALUES (9, 'Blue Album', 'blue album', 5)");
    sql("UPDATE track SET album_id = 9, primary_artist = 4 WHERE id = 7");
    struct Case {
        const char* saved_ms;
        audio::PlayerState status;
        std::optional<std::uint64_t> shown_at;
    };
    // A resume at 93000 is shown there. At 239000 only 1000 ms of the 240000 remain, so the track
    // is shown from 0 instead. The third case repeats 93000 with a playing engine and expects no
    // update at all.
    for (const auto& c : {Case{"93000", audio::PlayerState::Idle, 93000}, Case{"239000", audio::PlayerState::Idle, 0},
                          Case{"93000", audio::PlayerState::Playing, std::nullopt}}) {
        SCOPED_TRACE(c.saved_ms);
        sql(std::string("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) VALUES "
                        "('player.last_track_id', '7', 'int', 0), ('player.last_position_ms', '") + c.saved_ms +
            "', 'int', 0)");
        // Set in each pass, because the engine keeps its state from one pass to the next.
        engine->state().player_state.store(static_cast<std::uint8_t>(c.status));
        const auto answer = h.call("player_get_state");
        ASSERT_TRUE(answer.ok) << answer.json;
        const auto updates = take();
        if (!c.shown_at) {
            EXPECT_TRUE(updates.empty());
            continue;
        }
        // The answer to the interface and the media controls must agree on the position, including
        // the reset to 0 near the end.
        EXPECT_NE(answer.json.find(R"("position_ms":)" + std::to_string(*c.shown_at) + ","), std::string::npos);
        // Two updates in a fixed order, the metadata first and the playback state second. std::get
        // throws if either holds the other kind.
        ASSERT_EQ(updates.size(), 2U);
        EXPECT_EQ(std::get<media_controls::MetadataUpdate>(updates[0]),
                  (media_controls::MetadataUpdate{"Song 7", "Nina", "Blue Album", "cover:h5.png", 240000}));
        // Shown stopped, as the player is: play resumes it.
        EXPECT_EQ(std::get<media_controls::PlaybackUpdate>(updates[1]), (media_controls::PlaybackUpdate{0, *c.shown_at}));
    }
}

// Without an open output only a recorded refusal of exclusive output shows; the
// wish for exclusive output alone is no refusal. "exclusive_active" is whether the
// output runs exclusive (the engaged flag), never the wish.
TEST_F(PlayerQueueViewCommands, StateOutputModeShowsOnlyARecordedRefusal) {
    struct Case {
        bool requested;
        bool engaged;
        std::uint8_t refusal;
        const char* tail;
    };
    // The first two cases differ just in the recorded refusal: 0 leaves the mode "shared", 2 makes
    // it "exclusive-refused". In the third the engaged flag turns exclusive_active on, yet the
    // mode stays "shared" because no output is open.
    for (const auto& c :
         {Case{true, false, 0, R"("dop_active":false,"exclusive_active":false,"output_mode":"shared"})"},
          Case{true, false, 2, R"("dop_active":false,"exclusive_active":false,"output_mode":"exclusive-refused"})"},
          Case{true, true, 0, R"("dop_active":false,"exclusive_active":true,"output_mode":"shared"})"},
          Case{false, false, 0, R"("dop_active":false,"exclusive_active":false,"output_mode":"shared"})"}}) {
        SCOPED_TRACE(c.tail);
        // All three values are written in each pass, so nothing carries over from the case before.
        engine->exclusive_requested.store(c.requested);
        engine->exclusive_engaged.store(c.engaged);
        engine->state().exclusive_fallback.store(c.refusal);
        const auto answer = h.call("player_get_state");
        ASSERT_TRUE(answer.ok) << answer.json;
        // These fields close the JSON object, so comparing the end of the answer checks them
        // without spelling out the rest.
        EXPECT_TRUE(answer.json.ends_with(c.tail)) << answer.json;
    }
}

// A parked load gives a stopped player's position only while no item outside
// the library is loaded.
TEST_F(PlayerQueueViewCommands, StateUsesTheParkedPositionOnlyForLibraryLoads) {
    library_queue(2);
    // Both cases park at 50000 and set the clock to 42000. With library track 2 loaded the parked
    // 50000 is answered; with -3 loaded the parked value is ignored and the clock's 42000 remains.
    for (const auto& [loaded, position] : {std::pair<std::int64_t, const char*>{2, "50000"}, {-3, "42000"}}) {
        SCOPED_TRACE(loaded);
        test::LibraryLoad load;
        load.track_id = loaded;
        load.path = "/music/x.flac";
        load.intent = engine->state().new_intent();
        engine->state().record_load(test::library_load(load));
        // The parked record is built from the engine's current load, so record_load() has to come
        // first; without it there would be no load to dereference.
        engine->resume_records().park(output::ParkedLoad{*engine->state().current_load(), 50000, false});
        {
            std::lock_guard lock(engine->state().clock_lock);
            engine->state().rebase_clock(42000);
        }
        engine->state().player_state.store(static_cast<std::uint8_t>(audio::PlayerState::Idle));
        const auto answer = h.call("player_get_state");
        ASSERT_TRUE(answer.ok) << answer.json;
        EXPECT_NE(answer.json.find(std::string(R"("state":"idle","position_ms":)") + position + ","),
                  std::string::npos)
            << answer.json;
    }
}

TEST_F(PlayerQueueViewCommands, ResumeLastPlaysTheResumePointOrSaysThereIsNone) {
    // With no saved track and an empty queue there is nothing to resume. That is an error with its
    // own message, not a silent success, and no command is sent.
    EXPECT_TRUE(test::Fails(h.call("player_resume_last"), "\"no resume point available\""));
    EXPECT_TRUE(sent().empty());
    library_queue(3);
    sql("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) VALUES "
        "('player.last_track_id', '2', 'int', 0), ('player.last_position_ms', '61000', 'int', 0)");
    EXPECT_TRUE(test::Succeeds(h.call("player_resume_last"), "null"));
    const auto cmds = sent();
    // Resuming sends a single load that already carries its start position, so no separate seek
    // follows.
    ASSERT_EQ(cmds.size(), 1U);
    const auto load = test::as_library_load(cmds[0]);
    ASSERT_TRUE(load);
    EXPECT_EQ(load->track_id, 2);
    EXPECT_EQ(load->start_ms, 61000U);
}

}  // namespace
}  // namespace larkspin::commands
