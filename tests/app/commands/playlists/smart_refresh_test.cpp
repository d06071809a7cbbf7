// Custom smart playlists following the library: after a real rescan, on a busy
// database held by a second connection, and in the background behind running scans.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/playlists/smart/refresh_pass.hpp"
#include "app/playlists/smart/refresh_schedule.hpp"
#include "app/scan/active_folder.hpp"
#include "app/scan/folder.hpp"
#include "core/db/sqlite.hpp"
#include "smart_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

using Rows = std::vector<std::string>;
using namespace std::chrono_literals;

// Matches liked tracks, so a test changes the result just by writing liked_track rows. Title order
// makes the expected rows predictable.
const std::string kLiked = R"({"tree":{"type":"leaf","predicate":{"kind":"liked"}},"sort":"title_asc"})";

// Adds direct database writes to the smart playlist fixture. They bypass the commands, so a
// playlist falls out of step with its rules until a refresh runs, which is the state these tests
// need.
class SmartRefreshTest : public SmartFixture {
protected:
    void SetUp() override {
        SmartFixture::SetUp();
        auto active = state->active_profile();
        ASSERT_TRUE(active);
        pool = active->first.pool;
    }

    // Matches by title, so a title carried by several tracks likes them all. OR IGNORE lets an
    // already liked track pass without an error.
    void like(std::string_view title) {
        exec("INSERT OR IGNORE INTO liked_track (track_id, liked_at) SELECT id, 1 FROM track WHERE title = ?", title);
    }
    void unlike(std::string_view title) {
        exec("DELETE FROM liked_track WHERE track_id IN (SELECT id FROM track WHERE title = ?)", title);
    }
    // A missing playlist reads as -1, which differs from the stamps 7 and 100 that the tests
    // compare with.
    std::int64_t updated_at(std::int64_t id) {
        return integer("SELECT updated_at FROM playlist WHERE id = ?", id).value_or(-1);
    }
    // Reads through the sqlite3 program instead of the pool under test, so it sees just what has
    // been committed. Rows come in stored position order, which lets the tests check order as well
    // as membership.
    Rows titles(std::int64_t id) {
        return sqlite_rows("SELECT t.title FROM playlist_track pt JOIN track t ON t.id = pt.track_id WHERE"
                           " pt.playlist_id = " + std::to_string(id) + " ORDER BY pt.position");
    }

    // A second pool on the profile's file whose connections give up on a held
    // write lock after 20 ms instead of the program's five seconds.
    std::shared_ptr<db::Pool> short_budget_pool() {
        // Starts from a copy of the real pool's options, so that the two pools differ in the
        // timeout alone. The existing hook is captured before the field is overwritten; otherwise
        // its connection setup would be lost.
        db::PoolOptions options = pool->options();
        auto prepare = options.after_connect;
        options.after_connect = [prepare](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
            if (prepare) {
                if (auto done = prepare(conn); !done) return done;
            }
            // Runs after the inherited hook, so this value replaces any timeout that hook has set.
            return conn.exec("PRAGMA busy_timeout = 20");
        };
        // A failed open is recorded as a test failure and yields null, so callers assert on the
        // pointer before using it.
        auto opened = db::Pool::open(std::move(options));
        EXPECT_TRUE(opened);
        return opened ? *opened : nullptr;
    }

    // The active profile's own pool, shared with the refreshes that run in the background.
    std::shared_ptr<db::Pool> pool;
};

// Follows two playlists through two scans: one gains a track, the other has no match. The second
// scan adds nothing and must leave no trace.
TEST_F(SmartRefreshTest, ARescanAddsTheNewMatchOnceAndAQuietRescanSaysNothing) {
    playlists::smart::install_scan_refresh_hooks(*h.app);
    const auto light = create_smart("Light", R"({"tree":{"type":"leaf","predicate":{"kind":"title_contains","value":"Light"}},"sort":"title_asc"})");
    const auto loved = create_smart("Loved", kLiked);
    // Marker values no real clock would give: a row that still holds 11 or 7 afterwards was not
    // rewritten.
    exec("UPDATE playlist_track SET added_at = 11");
    exec("UPDATE playlist SET updated_at = 7");
    const Rows before = titles(light);
    ASSERT_EQ(before, (Rows{"Light 1", "Light 1", "Light 2", "Light 4"}));
    // Throws away the events of creating the playlists, so the later comparison sees those of the
    // scan alone.
    changed_events();

    // Synthesizes a one-second tone and tags it as "Light 5", a new file that the title rule
    // matches. The script uses relative paths, so it has to run in the music folder.
    ASSERT_TRUE(run_tool({"/usr/bin/python3", "-c",
                          "import subprocess\nfrom mutagen.flac import FLAC\n"
                          "subprocess.run(['sox','-n','-b','16','-r','44100','-c','2','First Light/05.flac','synth','1',"
                          "'sine','777'],check=True)\n"
                          "f=FLAC('First Light/05.flac'); f['title']='Light 5'; f['artist']='Alice';"
                          " f['album']='First Light'; f.save()\n"},
                         music.path()));
    const auto folder = integer("SELECT id FROM library_folder").value_or(0);
    auto scanned = scan::scan_active_profile_folder(*state, h.app.get(), folder, false);
    ASSERT_TRUE(scanned) << scanned.error().to_string();
    ASSERT_EQ(scanned->added, 1u);

    // One event for "Light" and none for "Loved", which has no liked track before or after the
    // scan.
    EXPECT_EQ(changed_events(), Rows{std::to_string(light)});
    EXPECT_EQ(titles(light), (Rows{"Light 1", "Light 1", "Light 2", "Light 4", "Light 5"}));
    // The four old rows keep their marker and the new one gets its own time, giving 1,1,1,1,0. A
    // refresh that deleted and reinserted the rows with fresh times would give five zeros.
    EXPECT_EQ(sqlite_rows("SELECT GROUP_CONCAT(pt.added_at = 11) FROM playlist_track pt JOIN track t ON t.id ="
                          " pt.track_id WHERE pt.playlist_id = " + std::to_string(light) + " ORDER BY pt.position"),
              Rows{"1,1,1,1,0"});
    // Positions stay gapless from 0 after the insertion.
    EXPECT_EQ(sqlite_rows("SELECT GROUP_CONCAT(position) FROM playlist_track WHERE playlist_id = " +
                          std::to_string(light)),
              Rows{"0,1,2,3,4"});
    EXPECT_GT(updated_at(light), 7);
    EXPECT_EQ(updated_at(loved), 7);

    // The real stamp from the first scan serves as the marker for the quiet one.
    const auto stamped = updated_at(light);
    scanned = scan::scan_active_profile_folder(*state, h.app.get(), folder, false);
    ASSERT_TRUE(scanned);
    EXPECT_TRUE(changed_events().empty());
    EXPECT_EQ(updated_at(light), stamped);
}

TEST_F(SmartRefreshTest, ARandomPlaylistKeepsItsOrder) {
    // Five liked titles against a limit of 4 leave at least one match outside the playlist, so a
    // new draw could change the members as well as their order.
    for (const auto* title : {"Light 2", "Stripe 1", "Between", "Hit 1", "Hit 2"}) like(title);
    const auto id = create_smart("Shuffle", R"({"tree":{"type":"leaf","predicate":{"kind":"liked"}},"sort":"random","limit":4})");
    const Rows first = titles(id);
    ASSERT_EQ(first.size(), 4u);
    exec("UPDATE playlist SET updated_at = 7 WHERE id = ?", id);
    changed_events();

    // The stamp of 7 and the lack of events show that no round wrote, even one whose new draw
    // happened to repeat the old order.
    for (int round = 0; round < 3; ++round) playlists::smart::refresh_custom_playlists(*pool, h.app.get());
    EXPECT_EQ(titles(id), first);
    EXPECT_EQ(updated_at(id), 7);
    EXPECT_TRUE(changed_events().empty());

    // One member stops matching; the other three keep their places and a
    // matching track that was left out fills the fourth.
    unlike(first[1]);
    // Two liked tracks now stand outside the playlist: the one left out at first and "Hit 3".
    // Either may take the free place.
    like("Hit 3");
    playlists::smart::refresh_custom_playlists(*pool, h.app.get());
    const Rows after = titles(id);
    ASSERT_EQ(after.size(), 4u);
    // If the first order was A, B, C, D and B was unliked, the new one starts A, C, D.
    EXPECT_EQ((Rows{after[0], after[1], after[2]}), (Rows{first[0], first[2], first[3]}));
    // The random choice of the newcomer can't be predicted, so the check is just that it was not a
    // member before.
    EXPECT_TRUE(std::find(first.begin(), first.end(), after[3]) == first.end()) << after[3];
    EXPECT_EQ(changed_events(), Rows{std::to_string(id)});
}

// Drives the retry loop with a replaced pause, so that the waits are recorded instead of slept
// through and the lock can be released at an exact point.
TEST_F(SmartRefreshTest, ABusyDatabaseIsRetriedAndThenGivenUpOnce) {
    auto& logs = LogCapture::instance();
    const auto first = create_smart("First", kLiked);
    const auto second = create_smart("Second", R"({"tree":{"type":"leaf","predicate":{"kind":"liked"}},"sort":"added_asc"})");
    const auto short_pool = short_budget_pool();
    ASSERT_TRUE(short_pool);
    // Opened outside the pool, so its transaction locks out the pool's connections without using
    // one of them up.
    auto holder = db::SqliteConnection::open(short_pool->database_path());
    ASSERT_TRUE(holder);

    struct Case {
        bool release_after_first_wait;
        std::vector<std::chrono::milliseconds> waits;
        Rows events;
        std::size_t warnings;
    };
    // In the first case the lock goes during the 50 ms pause and the next attempt writes both
    // playlists. In the second it stays through pauses of 50, 100 and 200 ms, after which the
    // whole pass ends with one warning, not one for each playlist.
    const std::vector<Case> cases = {
        {true, {50ms}, {std::to_string(first), std::to_string(second)}, 0},
        {false, {50ms, 100ms, 200ms}, {}, 1},
    };
    for (const auto& c : cases) {
        // Each case likes another title, so there is a pending change that forces the refresh to
        // write.
        like(c.release_after_first_wait ? "Hit 1" : "Hit 2");
        changed_events();
        // The log capture is shared, so the check compares the growth of the count and not its
        // total.
        const auto warned = logs.count("custom smart playlist refresh failed (non-fatal)");
        // IMMEDIATE takes the write lock at once; a plain BEGIN would not take it until the first
        // write.
        ASSERT_TRUE((*holder)->exec("BEGIN IMMEDIATE"));
        bool held = true;
        std::vector<std::chrono::milliseconds> waits;
        playlists::smart::RefreshPacing pacing;
        pacing.sleep = [&](std::chrono::milliseconds wait) {
            waits.push_back(wait);
            if (c.release_after_first_wait && held) {
                ASSERT_TRUE((*holder)->exec("ROLLBACK"));
                held = false;
            }
        };
        playlists::smart::refresh_custom_playlists(*short_pool, h.app.get(), pacing);
        // The second case never releases the lock in its pause, and a lock left over would block
        // the steps that follow.
        if (held) { ASSERT_TRUE((*holder)->exec("ROLLBACK")); }
        EXPECT_EQ(waits, c.waits);
        EXPECT_EQ(changed_events(), c.events);
        EXPECT_EQ(logs.count("custom smart playlist refresh failed (non-fatal)") - warned, c.warnings);
    }
    // What the failed run left is done by the next one.
    playlists::smart::refresh_custom_playlists(*pool, h.app.get());
    // "Hit 2" was liked while the refresh gave up, so both playlists still lack it and both report
    // a change now.
    EXPECT_EQ(changed_events(), (Rows{std::to_string(first), std::to_string(second)}));
    EXPECT_EQ(titles(first), (Rows{"Hit 1", "Hit 2"}));
}

TEST_F(SmartRefreshTest, ABackgroundRefreshChecksForRunningScansEveryHalfSecond) {
    const auto id = create_smart("Loved", kLiked);
    changed_events();
    like("Hit 1");
    // Each object stands for one running scan for as long as it lives.
    auto first = std::make_unique<scan::folder::ScanInFlight>();
    auto second = std::make_unique<scan::folder::ScanInFlight>();
    // The pause callback runs on a background thread while the test thread reads what it recorded.
    std::mutex mutex;
    std::vector<std::chrono::milliseconds> waits;
    bool written_while_waiting = false;
    playlists::smart::RefreshPacing pacing;
    // Each check ends one scan: the pass starts at the check after both ended.
    pacing.sleep = [&](std::chrono::milliseconds wait) {
        const std::lock_guard lock(mutex);
        waits.push_back(wait);
        // Looked at before a scan is ended, so one is still running at this moment. The flag stays
        // set once any pause has seen rows.
        written_while_waiting = written_while_waiting || !titles(id).empty();
        if (first) first.reset();
        else second.reset();
    };
    playlists::smart::spawn_custom_refresh(pool, *h.app, pacing);

    const auto deadline = std::chrono::steady_clock::now() + 5s;
    Rows events;
    // Each call takes the events out of the harness, so the loop keeps the first batch that is not
    // empty and stops there.
    while (events.empty() && std::chrono::steady_clock::now() < deadline) {
        events = changed_events();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(events, Rows{std::to_string(id)});
    EXPECT_EQ(titles(id), Rows{"Hit 1"});
    const std::lock_guard lock(mutex);
    // The checks find two scans, then one, then none: two pauses before the pass starts.
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{500ms, 500ms}));
    EXPECT_FALSE(written_while_waiting);
}

// What goes wrong inside a refresh ends that refresh with its warning: it never
// reaches the caller, nor ends the pool thread a background refresh ran on.
TEST_F(SmartRefreshTest, AFailureInsideARefreshIsLoggedAndGoesNoFurther) {
    auto& logs = LogCapture::instance();
    const auto id = create_smart("Loved", kLiked);
    like("Hit 1");
    changed_events();
    const auto short_pool = short_budget_pool();
    ASSERT_TRUE(short_pool);
    auto holder = db::SqliteConnection::open(short_pool->database_path());
    ASSERT_TRUE(holder);
    // The held lock is what drives the refresh into its pause, where the exception is thrown.
    ASSERT_TRUE((*holder)->exec("BEGIN IMMEDIATE"));
    const auto warned = logs.count("custom smart playlist refresh failed (non-fatal)");
    playlists::smart::RefreshPacing pacing;
    pacing.sleep = [](std::chrono::milliseconds) { throw std::runtime_error("pause broke"); };
    EXPECT_NO_THROW(playlists::smart::refresh_custom_playlists(*short_pool, h.app.get(), pacing));
    EXPECT_EQ(logs.count("custom smart playlist refresh failed (non-fatal)"), warned + 1);
    // The exception's own text has to reach the log, not just the general warning.
    EXPECT_NE(logs.text().find("pause broke"), std::string::npos);

    // The same failure on a background thread, where an escaping exception would end the thread or
    // the process.
    playlists::smart::spawn_custom_refresh(short_pool, *h.app, pacing);
    EXPECT_TRUE(wait_until([&] { return logs.count("custom smart playlist refresh failed (non-fatal)") > warned + 1; }, 5s));
    ASSERT_TRUE((*holder)->exec("ROLLBACK"));

    // The pool's threads still run the next refresh.
    playlists::smart::spawn_custom_refresh(pool, *h.app);
    EXPECT_TRUE(wait_until([&] { return titles(id) == Rows{"Hit 1"}; }, 5s));
}

// Calls the refresh functions directly, with a fixed clock, to check which playlists they may
// write.
TEST_F(SmartRefreshTest, OnlyCustomPlaylistsWithTheRulesTheyWereListedWithAreWritten) {
    const auto id = create_smart("Loved", kLiked);
    // Read back from the row, because refresh_one compares the text it is given with the stored
    // one. A single added space below is enough to count as an edit.
    const auto stored = sqlite_rows("SELECT smart_rules FROM playlist WHERE id = " + std::to_string(id)).at(0);
    // Valid JSON and marked smart, but without the tree of a custom rule set. The next playlist's
    // text is not JSON at all.
    const auto mix = insert(
        "INSERT INTO playlist (name, is_smart, smart_rules, position, created_at, updated_at) VALUES ('Daily Mix 1', 1,"
        " '{\"kind\":\"daily_mix\",\"slot\":1,\"album_mode\":false}', 0, 1, 7)");
    const auto broken = insert(
        "INSERT INTO playlist (name, is_smart, smart_rules, position, created_at, updated_at) VALUES ('B', 1, '{', 0,"
        " 1, 7)");
    // One row each with a known title, so that clearing or refilling these playlists would show.
    for (const auto other : {mix, broken})
        exec("INSERT INTO playlist_track (playlist_id, track_id, position, added_at) SELECT ?, id, 0, 3 FROM track"
             " WHERE title = 'Between'", other);
    like("Hit 1");
    exec("UPDATE playlist SET updated_at = 7 WHERE id = ?", id);

    auto rules = smart_playlists::read_custom_rules(kLiked);
    ASSERT_TRUE(rules);
    // A constant time lets the test check the exact stamp on both the playlist and its new row.
    const smart_playlists::custom::Clock at_100 = [] { return std::int64_t{100}; };
    // Rules edited after the listing: the pass leaves the playlist alone.
    auto written = smart_playlists::custom::refresh_one(*pool, id, stored + " ", *rules, at_100);
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_FALSE(*written);
    EXPECT_TRUE(titles(id).empty());
    EXPECT_EQ(updated_at(id), 7);

    // With the matching text the same call writes, and the result tells the caller that something
    // changed.
    written = smart_playlists::custom::refresh_one(*pool, id, stored, *rules, at_100);
    ASSERT_TRUE(written);
    EXPECT_TRUE(*written);
    EXPECT_EQ(titles(id), Rows{"Hit 1"});
    EXPECT_EQ(updated_at(id), 100);
    EXPECT_EQ(integer("SELECT added_at FROM playlist_track WHERE playlist_id = ?", id), 100);

    // Generated and unreadable descriptions are passed over with their rows.
    std::vector<std::int64_t> changed{42};
    // The 42 already in the list shows that the call neither clears it nor adds to it. "Loved" is
    // up to date by now, so it is not reported either.
    ASSERT_TRUE(smart_playlists::custom::refresh_all(*pool, changed));
    EXPECT_EQ(changed, std::vector<std::int64_t>{42});
    for (const auto other : {mix, broken}) {
        EXPECT_EQ(titles(other), Rows{"Between"});
        EXPECT_EQ(updated_at(other), 7);
    }
}

}  // namespace
}  // namespace larkspin::test
