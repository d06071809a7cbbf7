// The queue store on a real profile database: cursor arithmetic under the repeat
// modes, skipping of unreadable entries, clamping and the setting reads.
#include "app/queue/store.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <mutex>

#include "../audio/analytics/profile_fixture.hpp"
#include "app/audio/next_track/arm_next.hpp"
#include "app/player/track_gain.hpp"

namespace larkspin {
namespace {

using queue::StepDirection;
using queue::RepeatMode;

// Each test runs against a profile that already holds tracks 1 to 4 but whose queue the test fills
// itself. Cases then bend single rows with raw SQL and call the store functions through the pool.
class QueueStore : public test::AnalyticsProfile {
protected:
    void SetUp() override {
        AnalyticsProfile::SetUp();
        for (std::int64_t id : {1, 2, 3, 4}) add_track({.id = id});
    }
    // Queues tracks 1 to n in order, so position p holds track p + 1; that is how expected values
    // such as "1:2" are to be read. SetUp adds four tracks, so n stays at 4 or below.
    void fill(int n) {
        std::vector<std::tuple<std::int64_t, std::string, std::optional<std::int64_t>>> rows;
        for (int i = 1; i <= n; ++i) rows.emplace_back(i, "manual", std::nullopt);
        // This calls the inherited member named queue. The qualified queue:: names elsewhere still
        // reach the namespace, because a lookup before :: ignores functions.
        queue(rows);
    }
    // "position:track id" of the step, or "none".
    std::string step(StepDirection d, RepeatMode r) {
        // The result has two layers: the outer one says whether the query worked, the inner one
        // whether there is an entry to step to.
        auto s = queue::step_index(*pool, d, r);
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed step is
        // recorded here and then still reported as "none". The error text is built only when the
        // check fails.
        EXPECT_TRUE(s) << s.error().to_string();
        if (!s || !*s) return "none";
        return std::to_string((*s)->first) + ":" + std::to_string((*s)->second.id);
    }
};

TEST_F(QueueStore, StepUnderRepeatModes) {
    fill(3);
    struct Case {
        const char* cursor;
        StepDirection direction;
        RepeatMode repeat;
        const char* expected;
    };
    // With three entries the valid positions are 0 to 2. Next from 2 ends under Off and wraps to 0
    // under All; Previous from 0 stays put under Off and wraps to 2 under All; One gives back the
    // entry at the cursor. Clamping comes before the step, so cursor 7 with Previous goes 7, 2, 1.
    const Case cases[] = {
        {"0", StepDirection::Next, RepeatMode::Off, "1:2"},
        {"2", StepDirection::Next, RepeatMode::Off, "none"},
        {"2", StepDirection::Next, RepeatMode::All, "0:1"},
        {"0", StepDirection::Previous, RepeatMode::All, "2:3"},
        {"0", StepDirection::Previous, RepeatMode::Off, "0:1"},
        {"1", StepDirection::Next, RepeatMode::One, "1:2"},
        {"7", StepDirection::Previous, RepeatMode::Off, "1:2"},   // clamped to 2 first
        {"-4", StepDirection::Next, RepeatMode::Off, "1:2"},   // clamped to 0 first
        {"abc", StepDirection::Next, RepeatMode::Off, "1:2"},  // unparsable counts as 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cursor) + " -> " + c.expected);
        // The cursor is written as raw text because some cases are not numbers. An UPDATE changes
        // nothing when the row is missing, so this relies on the profile already having a cursor
        // row.
        sql(std::string("UPDATE profile_setting SET value = '") + c.cursor + "' WHERE key = 'queue.current_index'");
        EXPECT_EQ(step(c.direction, c.repeat), c.expected);
    }
}

TEST_F(QueueStore, EmptyQueueHasNoEntries) {
    EXPECT_EQ(step(StepDirection::Next, RepeatMode::All), "none");
    // Index 0 is also the answer for an empty queue, so it does not prove that an entry exists;
    // current_track tells the two apart.
    EXPECT_EQ(queue::current_index(*pool), 0);
    auto current = queue::current_track(*pool);
    // The outer result must hold before it is dereferenced: an empty queue is a successful read
    // with no track in it, not an error.
    ASSERT_TRUE(current);
    EXPECT_FALSE(*current);
    // An empty queue ends the step before the cursor is read, so a cursor that
    // cannot be read does not turn "nothing to step to" into a failure.
    sql("ALTER TABLE profile_setting RENAME TO profile_setting_gone");
    // The word "none" alone would not tell a failure from an empty queue; the check inside step()
    // is what would report a failed read here.
    EXPECT_EQ(step(StepDirection::Next, RepeatMode::All), "none");
}

TEST_F(QueueStore, CurrentTrackClampsTheCursor) {
    fill(3);
    set_cursor(7);
    // Cursor 7 with three entries clamps to position 2, which holds track 3.
    EXPECT_EQ(queue::current_index(*pool), 2);
    EXPECT_EQ((*queue::current_track(*pool))->id, 3);
    sql("UPDATE profile_setting SET value = 'abc' WHERE key = 'queue.current_index'");
    // The readers differ on text that is not a number: current_track gives no track, while
    // current_index gives 0 and a step counts from 0.
    EXPECT_FALSE(*queue::current_track(*pool));
    EXPECT_EQ(queue::current_index(*pool), 0);
}

TEST_F(QueueStore, UnreadableEntriesAreSkipped) {
    fill(4);
    // Tracks 2 and 3 sit at positions 1 and 2, so a step from 0 has to pass over both and land on
    // position 3, track 4. Appending the id keeps the paths distinct.
    sql("UPDATE track SET file_path = 'lsnet://9/a' || id WHERE id IN (2, 3)");
    set_cursor(0);
    EXPECT_EQ(step(StepDirection::Next, RepeatMode::Off), "3:4");
    // The look-ahead of the next-track planner passes over them the same way.
    const auto ahead = queue::peek_next(*pool, RepeatMode::Off);
    ASSERT_TRUE(ahead && *ahead);
    EXPECT_EQ((*ahead)->first, 3);
    // Peeking leaves the stored cursor where it was, although the entry found is three positions
    // ahead.
    EXPECT_EQ(cursor(), "0");
    // Now none of the four entries can be read. Under All the walk wraps round, so without a bound
    // on the entries visited it would never end.
    sql("UPDATE track SET file_path = 'lsnet://9/b' || id");
    EXPECT_EQ(step(StepDirection::Next, RepeatMode::All), "none");  // stops after count entries
    set_cursor(1);
    // One looks at the entry under the cursor; when that cannot be read the step ends rather than
    // moving on to a neighbour.
    EXPECT_EQ(step(StepDirection::Next, RepeatMode::One), "none");
}

TEST_F(QueueStore, CursorWriteAndRepeatRead) {
    fill(2);
    ASSERT_TRUE(queue::set_current_index(*pool, 1));
    EXPECT_EQ(cursor(), "1");
    // The mode words are matched with their case: "ALL" is not "all" and falls back to Off, as
    // does the missing row further down.
    const std::pair<const char*, RepeatMode> modes[] = {
        {"all", RepeatMode::All}, {"one", RepeatMode::One}, {"off", RepeatMode::Off}, {"ALL", RepeatMode::Off}};
    for (const auto& [text, mode] : modes) {
        set_repeat(text);
        EXPECT_EQ(queue::load_repeat_mode(*pool), mode) << text;
    }
    sql("DELETE FROM profile_setting WHERE key = 'player.repeat_mode'");
    EXPECT_EQ(queue::load_repeat_mode(*pool), RepeatMode::Off);
}

TEST_F(QueueStore, IntegerSettingText) {
    // The whole text must be an optional sign followed by digits, so a leading space or a fraction
    // yields no value instead of a partial number. Both ends of the 64-bit range parse, and one
    // past the maximum yields nothing rather than wrapping. The minimum is worth its own case
    // because its magnitude does not fit a positive 64-bit number.
    const std::pair<std::optional<std::string>, std::optional<std::int64_t>> cases[] = {
        {"42", 42},
        {"+7", 7},
        {"-3", -3},
        {"", std::nullopt},
        {"-", std::nullopt},
        {" 1", std::nullopt},
        {"1.5", std::nullopt},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(queue::parse_int_setting(text), expected) << text.value_or("none");
}

TEST_F(QueueStore, TrackGainPrefersTagsAndFlagsUntrustedPeaks) {
    // Track 1 gets gain tags but no peak tag, so its result has to combine both sources: gain -6.5
    // from the tag, not -3 from the analysis, and peak 0.9 from the analysis.
    sql("UPDATE track SET rg_track_gain_db = -6.5, rg_album_gain_db = -7 WHERE id = 1");
    // The two rows differ in analysis_version: the peak from version 3 is flagged as untrusted,
    // the one from version 4 is not.
    sql("INSERT INTO track_analysis (track_id, analyzed_at, replay_gain_db, peak, analysis_version) "
        "VALUES (1, 0, -3, 0.9, 3), (2, 0, -2, 0.8, 4)");
    const auto one_gain = player::load_track_gain(*pool, 1);
    EXPECT_EQ(one_gain.track_gain_db, -6.5);
    EXPECT_EQ(one_gain.track_peak, 0.9);  // the analysis fills the missing tag
    EXPECT_EQ(one_gain.album_gain_db, -7.0);
    EXPECT_TRUE(one_gain.peak_untrusted);  // no tag peak, analysis of another version
    const auto two = player::load_track_gain(*pool, 2);
    EXPECT_FALSE(two.peak_untrusted);
    EXPECT_EQ(two.track_gain_db, -2.0);
    EXPECT_TRUE(player::load_track_gain(*pool, 3).peak_untrusted);  // no analysis at all
    EXPECT_EQ(player::load_track_gain(*pool, 99), audio::TrackGain{});
    // An unreadable row gives the empty gain data, as a missing track does.
    sql("DROP TABLE track_analysis");
    EXPECT_EQ(player::load_track_gain(*pool, 1), audio::TrackGain{});
}

// A gain stored as text, or a generation stored as a fraction, is a row that does
// not read: the track plays as one without gain data, not with a figure made up.
TEST_F(QueueStore, TrackGainOfARowThatDoesNotReadIsEmpty) {
    // SQLite keeps text that does not convert to a number as text, even in a numeric column, so
    // such a row can really occur.
    sql("UPDATE track SET rg_track_gain_db = 'loud' WHERE id = 1");
    EXPECT_EQ(player::load_track_gain(*pool, 1), audio::TrackGain{});
    // The gain -2 and the peak 0.8 are readable by themselves, yet the fractional version makes
    // the whole row count as unreadable; nothing is kept from it.
    sql("INSERT INTO track_analysis (track_id, analyzed_at, replay_gain_db, peak, analysis_version) "
        "VALUES (2, 0, -2, 0.8, 4.5)");
    EXPECT_EQ(player::load_track_gain(*pool, 2), audio::TrackGain{});
}

TEST_F(QueueStore, StepEdgesAndAMissingCursorRow) {
    fill(1);
    // With one entry, stepping either way under All wraps back to position 0.
    for (auto d : {StepDirection::Next, StepDirection::Previous})
        EXPECT_EQ(step(d, RepeatMode::All), "0:1");  // a one-entry queue under All
    sql("DELETE FROM queue_item");
    fill(3);
    // A missing cursor row behaves like one that is not a number: there is no current track, but a
    // step still starts from 0.
    sql("DELETE FROM profile_setting WHERE key = 'queue.current_index'");
    EXPECT_FALSE(*queue::current_track(*pool));
    EXPECT_EQ(step(StepDirection::Next, RepeatMode::Off), "1:2");  // counts as 0
    // next_index has to agree with the Next step above: the same starting point and the same
    // entry.
    auto next = queue::next_index(*pool, RepeatMode::Off);
    ASSERT_TRUE(next && *next);
    EXPECT_EQ((*next)->first, 1);
    // Success here means that the statement ran, not that a cursor was stored. The write updates
    // an existing row and does not create one.
    ASSERT_TRUE(queue::set_current_index(*pool, 2));  // no row: nothing is written
    EXPECT_EQ(count("profile_setting WHERE key = 'queue.current_index'"), "0");
}

TEST_F(QueueStore, EntryLoadsAndArtistOrder) {
    fill(3);
    sql("INSERT INTO artist (id, name, canonical_name) VALUES (7, 'B', 'b'), (3, 'A', 'a')");
    // The positions run against the ids, the names and the insertion order: artist 7 "B" is first
    // and artist 3 "A" second. Only sorting by position gives "B, A" and "7,3".
    sql("INSERT INTO track_artist (track_id, artist_id, role, position) VALUES (2, 3, 'main', 1), (2, 7, 'main', 0)");
    sql("INSERT INTO artwork (id, hash, format, source, created_at) VALUES (5, 'h5', 'png', 'embedded', 0)");
    sql("UPDATE track SET artwork_id = 5 WHERE id = 2");
    // Position 9 is clamped to the last one, 2, which holds track 3.
    auto entry = queue::entry_at_clamped(*pool, 9);
    ASSERT_TRUE(entry && *entry);
    EXPECT_EQ((*entry)->first, 2);
    EXPECT_EQ((*entry)->second.id, 3);
    auto by_id = queue::available_track_by_id(*pool, 2);
    ASSERT_TRUE(by_id && *by_id);
    EXPECT_EQ((*by_id)->artist_name, "B, A");
    EXPECT_EQ((*by_id)->artist_ids, "7,3");
    EXPECT_EQ((*by_id)->artwork_hash, "h5");
    // Whole rows are compared, so a column filled by only one of the two queries would show up
    // here.
    EXPECT_EQ(**by_id, **queue::track_at_position(*pool, 1));  // the same columns either way
    // Availability limits the look-up by id, not the load by position. A caller that needs an
    // available track cannot rely on the queue load for that.
    sql("UPDATE track SET is_available = 0 WHERE id = 2");
    EXPECT_FALSE(*queue::available_track_by_id(*pool, 2));
    EXPECT_TRUE(*queue::track_at_position(*pool, 1));  // the queue still loads it
    EXPECT_FALSE(*queue::available_track_by_id(*pool, 99));
    sql("DELETE FROM queue_item");
    // Clamping needs at least one entry; on an empty queue the result is empty, even for position
    // 0.
    EXPECT_FALSE(*queue::entry_at_clamped(*pool, 0));
}

// The text of every statement the traced connections start.
struct StoreStatements {
    // Static, because SQLite takes a plain C function pointer; the object comes back through the
    // context argument. For statement events the last argument is the SQL text with its parameters
    // unexpanded, so the "?" marks stay searchable.
    static int record(unsigned, void* self, void*, void* sql) {
        auto* trace = static_cast<StoreStatements*>(self);
        // Connections of one pool may run on different threads and share this object, so the list
        // is touched under the lock.
        std::lock_guard lock(trace->mutex);
        // The text is copied because SQLite owns the pointer and the list is read after the
        // connections are closed.
        trace->texts.emplace_back(static_cast<const char*>(sql));
        return 0;
    }
    // The one statement that holds `marker`.
    std::string with(std::string_view marker) {
        std::lock_guard lock(mutex);
        std::string found;
        // The last match wins, and the result is empty when nothing matches. A marker should
        // therefore fit one kind of statement only.
        for (const auto& text : texts)
            if (text.find(marker) != std::string::npos) found = text;
        return found;
    }
    std::mutex mutex;
    std::vector<std::string> texts;
};

// The entry query and the listing read through the primary artist's join as
// well; the look-up by id has none.
TEST_F(QueueStore, EntryQueriesJoinThePrimaryArtistTheLookUpByIdDoesNot) {
    fill(2);
    // Declared before the pool so that it is destroyed after it: the traced connections hold a raw
    // pointer to this object.
    StoreStatements trace;
    db::PoolOptions options = pool->options();
    // The capture copies the existing hook before the assignment replaces it, so the new hook can
    // still call it. Without that call the traced connections would miss the set-up the fixture's
    // pool gives its own.
    options.after_connect = [&trace, connect = options.after_connect](db::SqliteConnection& conn) {
        if (connect) {
            if (auto done = connect(conn); !done) return done;
        }
        sqlite3_trace_v2(conn.raw(), SQLITE_TRACE_STMT, &StoreStatements::record, &trace);
        // The type is spelled out because a lambda without a declared return type needs its return
        // statements to deduce the same type.
        return tl::expected<void, DatabaseError>{};
    };
    auto traced = db::Pool::open(std::move(options));
    ASSERT_TRUE(traced);
    ASSERT_TRUE(queue::track_at_position(**traced, 1));
    ASSERT_TRUE(queue::all_entries(**traced));
    ASSERT_TRUE(queue::available_track_by_id(**traced, 1));
    (*traced)->close();

    // This is compared as exact text, so a changed alias or spacing in the query fails the test
    // even if the join means the same.
    constexpr std::string_view kArtistJoin = "LEFT JOIN artist ar ON ar.id = t.primary_artist";
    EXPECT_NE(trace.with("WHERE q.position = ?").find(kArtistJoin), std::string::npos);
    EXPECT_NE(trace.with("ORDER BY q.position").find(kArtistJoin), std::string::npos);
    const std::string by_id = trace.with("WHERE t.id = ? AND t.is_available = 1");
    // An empty string does not contain the join either, so without this check the next one would
    // pass when the statement was never recorded.
    ASSERT_FALSE(by_id.empty());
    EXPECT_EQ(by_id.find(kArtistJoin), std::string::npos);
}

TEST_F(QueueStore, ShuffleAndRepeatSettings) {
    struct Case {
        std::optional<std::string> shuffle;
        std::optional<std::string> grouping;
        queue::ShuffleMode mode;
    };
    // Shuffle is on only for the exact text "true"; "1" and "True" leave it off whatever the
    // grouping says. Once on, the exact text "albums" selects Albums, and a missing or differently
    // written grouping gives Tracks.
    const Case cases[] = {
        {"true", std::nullopt, queue::ShuffleMode::Tracks}, {"true", "albums", queue::ShuffleMode::Albums},
        {"true", "Albums", queue::ShuffleMode::Tracks},     {"1", "albums", queue::ShuffleMode::Off},
        {"True", "albums", queue::ShuffleMode::Off},        {std::nullopt, "albums", queue::ShuffleMode::Off},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shuffle.value_or("missing") + "/" + c.grouping.value_or("missing"));
        // Both rows go first, so that a case without a value meets a missing row and not the one
        // left by the case before.
        sql("DELETE FROM profile_setting WHERE key IN ('player.shuffle', 'player.shuffle_grouping')");
        if (c.shuffle)
            sql("INSERT INTO profile_setting VALUES ('player.shuffle', '" + *c.shuffle + "', 'bool', 0)");
        if (c.grouping)
            sql("INSERT INTO profile_setting VALUES ('player.shuffle_grouping', '" + *c.grouping + "', 'string', 0)");
        EXPECT_EQ(queue::load_shuffle(*pool), c.mode);
    }
    // The last case left no shuffle row, so a plain INSERT is enough. Its grouping row, "albums",
    // is still there.
    sql("INSERT INTO profile_setting VALUES ('player.shuffle', 'false', 'bool', 0)");
    ASSERT_TRUE(queue::save_shuffle_mode(*pool, queue::ShuffleMode::Albums));
    EXPECT_EQ(queue::load_shuffle(*pool), queue::ShuffleMode::Albums);
    // Off changes the switch but not the grouping, so turning shuffle on again can return to
    // Albums.
    ASSERT_TRUE(queue::save_shuffle_mode(*pool, queue::ShuffleMode::Off));  // keeps the grouping
    EXPECT_EQ(one("SELECT value FROM profile_setting WHERE key = 'player.shuffle'"), "false");
    EXPECT_EQ(queue::load_shuffle_grouping(*pool), queue::ShuffleMode::Albums);

    ASSERT_TRUE(queue::save_repeat_mode(*pool, RepeatMode::One));
    EXPECT_EQ(one("SELECT value FROM profile_setting WHERE key = 'player.repeat_mode'"), "one");
    EXPECT_EQ(queue::load_repeat_mode(*pool), RepeatMode::One);

    auto conn = pool->acquire();
    ASSERT_TRUE(conn);
    // The number passed in ends up in updated_at, and the flag is stored as the text "true" with
    // the type "bool".
    ASSERT_TRUE(queue::save_album_ordered(**conn, 123, true));
    ASSERT_TRUE(queue::write_string_setting(**conn, queue::kPreshuffleKey, "{\"rows\":[3,1]}"));
    // A second write under the same key replaces the first value; the check below sees only the
    // shorter list.
    ASSERT_TRUE(queue::write_string_setting(**conn, queue::kPreshuffleKey, "{\"rows\":[1]}"));
    EXPECT_EQ(one("SELECT value || ' ' || value_type || ' ' || updated_at FROM profile_setting "
                  "WHERE key = 'queue.album_ordered'"),
              "true bool 123");
    EXPECT_EQ(one("SELECT value || ' ' || value_type FROM profile_setting WHERE key = 'queue.preshuffle'"),
              "{\"rows\":[1]} string");
}

// The status summary's one statement, read by column name: a setting stored as
// anything but text fails it, and the separate loaders answer instead.
TEST_F(QueueStore, SummaryReadsItsRowByColumnName) {
    fill(3);
    // A failed read becomes "none", which no successful read can produce, since those have the
    // form repeat/shuffle/length.
    const auto summary_text = [this]() -> std::string {
        const auto read = queue::read_queue_summary(*pool);
        if (!read) return "none";
        return std::to_string(static_cast<int>(read->repeat)) + "/" + std::to_string(static_cast<int>(read->shuffle)) +
               "/" + std::to_string(read->length);
    };
    // Builds the expected text from the enum values, so the test does not depend on how they are
    // numbered.
    const auto mode_text = [](RepeatMode repeat, queue::ShuffleMode shuffle, int length) {
        return std::to_string(static_cast<int>(repeat)) + "/" + std::to_string(static_cast<int>(shuffle)) + "/" +
               std::to_string(length);
    };
    // With the three rows gone the summary still succeeds: missing settings read as Off, and the
    // length is counted all the same.
    sql("DELETE FROM profile_setting WHERE key IN ('player.repeat_mode', 'player.shuffle', 'player.shuffle_grouping')");
    EXPECT_EQ(summary_text(), mode_text(RepeatMode::Off, queue::ShuffleMode::Off, 3));
    sql("INSERT INTO profile_setting VALUES ('player.repeat_mode', 'all', 'string', 0)");
    sql("INSERT INTO profile_setting VALUES ('player.shuffle', 'true', 'bool', 0)");
    sql("INSERT INTO profile_setting VALUES ('player.shuffle_grouping', 'albums', 'string', 0)");
    EXPECT_EQ(summary_text(), mode_text(RepeatMode::All, queue::ShuffleMode::Albums, 3));

    // The same words stored as bytes, not text.
    for (const char* key : {"player.repeat_mode", "player.shuffle", "player.shuffle_grouping"}) {
        SCOPED_TRACE(key);
        // The cast keeps the bytes and changes only the storage type, so what makes the read fail
        // is the type and not the word.
        sql(std::string("UPDATE profile_setting SET value = CAST(value AS BLOB) WHERE key = '") + key + "'");
        EXPECT_EQ(summary_text(), "none");
        // Turned back to text before the next key, so that one setting at a time is at fault.
        sql(std::string("UPDATE profile_setting SET value = CAST(value AS TEXT) WHERE key = '") + key + "'");
    }
    EXPECT_EQ(summary_text(), mode_text(RepeatMode::All, queue::ShuffleMode::Albums, 3));
    sql("UPDATE profile_setting SET value = CAST(value AS BLOB) WHERE key = 'player.repeat_mode'");
    // load_queue_summary still delivers the length in the state where read_queue_summary fails.
    EXPECT_EQ(queue::load_queue_summary(*pool).length, 3);
}

TEST_F(QueueStore, ResumePoint) {
    add_track({.id = 42, .duration_ms = 180'000});
    add_track({.id = 43, .duration_ms = 0});
    fill(2);
    // Cursor 1 makes track 2 the fallback, distinct from the resume tracks 42 and 43.
    set_cursor(1);
    struct Case {
        std::string last_track;
        std::string position;
        std::int64_t track;
        std::uint64_t at;
    };
    // For the 180000 ms track, 178500 leaves 1500 ms and restarts at 0, while 177999 leaves 2001
    // ms and is kept. A negative or unparsable position gives 0. When the fallback entry is used,
    // the stored 5000 is dropped, since it belonged to another track.
    const Case cases[] = {
        {"42", "178500", 42, 0},       // fewer than two seconds would remain
        {"42", "177999", 42, 177999},
        {"43", "5000", 43, 5000},      // no duration: the position stands
        {"42", "-3", 42, 0},
        {"42", "x", 42, 0},
        {"0", "5000", 2, 0},           // no last track: the current entry from the start
        {"99", "5000", 2, 0},          // a track that is gone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last_track + "@" + c.position);
        sql("UPDATE profile_setting SET value = '" + c.last_track + "' WHERE key = 'player.last_track_id'");
        sql("UPDATE profile_setting SET value = '" + c.position + "' WHERE key = 'player.last_position_ms'");
        auto point = queue::load_resume_point(*pool);
        ASSERT_TRUE(point && *point);
        EXPECT_EQ((*point)->track.id, c.track);
        EXPECT_EQ((*point)->position_ms, c.at);
    }
    // With neither a last track nor a queue entry to fall back on, the load succeeds and holds no
    // point.
    sql("UPDATE profile_setting SET value = '0' WHERE key = 'player.last_track_id'");
    sql("DELETE FROM queue_item");
    EXPECT_FALSE(*queue::load_resume_point(*pool));

    ASSERT_TRUE(queue::save_resume_point(*pool, 43, 1234));
    EXPECT_EQ(one("SELECT value FROM profile_setting WHERE key = 'player.last_track_id'"), "43");
    EXPECT_EQ(one("SELECT value FROM profile_setting WHERE key = 'player.last_position_ms'"), "1234");
}

TEST_F(QueueStore, ResumeTargetPrefersATrackThatPlayedToItsEnd) {
    add_track({.id = 42, .duration_ms = 180'000});
    fill(2);
    set_cursor(1);
    sql("UPDATE profile_setting SET value = '42' WHERE key = 'player.last_track_id'");
    sql("UPDATE profile_setting SET value = '5000' WHERE key = 'player.last_position_ms'");
    // The target function receives its look-up by id as a callable. This one captures by reference
    // and must not outlive the test body.
    const queue::TrackLookup by_id = [&](std::int64_t id) { return queue::available_track_by_id(*pool, id); };
    struct Case {
        std::int64_t last_loaded;
        bool ended;
        std::int64_t track;
        std::uint64_t at;
    };
    // The stored point is track 42 at 5000. It gives way only when the last loaded track both
    // ended and can be found: track 3 qualifies although it is not among the two queued entries,
    // while -2 and 99 fall back to the stored point.
    const Case cases[] = {
        {3, true, 3, 0},      // it played to its end: again from its start
        {3, false, 42, 5000}, // stopped before its end: the stored point
        {-2, true, 42, 5000}, // no library track
        {99, true, 42, 5000}, // a track that is gone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last_loaded);
        auto target = queue::resume_target(*pool, c.last_loaded, c.ended, by_id);
        ASSERT_TRUE(target && *target);
        EXPECT_EQ((*target)->track.id, c.track);
        EXPECT_EQ((*target)->position_ms, c.at);
    }
}

// Plain arithmetic without a database, hence no fixture.
TEST(NextTrackLength, TempoMatchedCrossfade) {
    struct Case {
        double a;
        double b;
        std::uint32_t expected;
    };
    // The further apart the two tempos, the shorter the fade: 6000 stays whole at 120 against 128
    // and drops to 1800 at 120 against 200. A confidence of 0.5 is still enough here.
    const Case cases[] = {{120, 128, 6000}, {120, 140, 4500}, {120, 160, 3000}, {120, 200, 1800}};
    for (const auto& c : cases)
        EXPECT_EQ(next_track::tempo_matched_length(6000, c.a, 0.9, c.b, 0.5), c.expected) << c.a << " " << c.b;
    // The floor is min(1000, 1500) = 1000, so a short fade keeps its full length even between
    // tempos as far apart as 100 and 200.
    EXPECT_EQ(next_track::tempo_matched_length(1000, 100, 0.9, 200, 0.9), 1000U);  // never below min(len, 1500)
    // The tempos are equal, so the zero comes from the confidence of 0.3 alone. Zero lies below
    // the floor and means that no matched length is given; a missing tempo has the same result.
    EXPECT_EQ(next_track::tempo_matched_length(6000, 120, 0.3, 120, 0.9), 0U);     // low confidence
    EXPECT_EQ(next_track::tempo_matched_length(6000, std::nullopt, 0.9, 120, 0.9), 0U);
}

}  // namespace
}  // namespace larkspin
