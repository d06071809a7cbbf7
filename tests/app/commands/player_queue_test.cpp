// The queue commands through their command table entries, on the active profile's
// real database and an engine whose command channel the test reads: what the queue
// rows, the cursor and the stored settings hold afterwards, what was sent to the
// decoder and which events the interface heard.
#include "app/audio/sources/library_load.hpp"
#include "app/commands/player/player_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "player_engine_fixture.hpp"
#include "support/wait.hpp"

namespace larkspin::commands {
namespace {

// The event counted by queue_changes(). Commands that succeed send it even when no row moved,
// while refused ones do not.
constexpr const char* kQueueChanged = "player:queue-changed";

// The tests write rows with sql() and queue(), run a command through the table, then look at three
// things: the rows and settings in the database, the loads sent to the decoder, and the events.
// The engine, the app state and the command harness come from the base fixture, which has to be
// set up before the queue commands can be registered.
struct PlayerQueueCommands : test::PlayerEngineFixture {
    void SetUp() override {
        PlayerEngineFixture::SetUp();
        register_player_queue_commands(h.table);
        // The pool of the active profile, so the SQL of the tests and that of the commands meet in
        // one database.
        pool = state->profile_pool()->pool;
        sql("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Main', 0, 0)");
    }

    void sql(const std::string& text) { test::run_sql(*pool, text); }
    std::string one(const std::string& query) { return test::text_of(*pool, query).value_or("<none>"); }

    void add_tracks(std::initializer_list<std::int64_t> ids) {
        // Every column follows from the id, so a test can predict a load: track 12 has the path
        // /music/12.flac and lasts 200000 ms.
        for (const auto id : ids)
            sql("INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, "
                "duration_ms, added_at) VALUES (" +
                std::to_string(id) + ", 1, '/music/" + std::to_string(id) + ".flac', 'h" + std::to_string(id) +
                "', 1000, 0, 'Song " + std::to_string(id) + "', 200000, 0)");
    }
    // Queue rows at positions 0.. holding these tracks; those in `by_hand` are marked hand-queued.
    void queue(const std::vector<std::int64_t>& tracks, const std::vector<std::int64_t>& by_hand = {}) {
        // Positions start at 0 on each call, so a test that fills the queue again deletes the old
        // rows first.
        std::int64_t pos = 0;
        for (const auto track : tracks) {
            // The mark goes by track id and not by position: a track listed in `by_hand` is marked
            // in every row it has.
            const bool hand = std::find(by_hand.begin(), by_hand.end(), track) != by_hand.end();
            sql("INSERT INTO queue_item (track_id, position, source_type, added_at, queued_by_hand) VALUES (" +
                std::to_string(track) + ", " + std::to_string(pos++) + ", 'album', 0, " + (hand ? "1" : "0") + ")");
        }
    }
    void set_cursor(std::int64_t index) {
        // A plain UPDATE: it changes the cursor row the profile already has and would do nothing
        // without one.
        sql("UPDATE profile_setting SET value = '" + std::to_string(index) +
            "' WHERE key = 'queue.current_index'");
    }
    std::string cursor() { return one("SELECT value FROM profile_setting WHERE key = 'queue.current_index'"); }
    // "track@position" in position order, with "*" after hand-queued rows.
    std::string rows() {
        // The inner SELECT puts the rows in position order before they are joined. Track 1
        // followed by a hand-queued track 7 reads "1@0,7@1*".
        return one("SELECT group_concat(track_id || '@' || position || CASE queued_by_hand WHEN 1 THEN '*' ELSE '' "
                   "END, ',') FROM (SELECT * FROM queue_item ORDER BY position)");
    }
    void save_preshuffle() {
        // Tests that plant this row only look at whether it is still there afterwards, so its
        // three ids need not match their queue.
        sql("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) VALUES "
            "('queue.preshuffle', '[1,2,3]', 'string', 0)");
    }
    bool has_preshuffle() { return one("SELECT COUNT(*) FROM profile_setting WHERE key = 'queue.preshuffle'") == "1"; }
    // Reading takes the events away, so the number covers the calls made since the last reading.
    // That is why a test can expect 1 again after a second command.
    std::size_t queue_changes() { return payloads_of(kQueueChanged).size(); }

    // Commands other than library loads are passed over, so an empty list means that no track was
    // loaded. Where nothing at all may be sent, the tests check sent() instead.
    std::vector<test::LibraryLoad> loads() {
        std::vector<test::LibraryLoad> out;
        for (auto& cmd : sent())
            if (const auto load = test::as_library_load(cmd)) out.push_back(*load);
        return out;
    }

    std::shared_ptr<db::Pool> pool;
};

// ---- play tracks -----------------------------------------------------------------

TEST_F(PlayerQueueCommands, PlayTracksKeepsHandQueuedEntriesAfterTheCursorAndStartsTheChosenEntry) {
    add_tracks({1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 50, 60, 80});
    queue({1, 2, 50, 3, 4, 5, 60, 6, 80, 7}, {50, 60, 80});
    // Position 4 holds track 4. Of the hand-queued entries, 50 is at position 2, behind the
    // cursor, while 60 at 6 and 80 at 8 are still to come. The album entries 5, 6 and 7 are not
    // hand-queued and are replaced.
    set_cursor(4);
    save_preshuffle();
    const auto a = h.call("player_play_tracks",
                          R"({"sourceType":"album","sourceId":7,"trackIds":[11,12,13],"startIndex":1})");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json, "null");
    // 50 sat before the old cursor and goes; 60 and 80 stay behind the start entry.
    EXPECT_EQ(rows(), "11@0,12@1,60@2*,80@3*,13@4");
    // The start index counts within the given list: 1 is track 12, which also lands at position 1
    // because kept entries go in only after it.
    EXPECT_EQ(cursor(), "1");
    // The new rows carry the source of the call, album 7. The kept rows were put in without a
    // source id and still have none, so they were carried over and not relabelled.
    EXPECT_EQ(one("SELECT group_concat(source_type || ':' || IFNULL(source_id, '-'), ',') FROM "
                  "(SELECT * FROM queue_item ORDER BY position)"),
              "album:7,album:7,album:-,album:-,album:7");
    // setting() answers value and type joined by a bar. The call did not name an album order,
    // which for an album source is stored as false.
    EXPECT_EQ(setting("queue.album_ordered"), "false|bool");
    EXPECT_FALSE(has_preshuffle());
    EXPECT_EQ(queue_changes(), 1U);

    const auto sent_loads = loads();
    ASSERT_EQ(sent_loads.size(), 1U);
    EXPECT_EQ(sent_loads[0].track_id, 12);
    EXPECT_EQ(sent_loads[0].path, "/music/12.flac");
    EXPECT_EQ(sent_loads[0].start_ms, 0U);
    EXPECT_EQ(sent_loads[0].duration_ms, 200000U);
    EXPECT_EQ(sent_loads[0].source_type, "album");
    EXPECT_EQ(sent_loads[0].source_id, 7);
    EXPECT_EQ(sent_loads[0].intent, engine->state().newest_intent.load());
}

TEST_F(PlayerQueueCommands, PlayTracksCarriesTheStoredGainAndTheAlbumOrderAndDropsAHandQueuedCopyOfTheStart) {
    add_tracks({1, 2, 3});
    // Track 2 gets values unlike the defaults of add_tracks(), so the load can be seen to take
    // them from its row.
    sql("UPDATE track SET rg_track_gain_db = -7.5, rg_track_peak = 0.98, duration_ms = -5 WHERE id = 2");
    // With the cursor on track 1, both hand-queued entries are still to come. The new list is 2
    // then 1: 2 starts, 3 is kept behind it, and 1 follows.
    queue({1, 2, 3}, {2, 3});
    set_cursor(0);
    const auto a = h.call(
        "player_play_tracks",
        R"({"sourceType":"playlist","sourceId":null,"trackIds":[2,1],"startIndex":0,"albumOrdered":true})");
    ASSERT_TRUE(a.ok) << a.json;
    // The hand-queued copy of track 2 would repeat the entry that starts; 3 stays.
    EXPECT_EQ(rows(), "2@0,3@1*,1@2");
    // The order is kept twice, as a stored setting and as a flag in the engine's state, and the
    // two have to agree.
    EXPECT_EQ(setting("queue.album_ordered"), "true|bool");
    EXPECT_TRUE(engine->state().album_ordered.load());
    const auto sent_loads = loads();
    ASSERT_EQ(sent_loads.size(), 1U);
    EXPECT_EQ(sent_loads[0].gain.track_gain_db, -7.5);
    EXPECT_EQ(sent_loads[0].gain.track_peak, 0.98);
    EXPECT_FALSE(sent_loads[0].gain.peak_untrusted);
    EXPECT_EQ(sent_loads[0].duration_ms, 0U);  // a negative duration is sent as 0
    // A JSON null for the source id arrives as an absent value and not as 0.
    EXPECT_EQ(sent_loads[0].source_id, std::nullopt);
}

TEST_F(PlayerQueueCommands, PlayTracksHearsADailyMixInAlbumModeInAlbumOrderUnlessTold) {
    add_tracks({1, 2});
    // Playlist 1 is the one full record with album mode on. The others have the mode off, another
    // kind, no rules, JSON that is cut short, no slot, or slot 300.
    sql("INSERT INTO playlist (id, name, is_smart, smart_rules, created_at, updated_at) VALUES "
        "(1, 'Mix', 1, '{\"kind\":\"daily_mix\",\"slot\":2,\"album_mode\":true}', 0, 0), "
        "(2, 'Mix', 1, '{\"kind\":\"daily_mix\",\"slot\":2,\"album_mode\":false}', 0, 0), "
        "(3, 'Rules', 1, '{\"kind\":\"custom\",\"album_mode\":true}', 0, 0), "
        "(4, 'Plain', 0, NULL, 0, 0), "
        "(5, 'Broken', 1, '{\"kind\":\"daily_mix\",\"album_mode\":tru', 0, 0), "
        "(6, 'No slot', 1, '{\"kind\":\"daily_mix\",\"album_mode\":true}', 0, 0), "
        "(7, 'Bad slot', 1, '{\"kind\":\"daily_mix\",\"slot\":300,\"album_mode\":true}', 0, 0)");
    struct Case {
        const char* source;
        const char* album_ordered;  // the argument, or "" for absent
        bool want;
    };
    // An explicit argument outranks the playlist: source 1 alone gives true, and with "false" it
    // gives false. "null" names no playlist and 99 names one that does not exist; neither stops
    // the tracks from playing.
    const Case cases[] = {
        {"1", "", true},       {"1", "false", false}, {"2", "", false}, {"3", "", false},
        {"4", "", false},      {"5", "", false},      {"null", "", false}, {"99", "", false},
        // Rules that do not read as a daily mix's record count as no album order.
        {"6", "", false},      {"7", "", false},
    };
    for (const auto& c : cases) {
        // The source is pasted in as raw JSON, so "null" becomes a real null and "1" a number.
        std::string args = std::string(R"({"sourceType":"playlist","trackIds":[1,2],"startIndex":0,"sourceId":)") +
                           c.source;
        // An empty text leaves the key out altogether, which is the case in which the playlist's
        // own rules decide.
        if (*c.album_ordered) args += std::string(R"(,"albumOrdered":)") + c.album_ordered;
        args += "}";
        const auto a = h.call("player_play_tracks", args);
        ASSERT_TRUE(a.ok) << args << " -> " << a.json;
        EXPECT_EQ(setting("queue.album_ordered"), c.want ? "true|bool" : "false|bool") << args;
        EXPECT_EQ(engine->state().album_ordered.load(), c.want) << args;
    }
}

TEST_F(PlayerQueueCommands, PlayTracksRefusesABadListAndLeavesTheQueueAlone) {
    add_tracks({1, 2, 3});
    queue({1, 2, 3});
    set_cursor(2);
    save_preshuffle();
    struct Case {
        const char* args;
        // True compares the whole answer. False compares only its beginning, because what follows
        // "database error: " is the database's own wording.
        bool exact;
        const char* answer;
    };
    // The start index counts from 0, so 3 is the first value out of range for three tracks. In the
    // last row track 1 is known and 999 is not, so the failure comes in the middle of the list.
    const Case cases[] = {
        {R"({"sourceType":"album","trackIds":[],"startIndex":0})", true,
         "\"cannot fill queue with empty track list\""},
        {R"({"sourceType":"album","trackIds":[1,2,3],"startIndex":3})", true,
         "\"start_index 3 out of range (queue length 3)\""},
        // The table refuses the source type at the first insert; the rewrite rolls back.
        {R"({"sourceType":"search","trackIds":[1,2],"startIndex":0})", false, "\"database error: "},
        // An unknown track fails the reference; the rewrite rolls back.
        {R"({"sourceType":"album","trackIds":[1,999],"startIndex":0})", false, "\"database error: "},
    };
    for (const auto& c : cases) {
        const auto a = h.call("player_play_tracks", c.args);
        ASSERT_FALSE(a.ok) << c.args;
        if (c.exact)
            EXPECT_EQ(a.json, c.answer) << c.args;
        else
            EXPECT_EQ(a.json.rfind(c.answer, 0), 0U) << c.args << " -> " << a.json;
        // Nothing is set up again between the cases, so each refusal also has to leave the queue,
        // cursor and saved order fit for the next one.
        EXPECT_EQ(rows(), "1@0,2@1,3@2") << c.args;
        EXPECT_EQ(cursor(), "2") << c.args;
        EXPECT_TRUE(has_preshuffle()) << c.args;
        EXPECT_EQ(queue_changes(), 0U) << c.args;
        EXPECT_TRUE(loads().empty()) << c.args;
    }
}

TEST_F(PlayerQueueCommands, PlayTracksReshufflesTheNewQueueAndSavesTheOrderItWrote) {
    add_tracks({1, 2, 3, 4, 5, 6});
    // The flag is written straight to the table, so no shuffle command has run and the queue is
    // first mixed by the call below.
    sql("UPDATE profile_setting SET value = 'true' WHERE key = 'player.shuffle'");
    const auto a = h.call("player_play_tracks", R"({"sourceType":"album","trackIds":[1,2,3,4,5,6],"startIndex":2})");
    ASSERT_TRUE(a.ok) << a.json;
    ASSERT_TRUE(has_preshuffle());
    // The start entry plays; every track is still queued once, positions dense.
    const auto sent_loads = loads();
    // The order is random, so the checks use only what holds for every outcome: which track
    // starts, where the cursor points, and which tracks and positions exist.
    ASSERT_EQ(sent_loads.size(), 1U);
    EXPECT_EQ(sent_loads[0].track_id, 3);
    // Settings are stored as text, so the cursor is cast to a number before it is compared with a
    // position.
    EXPECT_EQ(one("SELECT track_id FROM queue_item WHERE position = CAST((SELECT value FROM profile_setting "
                  "WHERE key = 'queue.current_index') AS INTEGER)"),
              "3");
    // "6/0-5" reads as six different tracks, with 0 as the lowest position and 5 as the highest.
    EXPECT_EQ(one("SELECT COUNT(DISTINCT track_id) || '/' || MIN(position) || '-' || MAX(position) FROM queue_item"),
              "6/0-5");
}

TEST_F(PlayerQueueCommands, PlayTracksOvertakenBeforeItTouchesTheQueueGivesWayQuietly) {
    add_tracks({1, 2, 3});
    queue({1, 2});
    // Stays empty if the thread brings no answer. The thread writes it and the test reads it after
    // join(), so it needs no lock.
    std::optional<test::Answer> answer;
    std::thread older;
    {
        // Holding the action lock stops the call between taking its number and touching the queue.
        // It is released at the end of this block.
        auto action = engine->action_lock();
        older = std::thread([&] {
            answer = h.call("player_play_tracks", R"({"sourceType":"album","trackIds":[3],"startIndex":0})");
        });
        // The counter reaching 1 shows that the call has its number. Without this wait the
        // selection below could be numbered first and would then be the older of the two.
        ASSERT_TRUE(test::wait_until([&] { return engine->state().intent_counter.load() == 1; }));
        // A newer selection (a jump, say) commits while the call waits for the lock.
        ASSERT_TRUE(engine->state().commit_intent(engine->state().new_intent()));
    }
    // Joined after the block, because the call is waiting for the lock: a join while it is held
    // would wait forever.
    older.join();
    ASSERT_TRUE(answer && answer->ok) << (answer ? answer->json : "no answer");
    EXPECT_EQ(answer->json, "null");
    EXPECT_EQ(rows(), "1@0,2@1");
    EXPECT_EQ(queue_changes(), 0U);
    EXPECT_TRUE(loads().empty());
}

TEST_F(PlayerQueueCommands, PlayTracksOvertakenWhileResolvingItsTrackKeepsTheQueueButSendsNothing) {
    add_tracks({1, 2});
    // A newer selection commits right after the rewrite, before the track is sent.
    auto sub = h.app->events->listen(kQueueChanged, [this](const framework::Event&) {
        // This runs inside the announcement of the changed queue, so the newer selection falls
        // between the rewrite and the load every time, with no need for sleeps or a second thread.
        engine->state().commit_intent(engine->state().new_intent());
    });
    const auto a = h.call("player_play_tracks", R"({"sourceType":"album","trackIds":[1,2],"startIndex":1})");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json, "null");
    // The rewrite was finished before the call was overtaken, so its rows and cursor stay; only
    // the load is held back.
    EXPECT_EQ(rows(), "1@0,2@1");
    EXPECT_EQ(cursor(), "1");
    EXPECT_EQ(queue_changes(), 1U);
    EXPECT_TRUE(loads().empty());
    EXPECT_TRUE(payloads_of("player:track-changed").empty());
}

TEST_F(PlayerQueueCommands, OfTwoOverlappingPlayTracksCallsTheNewerOneWins) {
    add_tracks({1, 2, 3, 4});
    // Both calls must be in flight at once: enough blocking threads for both.
    h.app->runtime->shutdown();
    // The runtime is replaced before any call is made. With too few blocking threads the second
    // call could not begin while the first waits for the lock, and the counter would not reach 2.
    h.app->runtime = std::make_shared<runtime::Runtime>(1, 3);
    std::optional<test::Answer> first, second;
    std::thread older, newer;
    {
        auto action = engine->action_lock();
        older = std::thread([&] {
            first = h.call("player_play_tracks", R"({"sourceType":"album","trackIds":[1,2],"startIndex":0})");
        });
        // The second thread starts only after the first call has number 1, so it is certain which
        // of the two is the newer.
        ASSERT_TRUE(test::wait_until([&] { return engine->state().intent_counter.load() == 1; }));
        newer = std::thread([&] {
            second = h.call("player_play_tracks", R"({"sourceType":"album","trackIds":[3,4],"startIndex":1})");
        });
        // Both calls have their numbers when the lock is released, and either may get it first.
        // The older one then gives way, or its queue is overwritten.
        ASSERT_TRUE(test::wait_until([&] { return engine->state().intent_counter.load() == 2; }));
    }
    older.join();
    newer.join();
    ASSERT_TRUE(first && first->ok && second && second->ok);
    EXPECT_EQ(rows(), "3@0,4@1");
    EXPECT_EQ(cursor(), "1");
    // However the two met at the lock, the newer call's load is the last one sent,
    // and the older one never sends after the newer committed.
    const auto sent_loads = loads();
    // There may be one load or more, depending on who got the lock first, so the test looks at the
    // last load instead of a fixed count.
    ASSERT_FALSE(sent_loads.empty());
    EXPECT_EQ(sent_loads.back().track_id, 4);
    EXPECT_EQ(sent_loads.back().intent, 2U);
    // Every load before the last has to carry a number below 2, which means it came from the older
    // call. With a single load the loop does not run.
    for (std::size_t i = 0; i + 1 < sent_loads.size(); ++i) EXPECT_LT(sent_loads[i].intent, 2U);
}

TEST_F(PlayerQueueCommands, PlayTracksPlaysOnTheActiveProfileWhateverProfileTheCallNames) {
    // "expectedProfileId" is none of the command's arguments: an extra key is
    // ignored, so naming another profile neither refuses the call nor changes it.
    add_tracks({1, 2});
    const auto a = h.call("player_play_tracks",
                          R"({"sourceType":"album","trackIds":[1,2],"startIndex":1,"expectedProfileId":424242})");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json, "null");
    EXPECT_EQ(rows(), "1@0,2@1");
    const auto sent_loads = loads();
    ASSERT_EQ(sent_loads.size(), 1U);
    EXPECT_EQ(sent_loads[0].track_id, 2);
}

TEST_F(PlayerQueueCommands, QueueEditsWorkOnTheActiveProfileWhateverProfileTheCallNames) {
    // As for play tracks, "expectedProfileId" is none of these commands'
    // arguments: naming another profile neither refuses the edit nor changes it.
    add_tracks({1, 2, 3, 7});
    struct Case {
        const char* command;
        const char* args;
        const char* rows;
    };
    // No entry is hand-queued at the start, so playing next and adding to the queue both put track
    // 7 right after the cursor and give the same rows.
    const Case cases[] = {
        {"player_reorder_queue", R"({"fromPosition":0,"toPosition":2,"expectedProfileId":424242})", "2@0,3@1,1@2"},
        {"player_play_next", R"({"trackIds":[7],"expectedProfileId":424242})", "1@0,7@1*,2@2,3@3"},
        {"player_add_to_queue", R"({"trackIds":[7],"expectedProfileId":424242})", "1@0,7@1*,2@2,3@3"},
    };
    for (const auto& c : cases) {
        // Each case starts again from 1, 2, 3 with the cursor on the first entry, since the edit
        // before it has changed the rows and may have moved the cursor.
        sql("DELETE FROM queue_item");
        queue({1, 2, 3});
        set_cursor(0);
        const auto a = h.call(c.command, c.args);
        EXPECT_TRUE(a.ok) << c.command << ": " << a.json;
        EXPECT_EQ(a.json, "null") << c.command;
        EXPECT_EQ(rows(), c.rows) << c.command;
    }
    // The three edits are counted together, and before the shuffle commands below, which announce
    // a queue change of their own.
    EXPECT_EQ(queue_changes(), 3U);
    // The shuffle mode too: both commands answer the mode they set.
    EXPECT_EQ(h.call("player_set_shuffle_mode", R"({"mode":"tracks","expectedProfileId":424242})").json, R"("tracks")");
    // The toggle starts from the "tracks" mode set just before, so it answers "off".
    EXPECT_EQ(h.call("player_toggle_shuffle", R"({"expectedProfileId":424242})").json, R"("off")");
}

TEST_F(PlayerQueueCommands, QueueCommandsNeedAnActiveProfile) {
    close_profile();
    // The arguments are well formed for each command, so the lack of a profile is what the refusal
    // is about.
    for (const auto& [name, args] : std::vector<std::pair<std::string, std::string>>{
             {"player_play_tracks", R"({"sourceType":"album","trackIds":[1],"startIndex":0})"},
             {"player_play_next", R"({"trackIds":[1]})"},
             {"player_add_to_queue", R"({"trackIds":[1]})"},
             {"player_reorder_queue", R"({"fromPosition":0,"toPosition":1})"},
             {"player_set_shuffle_mode", R"({"mode":"tracks"})"},
             {"player_toggle_shuffle", "{}"},
         }) {
        const auto a = h.call(name, args);
        ASSERT_FALSE(a.ok) << name;
        EXPECT_EQ(a.json, "\"no profile is currently active\"") << name;
    }
    EXPECT_EQ(queue_changes(), 0U);
    EXPECT_TRUE(sent().empty());
}

// ---- shuffle mode ----------------------------------------------------------------

TEST_F(PlayerQueueCommands, ShuffleModeIsStoredAndReordersTheUpcomingEntries) {
    add_tracks({1, 2, 3, 4, 5, 6, 7, 8});
    queue({1, 2, 3, 4, 5, 6, 7, 8});
    // Position 2 holds track 3, the entry that has to lead after the shuffle.
    set_cursor(2);
    sql("UPDATE profile_setting SET value = 'false' WHERE key = 'player.shuffle'");

    auto a = h.call("player_set_shuffle_mode", R"({"mode":"albums"})");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json, "\"albums\"");
    EXPECT_EQ(setting("player.shuffle"), "true|bool");
    // Only the part before the bar is compared, which leaves the stored type open. A missing row
    // turns into an empty text and fails the check.
    EXPECT_EQ(setting("player.shuffle_grouping").value_or("").rfind("albums|", 0), 0U);
    EXPECT_TRUE(has_preshuffle());
    // The engine keeps the mode as a number: 2 is albums here, and 0 is off further down.
    EXPECT_EQ(engine->state().shuffle_mode.load(), 2);  // albums
    // The current entry leads, with the cursor on it.
    EXPECT_EQ(one("SELECT track_id FROM queue_item WHERE position = " + cursor()), "3");
    EXPECT_EQ(queue_changes(), 1U);

    // Anything but the exact names turns shuffle off and puts the order back.
    for (const char* mode : {"Albums", "", "off"}) {
        // Only the first round finds a shuffled queue to put back. The other two start with
        // shuffle already off, leave the order as it is and still announce a change, which makes
        // the three events counted after the loop.
        a = h.call("player_set_shuffle_mode", std::string(R"({"mode":")") + mode + "\"}");
        ASSERT_TRUE(a.ok) << a.json;
        EXPECT_EQ(a.json, "\"off\"") << mode;
        EXPECT_EQ(setting("player.shuffle"), "false|bool") << mode;
        // Turning shuffle off keeps the grouping, so that a later toggle can return to it.
        EXPECT_EQ(setting("player.shuffle_grouping").value_or("").rfind("albums|", 0), 0U) << mode;
        EXPECT_FALSE(has_preshuffle()) << mode;
        EXPECT_EQ(engine->state().shuffle_mode.load(), 0) << mode;
        // The whole queue returns to its first order, including the two entries that stood before
        // the cursor when it was shuffled.
        EXPECT_EQ(rows(), "1@0,2@1,3@2,4@3,5@4,6@5,7@6,8@7") << mode;
    }
    EXPECT_EQ(queue_changes(), 3U);
}

TEST_F(PlayerQueueCommands, ShuffleCommandsTellTheInterfaceBothModesAndWhetherShuffleIsOn) {
    add_tracks({1, 2});
    queue({1, 2});
    // A repeat mode is planted so that the event can be seen to carry the stored one, although the
    // command changes only shuffle.
    sql("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) VALUES "
        "('player.repeat_mode', 'all', 'string', 0)");
    const struct {
        const char* mode;
        const char* payload;
    } cases[] = {
        {"albums", R"({"repeatMode":"all","shuffle":true,"shuffleMode":"albums"})"},
        {"off", R"({"repeatMode":"all","shuffle":false,"shuffleMode":"off"})"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(h.call("player_set_shuffle_mode", std::string(R"({"mode":")") + c.mode + R"("})").ok) << c.mode;
        // Comparing with a list of one text asks for exactly one event per command, and for
        // exactly this payload.
        EXPECT_EQ(payloads_of("player:options-changed"), std::vector<std::string>{c.payload}) << c.mode;
    }
}

TEST_F(PlayerQueueCommands, ToggleShuffleGoesOffAndBackToTheGroupingChosenLast) {
    add_tracks({1, 2, 3});
    queue({1, 2, 3});
    sql("UPDATE profile_setting SET value = 'false' WHERE key = 'player.shuffle'");
    // With the row gone, the first toggle has no grouping to go back to and has to fall back on
    // tracks.
    sql("DELETE FROM profile_setting WHERE key = 'player.shuffle_grouping'");
    // The first text, where given, is a mode chosen and turned off again before the toggle; the
    // second is what the toggle answers. The steps share one profile, so each builds on the one
    // before.
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"", "\"tracks\""},  // nothing chosen yet: by track
        {"", "\"off\""},
        {"albums", "\"albums\""},
        {"", "\"off\""},
        {"", "\"albums\""},  // back on in the grouping chosen last
    };
    for (const auto& [set_first, want] : steps) {
        // Choosing albums and then off leaves shuffle off with albums remembered, so the toggle
        // that follows has to turn it on by album.
        if (!set_first.empty()) {
            ASSERT_TRUE(h.call("player_set_shuffle_mode", R"({"mode":"albums"})").ok);
            ASSERT_TRUE(h.call("player_set_shuffle_mode", R"({"mode":"off"})").ok);
        }
        const auto a = h.call("player_toggle_shuffle");
        ASSERT_TRUE(a.ok) << a.json;
        EXPECT_EQ(a.json, want);
        // The stored flag has to be true exactly when the answer is not "off". The first five
        // characters are "true|" for a set flag and "false" for a cleared one.
        EXPECT_EQ(setting("player.shuffle").value_or("").substr(0, 5) == "true|", want != "\"off\"") << want;
    }
}

TEST_F(PlayerQueueCommands, ShuffleModeWithoutAFlagRowOrWithAFailedSave) {
    add_tracks({1, 2, 3});
    queue({1, 2, 3});
    // Without the flag row only the grouping is stored, so the mode reads back as off.
    sql("DELETE FROM profile_setting WHERE key = 'player.shuffle'");
    auto a = h.call("player_set_shuffle_mode", R"({"mode":"tracks"})");
    ASSERT_TRUE(a.ok) << a.json;
    // The command answers the mode it was asked for, although the flag row it would be read back
    // from does not exist.
    EXPECT_EQ(a.json, "\"tracks\"");
    EXPECT_EQ(setting("player.shuffle"), std::nullopt);
    EXPECT_EQ(setting("player.shuffle_grouping").value_or("").rfind("tracks|", 0), 0U);
    EXPECT_EQ(queue_changes(), 1U);

    // A refused save answers the database error and tells nobody.
    refuse_writes_of("player.shuffle_grouping");
    a = h.call("player_set_shuffle_mode", R"({"mode":"albums"})");
    ASSERT_FALSE(a.ok);
    EXPECT_EQ(a.json.rfind("\"database error: ", 0), 0U) << a.json;
    // The grouping stored by the first call is still there, so the refused save has left no part
    // of the new mode behind.
    EXPECT_EQ(setting("player.shuffle_grouping").value_or("").rfind("tracks|", 0), 0U);
    // The event of the first call was already taken by the earlier count, so 0 speaks for the
    // refused call alone.
    EXPECT_EQ(queue_changes(), 0U);
}

// Both rows of one change carry the one time of that change, however long the
// first write takes (a trigger here keeps the database busy for a while).
TEST_F(PlayerQueueCommands, ShuffleModeStoresBothRowsWithOneTime) {
    add_tracks({1, 2, 3});
    queue({1, 2, 3});
    // The grouping may be saved as a new row or over an old one, so both kinds of write get the
    // trigger. Building a text of 16 million characters takes long enough for the clock to move
    // on, so two separate readings of the time would be likely to differ.
    for (const char* event : {"INSERT", "UPDATE"})
        sql(std::string("CREATE TRIGGER slow_grouping_") + event + " AFTER " + event +
            " ON profile_setting WHEN NEW.key = 'player.shuffle_grouping' BEGIN "
            "SELECT length(hex(randomblob(8000000))); END");
    ASSERT_TRUE(h.call("player_set_shuffle_mode", R"({"mode":"albums"})").ok);
    const std::string grouping = one("SELECT updated_at FROM profile_setting WHERE key = 'player.shuffle_grouping'");
    // Two rows that both held 0 would also be equal, so a time that was never set is ruled out
    // first.
    EXPECT_NE(grouping, "0");
    EXPECT_EQ(one("SELECT updated_at FROM profile_setting WHERE key = 'player.shuffle'"), grouping);
}

// ---- reorder -----------------------------------------------------------------------

TEST_F(PlayerQueueCommands, ReorderKeepsPositionsDenseAndTheCursorOnItsEntry) {
    add_tracks({1, 2, 3, 4});
    // The cursor begins at 1 and has to follow track 2. Moving 0 to 2 pulls that track down to 0,
    // and moving 3 to 1 pushes it up to 2. Moving 1 to 3 takes the track itself along, and 2 to 3
    // happens behind it, so the cursor stays at 1. A start of -5 counts as 0 and gives the same
    // result as 0 to 2.
    struct Case {
        std::int64_t from, to;
        const char* rows;
        const char* cursor;
    };
    // Queue A B C D (tracks 1..4), cursor on B.
    const Case cases[] = {
        {0, 2, "2@0,3@1,1@2,4@3", "0"},   {3, 1, "1@0,4@1,2@2,3@3", "2"},
        {2, 0, "3@0,1@1,2@2,4@3", "2"},   {1, 3, "1@0,3@1,4@2,2@3", "3"},
        {-5, 2, "2@0,3@1,1@2,4@3", "0"},  {2, 3, "1@0,2@1,4@2,3@3", "1"},
    };
    for (const auto& c : cases) {
        sql("DELETE FROM queue_item");
        queue({1, 2, 3, 4});
        set_cursor(1);
        // Planted in each round to show that a real move drops the saved order: once the listener
        // has arranged the queue, there is no earlier order to return to.
        save_preshuffle();
        const auto a = h.call("player_reorder_queue", "{\"fromPosition\":" + std::to_string(c.from) +
                                                          ",\"toPosition\":" + std::to_string(c.to) + "}");
        ASSERT_TRUE(a.ok) << a.json;
        EXPECT_EQ(a.json, "null");
        EXPECT_EQ(rows(), c.rows) << c.from << "->" << c.to;
        EXPECT_EQ(cursor(), c.cursor) << c.from << "->" << c.to;
        EXPECT_FALSE(has_preshuffle()) << c.from << "->" << c.to;
        EXPECT_EQ(queue_changes(), 1U) << c.from << "->" << c.to;
    }
}

// The moved row waits at the parking offset plus its old place while the block
// between moves, so no statement ever puts two rows on one position.
TEST_F(PlayerQueueCommands, ReorderParksTheMovedRowAboveTheQueue) {
    add_tracks({1, 2, 3, 4});
    queue({1, 2, 3, 4});
    sql("CREATE TABLE moved_places (position INTEGER)");
    // The trigger notes each position written to track 2, which makes the step in between visible
    // after the command has finished.
    sql("CREATE TRIGGER record_moved AFTER UPDATE OF position ON queue_item WHEN NEW.track_id = 2 "
        "BEGIN INSERT INTO moved_places VALUES (NEW.position); END");
    ASSERT_TRUE(h.call("player_reorder_queue", R"({"fromPosition":1,"toPosition":3})").ok);
    // Track 2 stood at 1, so it waits at 10,000,000 + 1 while tracks 3 and 4 move from 2 and 3
    // down to 1 and 2. Only then is position 3 free for it.
    EXPECT_EQ(one("SELECT group_concat(position, ',') FROM moved_places"), "10000001,3");
    EXPECT_EQ(rows(), "1@0,3@1,4@2,2@3");
}

TEST_F(PlayerQueueCommands, ReorderWithNothingToMoveStillTellsTheInterfaceAndKeepsThePreshuffleOrder) {
    save_preshuffle();
    auto a = h.call("player_reorder_queue", R"({"fromPosition":0,"toPosition":3})");  // empty queue
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(queue_changes(), 1U);
    add_tracks({1, 2});
    queue({1, 2});
    // With two entries, 7 and 99 both become 1, so the entry would move onto its own place.
    a = h.call("player_reorder_queue", R"({"fromPosition":7,"toPosition":99})");  // both clamp to the last
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(rows(), "1@0,2@1");
    // No row moved, so the saved order still fits the queue and is kept, unlike after a real move.
    EXPECT_TRUE(has_preshuffle());
    EXPECT_EQ(queue_changes(), 1U);
    // A position has to be a whole number: 2.5 is refused with no row changed and no event sent.
    a = h.call("player_reorder_queue", R"({"fromPosition":0,"toPosition":2.5})");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(rows(), "1@0,2@1");
    EXPECT_EQ(queue_changes(), 0U);
}

// ---- play next and add to queue ------------------------------------------------------

TEST_F(PlayerQueueCommands, PlayNextAndAddToQueuePlaceTracksAfterTheCurrentAndTheHandQueuedEntries) {
    add_tracks({1, 2, 3, 4, 5, 6, 7, 8});
    // The expected rows show the difference between the commands. Playing next puts 7 and 8
    // straight after the cursor, ahead of the waiting 3 and 4. Adding puts them behind that
    // hand-queued run and before 5. Where everything after the cursor is hand-queued, they go to
    // the end.
    struct Case {
        const char* command;
        std::vector<std::int64_t> by_hand;
        const char* rows;
    };
    // Queue 1..6, cursor on 2, the new tracks 7 and 8.
    const Case cases[] = {
        {"player_play_next", {3, 4}, "1@0,2@1,7@2*,8@3*,3@4*,4@5*,5@6,6@7"},
        {"player_add_to_queue", {3, 4}, "1@0,2@1,3@2*,4@3*,7@4*,8@5*,5@6,6@7"},
        {"player_add_to_queue", {3, 4, 5, 6}, "1@0,2@1,3@2*,4@3*,5@4*,6@5*,7@6*,8@7*"},
    };
    for (const auto& c : cases) {
        sql("DELETE FROM queue_item");
        queue({1, 2, 3, 4, 5, 6}, c.by_hand);
        set_cursor(1);
        save_preshuffle();
        const auto a = h.call(c.command, R"({"trackIds":[7,8]})");
        ASSERT_TRUE(a.ok) << a.json;
        EXPECT_EQ(a.json, "null");
        EXPECT_EQ(rows(), c.rows) << c.command;
        // The new entries go in behind the current one, so its position and the cursor stay as
        // they were.
        EXPECT_EQ(cursor(), "1") << c.command;
        EXPECT_FALSE(has_preshuffle()) << c.command;
        // Equal values are joined only once, so a single "manual:-" means that both new rows have
        // this source and no source id.
        EXPECT_EQ(one("SELECT group_concat(DISTINCT source_type || ':' || IFNULL(source_id, '-')) FROM queue_item "
                      "WHERE track_id IN (7, 8)"),
                  "manual:-")
            << c.command;
        EXPECT_EQ(queue_changes(), 1U) << c.command;
    }
    EXPECT_TRUE(sent().empty());  // neither starts anything
}

TEST_F(PlayerQueueCommands, RepeatedCallsLineUpAsTheListenerExpects) {
    add_tracks({1, 2, 3, 7, 8});
    queue({1, 2, 3});
    set_cursor(0);
    ASSERT_TRUE(h.call("player_play_next", R"({"trackIds":[7]})").ok);
    // Track 8 goes in front of the 7 from the call before, so of two such calls the later one is
    // heard first.
    ASSERT_TRUE(h.call("player_play_next", R"({"trackIds":[8]})").ok);
    EXPECT_EQ(rows(), "1@0,8@1*,7@2*,2@3,3@4");  // each goes right after the current

    sql("DELETE FROM queue_item");
    queue({1, 2, 3});
    ASSERT_TRUE(h.call("player_add_to_queue", R"({"trackIds":[7]})").ok);
    // A track may be given twice and is then queued twice; duplicates are not folded together.
    ASSERT_TRUE(h.call("player_add_to_queue", R"({"trackIds":[8, 8]})").ok);
    EXPECT_EQ(rows(), "1@0,7@1*,8@2*,8@3*,2@4,3@5");  // behind the earlier hand-queued one
}

TEST_F(PlayerQueueCommands, EnqueueIntoAnEmptyQueueStartsItWithoutPlaying) {
    add_tracks({7, 8});
    for (const char* command : {"player_play_next", "player_add_to_queue"}) {
        sql("DELETE FROM queue_item");
        // A cursor left over from an earlier queue. No entry stands at 5, so the first insert has
        // to bring it back to 0.
        set_cursor(5);
        save_preshuffle();
        sql("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) VALUES "
            "('queue.album_ordered', 'true', 'bool', 0)");
        // The setting and the engine's copy both start as true, so the checks below show that each
        // of them is cleared. A queue begun by hand does not count as being in album order.
        engine->state().album_ordered.store(true);
        const auto a = h.call(command, R"({"trackIds":[7,8]})");
        ASSERT_TRUE(a.ok) << a.json;
        EXPECT_EQ(rows(), "7@0*,8@1*") << command;
        EXPECT_EQ(cursor(), "0") << command;
        EXPECT_EQ(setting("queue.album_ordered"), "false|bool") << command;
        EXPECT_FALSE(engine->state().album_ordered.load()) << command;
        EXPECT_FALSE(has_preshuffle()) << command;
    }
    EXPECT_TRUE(sent().empty());
}

TEST_F(PlayerQueueCommands, EnqueueCursorEdgesAndRefusals) {
    add_tracks({1, 2, 3, 7});
    // A cursor past the end is clamped and written back; the insert lands at the end.
    queue({1, 2, 3});
    // The last of three entries is at 2, so a cursor of 9 becomes 2 and the new entry goes to 3.
    set_cursor(9);
    ASSERT_TRUE(h.call("player_play_next", R"({"trackIds":[7]})").ok);
    EXPECT_EQ(rows(), "1@0,2@1,3@2,7@3*");
    EXPECT_EQ(cursor(), "2");

    // An unreadable cursor counts as 0.
    sql("DELETE FROM queue_item");
    queue({1, 2, 3});
    sql("UPDATE profile_setting SET value = 'abc' WHERE key = 'queue.current_index'");
    ASSERT_TRUE(h.call("player_play_next", R"({"trackIds":[7]})").ok);
    EXPECT_EQ(rows(), "1@0,7@1*,2@2,3@3");
    // Clears the events of the two inserts above, so the count after the refusals starts from
    // nothing.
    h.take_events();

    // An unknown track among known ones: refused, and nothing changes, not even the clamp.
    sql("DELETE FROM queue_item");
    queue({1, 2, 3});
    set_cursor(9);
    save_preshuffle();
    // Track 7 exists and 999 does not, so the list fails after a valid entry, and that entry must
    // not stay behind.
    for (const char* command : {"player_play_next", "player_add_to_queue"}) {
        const auto a = h.call(command, R"({"trackIds":[7,999]})");
        ASSERT_FALSE(a.ok) << command;
        EXPECT_EQ(a.json.rfind("\"database error: ", 0), 0U) << a.json;
        EXPECT_EQ(rows(), "1@0,2@1,3@2") << command;
        // The cursor is still 9 and not 2: the correction is undone together with the inserts.
        EXPECT_EQ(cursor(), "9") << command;
        EXPECT_TRUE(has_preshuffle()) << command;
    }
    EXPECT_EQ(queue_changes(), 0U);

    // An empty list writes nothing but still tells the interface.
    const auto a = h.call("player_add_to_queue", R"({"trackIds":[]})");
    // The call succeeds with nothing to add, so the saved order planted before the refusals is
    // kept too.
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(rows(), "1@0,2@1,3@2");
    EXPECT_TRUE(has_preshuffle());
    EXPECT_EQ(queue_changes(), 1U);
}

}  // namespace
}  // namespace larkspin::commands
