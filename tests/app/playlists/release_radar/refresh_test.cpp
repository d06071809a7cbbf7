// The release radar playlist rebuilt on a migrated profile database: radar rows
// and library seeded with SQL, the clock fixed, the result read back with SQL.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "app/db/migration.hpp"
#include "app/db/migrator.hpp"
#include "app/playlists/mixes/mix_query.hpp"
#include "app/db/busy_retry.hpp"
#include "app/scan/scan_wait.hpp"
#include "app/playlists/release_radar/playlist.hpp"
#include "app/playlists/release_radar/refresh_command.hpp"
#include "app/scan/folder.hpp"
#include "app/tasks/registry.hpp"
#include "app/playlists/release_radar/store.hpp"
#include "core/base/clock.hpp"
#include "core/db/profile_connection.hpp"
#include "core/db/write_lock.hpp"
#include "support/log_capture.hpp"
#include "support/png_fixture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::release_radar {
namespace {

// Going back the 180 days of kReleaseRadarWindowDays from this date gives 2025-09-02, so a release
// dated that day is the oldest one still inside and one dated 2025-09-01 is a day too old.
constexpr std::int64_t kNoonMar1 = 1772366400000;  // 2026-03-01T12:00:00Z: the window starts 2025-09-02

// Artist 1 owns album 10 "Night Drive" (eight tracks over two discs) and an older
// album holding the track "Hit"; artist 2 owns "Blue". Releases around the window edge.
constexpr const char* kLibrary = R"SQL(
INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Music', 1, 1);
INSERT INTO artist (id, name, canonical_name) VALUES (1, 'Artist One', 'artist one'), (2, 'Artist Two', 'artist two'),
  (3, 'Artist Three', 'artist three');
INSERT INTO album (id, title, canonical_title, artist_id) VALUES (10, 'Night Drive', 'night drive', 1),
  (11, 'Older Record', 'older record', 1), (12, 'Blue', 'blue', 2), (13, 'Edge', 'edge', 3),
  (14, 'Too Early', 'too early', 3), (15, 'Year Only', 'year only', 3), (16, 'Month Only', 'month only', 3);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 8)
INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, album_id, disc_number,
  track_number, duration_ms, added_at, is_available)
  SELECT 100 + i, 1, '/m/' || i, 'h' || i, 1, 1, 'Night ' || i, 10, CASE WHEN i > 4 THEN 1 ELSE 2 END, i, 1000, 1, 1
  FROM n;
INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, album_id, disc_number,
  track_number, duration_ms, added_at, is_available) VALUES
  (200, 1, '/m/hit', 'hh', 1, 1, 'Hit', 11, 1, 1, 1000, 1, 1),
  (300, 1, '/m/blue1', 'b1', 1, 1, 'Blue One', 12, 1, 1, 1000, 1, 1),
  (301, 1, '/m/blue2', 'b2', 1, 1, 'Blue Two', 12, 1, 2, 1000, 1, 0),
  (400, 1, '/m/edge', 'e', 1, 1, 'Edge', 13, 1, 1, 1000, 1, 1),
  (401, 1, '/m/early', 'ea', 1, 1, 'Early', 14, 1, 1, 1000, 1, 1),
  (402, 1, '/m/year', 'y', 1, 1, 'Year', 15, 1, 1, 1000, 1, 1),
  (403, 1, '/m/month', 'mo', 1, 1, 'Month', 16, 1, 1, 1000, 1, 1);
INSERT INTO track_artist (track_id, artist_id) SELECT id, 1 FROM track WHERE album_id IN (10, 11);
INSERT INTO track_artist (track_id, artist_id) VALUES (300, 2), (301, 2);
)SQL";

// Kept apart from kLibrary so that a test can start without any releases. Each row tries one rule:
// an edition suffix to ignore, a single matched by its track title, a title in another case, both
// sides of the window edge, dates without day or month, and an album nobody owns. "2025-09" stands
// for 2025-09-01 and so falls one day outside, although its month overlaps the window.
constexpr const char* kReleases = R"SQL(
INSERT INTO release_radar_release (id, artist_id, title, artist_credit, first_release_date, primary_type,
  discovered_at) VALUES
  ('rg-night', 1, 'Night Drive (Deluxe Edition)', 'Artist One', '2026-02-20', 'Album', 5),
  ('rg-hit', 1, 'Hit - Single', 'Artist One', '2026-02', 'Single', 5),
  ('rg-blue', 2, 'blue', 'Artist Two', '2026-02-20', 'Album', 5),
  ('rg-edge', 3, 'Edge', 'Artist Three', '2025-09-02', 'Album', 5),
  ('rg-early', 3, 'Too Early', 'Artist Three', '2025-09-01', 'Album', 5),
  ('rg-year', 3, 'Year Only', 'Artist Three', '2026', 'Album', 5),
  ('rg-month', 3, 'Month Only', 'Artist Three', '2025-09', 'Album', 5),
  ('rg-none', 2, 'Not Owned', 'Artist Two', '2026-02-25', 'Album', 5);
)SQL";

// Each test gets its own directory and a freshly migrated database holding kLibrary. A test adds
// the releases it wants through exec, runs the store or refresh() on the pool, and reads the
// tables back with rows, so what is checked is the stored state and not only the returned values.
class RadarRefresh : public ::testing::Test {
protected:
    // The steps depend on each other: the schema must exist before kLibrary can be inserted, and
    // the pool must be open before either. A fatal failure in here makes gtest skip the test body.
    void SetUp() override {
        db::PoolOptions options;
        options.file = dir.path() / "profile.db";
        options.max_connections = 2;
        // Writers give up on a lock held elsewhere after 20 ms instead of five seconds.
        options.after_connect = [](db::SqliteConnection& c) -> tl::expected<void, DatabaseError> {
            // SQLite keeps the busy timeout per connection, so it is set in this hook. It has to
            // come after prepare_common, so that 20 ms is the value left in force.
            if (auto prepared = db::prepare_common(c); !prepared) return prepared;
            return c.exec("PRAGMA busy_timeout = 20");
        };
        auto opened = db::Pool::open(std::move(options));
        ASSERT_TRUE(opened) << opened.error().message;
        pool = *opened;
        auto migrated = migrator::run(*pool, migrations::profile_migrations());
        ASSERT_TRUE(migrated) << migrated.error().message;
        exec(kLibrary);
        // These are only paths; nothing is created on disk here. The cover test makes the profile
        // artwork directory itself before it writes pictures into it.
        target = ArtworkTarget{dir.path() / "artwork", dir.path() / "app.db", dir.path() / "profile-artwork"};
    }

    // Takes several statements in one string. The ASSERT leaves only this helper, so after a
    // failed statement the calling test is marked as failed but still runs on.
    void exec(const std::string& sql) {
        auto done = pool->with_connection([&](db::SqliteConnection& c) { return c.exec(sql); });
        ASSERT_TRUE(done) << done.error().message << "\n" << sql;
    }

    // Reads just the first column, as text, with SQL NULL turned into "NULL". Queries that need
    // more columns join them with '|', and since one NULL operand makes the whole joined text
    // NULL, nullable columns are wrapped in ifnull first.
    std::vector<std::string> rows(const std::string& sql) {
        std::vector<std::string> out;
        auto done = pool->with_connection([&](db::SqliteConnection& c) {
            return mixes::for_each_row(c, sql, {}, [&](db::SqliteStatement& row) {
                out.push_back(row.column_text(0).value_or("NULL"));
            });
        });
        EXPECT_TRUE(done) << done.error().message;
        return out;
    }

    // Sorted by the stored position, so comparing the result checks the order of the playlist as
    // well as its content.
    std::vector<std::string> playlist_tracks(std::int64_t id) {
        return rows("SELECT track_id FROM playlist_track WHERE playlist_id = " + std::to_string(id) +
                    " ORDER BY position");
    }

    // An empty result has two meanings: the rebuild failed, which is reported here as a test
    // failure, or it succeeded and left no playlist. A test that expects std::nullopt therefore
    // still fails on an error.
    std::optional<std::int64_t> refresh() {
        auto done = refresh_playlist(*pool, target, "New from your artists");
        EXPECT_TRUE(done) << done.error().to_string();
        return done ? *done : std::nullopt;
    }

    // Declared before the pool because members are destroyed in reverse order: the fixture lets go
    // of its database pool before the directory holding the file is removed.
    test::TempDir dir;
    std::shared_ptr<db::Pool> pool;
    ArtworkTarget target;
    // Members are built before SetUp runs, so the fixed time already holds while the database is
    // migrated and seeded.
    clock::ScopedTestClock clock{kNoonMar1};
};

// The start date is passed in, so the clock plays no part. Padded, "2026-02" becomes 2026-02-01
// and "2026" becomes 2026-01-01, which puts rg-hit and rg-year behind the releases of 20 February.
// rg-early and rg-month both count as 2025-09-01 and are left out. rg-none is listed although no
// album matches it, since ownership is not looked at in this step.
TEST_F(RadarRefresh, ReleasesSinceCountsPartialDatesFromTheirFirstDayNewestFirst) {
    exec(kReleases);
    auto listed = store::releases_since(*pool, "2025-09-02");
    ASSERT_TRUE(listed) << listed.error().message;
    std::vector<std::string> ids;
    for (const auto& r : *listed) ids.push_back(r.id);
    // "blue" before "Night Drive" ignoring case; the year-only and month-only dates pad to the first day.
    EXPECT_EQ(ids, (std::vector<std::string>{"rg-none", "rg-blue", "rg-night", "rg-hit", "rg-year", "rg-edge"}));
    EXPECT_EQ(listed->front().artist_name, "Artist Two");
    EXPECT_EQ(listed->front().discovered_at, 5);
    EXPECT_FALSE(listed->front().cover_hash);

    auto year = store::releases_since(*pool, "2026-01-01");
    ASSERT_TRUE(year);
    // The bound is inclusive: "2026" pads to exactly 2026-01-01, so it is still returned, as the
    // oldest entry.
    EXPECT_EQ(year->back().id, "rg-year");
}

// Tracks 101 to 108 and 200 reach artist 1 both through track_artist and through their album, yet
// each may appear only once. Tracks 400 to 403 have no track_artist row at all. Release dates do
// not matter here, so 401 and 403 are listed too.
TEST_F(RadarRefresh, RadarTracksComeThroughLinksAndAlbumArtistsAvailableOnly) {
    exec(kReleases);
    auto tracks = store::radar_tracks(*pool);
    ASSERT_TRUE(tracks) << tracks.error().message;
    std::vector<std::pair<std::int64_t, std::int64_t>> seen;
    for (const auto& t : *tracks) seen.emplace_back(t.track_id, t.artist_id);
    // 301 is unavailable; artist 3's tracks come only through the album artist.
    EXPECT_EQ(seen, (std::vector<std::pair<std::int64_t, std::int64_t>>{
                        {101, 1}, {102, 1}, {103, 1}, {104, 1}, {105, 1}, {106, 1}, {107, 1}, {108, 1},
                        {200, 1}, {300, 2}, {400, 3}, {401, 3}, {402, 3}, {403, 3}}));
    EXPECT_EQ(tracks->front().album_title, "Night Drive");
    // kLibrary puts tracks 101 to 104 on disc 2 and 105 to 108 on disc 1, so ids and disc order
    // disagree. A playlist sorted by id instead of disc would show up in the rebuild test.
    EXPECT_EQ(tracks->front().disc_number, 2);
}

// Runs the whole life of the playlist in one database: created, rebuilt in place, then removed.
// Night Drive has eight available tracks but gives only five: 105 to 108 from disc 1, then 101
// from disc 2. Track 301 is unavailable, and 401 and 403 belong to releases before the window, so
// none of them is written.
TEST_F(RadarRefresh, WritesOwnedRecentTracksThenRemovesThePlaylistWhenNoneRemain) {
    exec(kReleases);
    const auto id = refresh();
    ASSERT_TRUE(id);
    // Newest first: Blue (title order before Night Drive), Night Drive's first five in disc order,
    // the single through its track title, the year-only release, then the release exactly 180 days old.
    EXPECT_EQ(playlist_tracks(*id),
              (std::vector<std::string>{"300", "105", "106", "107", "108", "101", "200", "402", "400"}));
    // No album has artwork yet, so the cover stays NULL and reads as 'none'. The smart_rules text
    // is compared in full because it is the marker by which a later refresh finds its own rows.
    EXPECT_EQ(rows("SELECT name || '|' || description || '|' || is_smart || '|' || smart_rules || '|' || position ||"
                   " '|' || ifnull(cover_hash, 'none') FROM playlist"),
              (std::vector<std::string>{"Release Radar|New from your artists|1|{\"kind\":\"release_radar\"}|" +
                                        std::to_string(kReleaseRadarPosition) + "|none"}));
    // The row check above uses the constant itself and would pass with another number; these two
    // lines pin the values.
    EXPECT_EQ(kReleaseRadarPosition, 4);
    EXPECT_EQ(kReleaseRadarCoverArtworks, 4u);

    // A rerun keeps the row; a changed library changes the tracks.
    exec("UPDATE track SET is_available = 0 WHERE id = 300");
    // Track 300 was the only available one from "Blue", so that release now yields nothing and
    // Night Drive's 105 moves to the front. The same id must come back, or references to the
    // playlist would break on each rebuild.
    EXPECT_EQ(refresh(), id);
    EXPECT_EQ(playlist_tracks(*id).front(), "105");

    // Nothing owned any more: every marker row goes, its tracks with it, other playlists stay.
    exec("INSERT INTO playlist (id, name, is_smart, smart_rules, created_at, updated_at) VALUES"
         " (90, 'Stray copy', 1, '{\"kind\":\"release_radar\"}', 1, 1),"
         " (91, 'Mine', 1, '{\"kind\":\"on_repeat\"}', 1, 1), (92, 'Plain', 0, NULL, 1, 1)");
    // Without releases no owned track can match. Row 90 carries the release radar marker and must
    // go with the real playlist, while 91 has another kind and 92 has no rules, so both stay.
    exec("DELETE FROM release_radar_release");
    EXPECT_EQ(refresh(), std::nullopt);
    EXPECT_EQ(rows("SELECT id FROM playlist ORDER BY id"), (std::vector<std::string>{"91", "92"}));
    EXPECT_EQ(rows("SELECT count(*) FROM playlist_track"), (std::vector<std::string>{"0"}));
    // With no playlist left to delete, the refresh is still a success with an empty result, not an
    // error.
    EXPECT_EQ(refresh(), std::nullopt);
}

TEST_F(RadarRefresh, CoverIsComposedFromTheTracksArtworkOrLeftOutWhenItCannotBe) {
    exec(kReleases);
    auto& logs = test::LogCapture::instance();
    // The capture is a shared instance that may already hold this message from elsewhere, so the
    // test compares against a starting count instead of expecting exactly one.
    const auto failures_before = logs.count("release radar cover render failed, falling back to gradient");
    // Only an unreadable picture: the composition fails, the playlist is still written.
    std::filesystem::create_directories(target.profile_artwork_dir);
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the refresh reads it. Its name is the artwork row's hash plus its format.
    std::ofstream(target.profile_artwork_dir / "junk.png") << "not a picture";
    exec("INSERT INTO artwork (id, hash, format, source, created_at) VALUES (1, 'junk', 'png', 'folder', 1),"
         " (2, 'red', 'png', 'folder', 1)");
    // Album 12 is "Blue", which gives the playlist its first track, so the unreadable picture is
    // the only artwork the cover can draw on.
    exec("UPDATE album SET artwork_id = 1 WHERE id = 12");
    const auto id = refresh();
    ASSERT_TRUE(id);
    EXPECT_EQ(rows("SELECT ifnull(cover_hash, 'none') FROM playlist"), (std::vector<std::string>{"none"}));
    EXPECT_EQ(logs.count("release radar cover render failed, falling back to gradient"), failures_before + 1);

    // Binary mode keeps the PNG bytes from being altered by newline translation. "Blue" still
    // points at the junk file, so the second refresh must get past it and build the cover from
    // Night Drive's picture alone.
    std::ofstream(target.profile_artwork_dir / "red.png", std::ios::binary) << test::solid_png(64, 64, {200, 0, 0, 255});
    exec("UPDATE album SET artwork_id = 2 WHERE id = 10");
    EXPECT_EQ(refresh(), id);
    const auto hash = rows("SELECT cover_hash FROM playlist");
    // Must hold before hash[0] is used. Were the cover still NULL, rows would return "NULL" and
    // the check for the .jpg file would fail.
    ASSERT_EQ(hash.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(target.metadata_artwork_dir / (hash[0] + ".jpg"))) << hash[0];
}

// The start is recomputed from the clock on each refresh: 86,400,000 ms later it is 2025-09-03, so
// rg-edge of 2025-09-02 drops out with track 400, and the year-only release's track 402 becomes
// the last.
TEST_F(RadarRefresh, TheWindowMovesWithTheClock) {
    exec(kReleases);
    ASSERT_EQ(kReleaseRadarWindowDays, 180);
    clock.set(kNoonMar1 + 86'400'000);  // a day later the 180-day-old release drops out
    const auto id = refresh();
    ASSERT_TRUE(id);
    EXPECT_EQ(playlist_tracks(*id).back(), "402");
}

// A second pool on the same file holds the write lock, so the refresh meets a real SQLite lock.
// The fixture's 20 ms timeout makes each blocked attempt fail quickly. The counter in the lambda
// shows how often the retry called it.
TEST_F(RadarRefresh, AWriteLockHeldElsewhereIsWaitedOutByTheBusyRetry) {
    exec(kReleases);
    db::PoolOptions options;
    options.file = dir.path() / "profile.db";
    options.after_connect = [](db::SqliteConnection& c) { return db::prepare_common(c); };
    auto other = db::Pool::open(std::move(options));
    ASSERT_TRUE(other) << other.error().message;
    int runs = 0;
    const auto rebuild = [&] {
        ++runs;
        return refresh_playlist(*pool, target, "x");
    };

    // Held past all five attempts: the last busy failure comes back.
    {
        // The transaction lives only inside this block, so the lock is held through every attempt
        // and released by the closing brace before the second half begins.
        auto held = write_lock::begin_write(**other, "playlist");
        ASSERT_TRUE(held) << held.error().message;
        auto done = retry_busy(rebuild);
        ASSERT_FALSE(done);
        EXPECT_TRUE(db_busy::is_busy_error(done.error())) << done.error().debug();
        EXPECT_EQ(runs, 5);
    }

    // Released while the retry waits: a later attempt writes the playlist.
    runs = 0;
    // An optional lets the releasing thread end the transaction by calling reset(), while the
    // variable itself stays in this scope.
    std::optional<db::Transaction> held;
    auto taken = write_lock::begin_write(**other, "playlist");
    ASSERT_TRUE(taken) << taken.error().message;
    held.emplace(std::move(*taken));
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        held.reset();
    });
    auto done = retry_busy(rebuild);
    // Joined before any ASSERT, because an early return would destroy a joinable thread and
    // terminate the program. Until then only the releasing thread touches held.
    releaser.join();
    ASSERT_TRUE(done) << done.error().debug();
    EXPECT_TRUE(*done);
    // How many attempts fit into the 100 ms depends on timing, so only a lower bound is checked:
    // at least one failed and one succeeded.
    EXPECT_GE(runs, 2);
    // The attempts that failed must leave nothing behind, so exactly one playlist exists.
    EXPECT_EQ(rows("SELECT count(*) FROM playlist"), (std::vector<std::string>{"1"}));
}

// The scan's wait: at once with no folder scan; while one runs it looks again
// every 500 ms until a cancelled task or the end of the scan ends it.
TEST(RadarLibraryScanWait, EndsWhenNoScanRunsOrTheTaskIsCancelled) {
    auto registry = TaskRegistry::create({});
    auto cancelled = registry->start(TaskKind::ReleaseRadar, 0);
    ASSERT_TRUE(registry->cancel(cancelled.id()));
    auto running = registry->start(TaskKind::ReleaseRadar, 0);
    std::vector<std::chrono::milliseconds> pauses;
    // A scan counts as running for as long as this object exists: emplace starts one, reset ends
    // it.
    std::optional<scan::folder::ScanInFlight> folder_scan;
    // Replaces the real pause, so the test does not wait. It is also what ends the scan, during
    // the second pause; without that the wait on the running task would have no reason to return.
    const clock::ScopedTestSleep sleep([&](std::chrono::milliseconds d) {
        pauses.push_back(d);
        if (pauses.size() == 2) folder_scan.reset();
    });
    wait_for_library_scans(&running);
    wait_for_library_scans();
    EXPECT_TRUE(pauses.empty());

    folder_scan.emplace();
    // A scan is running now, yet no pause is recorded: cancellation is checked before the first
    // sleep, not after it.
    wait_for_library_scans(&cancelled);
    EXPECT_TRUE(pauses.empty());
    wait_for_library_scans(&running);
    EXPECT_EQ(scan::folder::scans_in_progress(), 0u);
    // The wait finds the scan, pauses, finds it again, pauses while the hook ends it, and then
    // returns: two pauses of 500 ms.
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(2, std::chrono::milliseconds(500)));
}

TEST_F(RadarRefresh, ADatabaseFailureIsReturned) {
    exec("DROP TABLE release_radar_release");
    auto done = refresh_playlist(*pool, target, "x");
    ASSERT_FALSE(done);
    // The table's name in the error shows that the dropped table caused the failure and not some
    // other step of the rebuild.
    EXPECT_NE(done.error().debug().find("release_radar_release"), std::string::npos) << done.error().debug();
}

TEST_F(RadarRefresh, ArtistsToScanWeighHeldPlayedAndLikedAndPreferTheAcceptedId) {
    // Artist 1: 9 available tracks, 3 plays in the period (two too early), one like:
    // 9 + 3 / 2 + 3 = 13 (a play at the bound counts). Artist 2: one available track (301 is not), a learnt id,
    // overridden by the accepted one. Artist 3 has no linked track, artist 4 only an unavailable one.
    exec(R"SQL(
INSERT INTO artist (id, name, canonical_name) VALUES (4, 'Gone', 'gone'), (5, 'VARIOUS artists', 'va'), (6, ' ', 'blank');
INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, duration_ms, added_at,
  is_available) VALUES (500, 1, '/m/gone', 'g', 1, 1, 'Gone', 1000, 1, 0), (501, 1, '/m/va', 'v', 1, 1, 'V', 1000, 1, 1),
  (502, 1, '/m/bl', 'bl', 1, 1, 'B', 1000, 1, 1);
INSERT INTO track_artist (track_id, artist_id) VALUES (500, 4), (501, 5), (502, 6);
INSERT INTO play_event (track_id, played_at, listened_ms) VALUES (101, 1772366400000, 1), (102, 1772366400000, 1),
  (103, 1764590400000, 1), (104, 1764590400000 - 1, 1);
INSERT INTO play_event (track_id, played_at, listened_ms) VALUES (101, 1764590400000 - 7776000000, 1);
INSERT INTO liked_track (track_id, liked_at) VALUES (105, 1), (500, 1);
INSERT INTO release_radar_artist (artist_id, mbid, checked_at) VALUES (2, 'learnt', 9);
INSERT INTO musicbrainz_artist (artist_id, status, artist_mbid, matched_at) VALUES (2, 'applied', 'accepted', 1),
  (1, 'review', 'proposed', 1);
)SQL");
    // 7,776,000,000 ms are 90 days, which makes the bound 1764590400000, the exact time of track
    // 103's play; track 104's play is one millisecond older and does not count. The name passed in
    // is skipped whatever its case, so 'VARIOUS artists' is left out, as is the artist with a
    // blank name.
    auto artists = store::artists_to_scan(*pool, kNoonMar1 - 7'776'000'000, "Various Artists", 100);
    ASSERT_TRUE(artists) << artists.error().message;
    std::vector<std::string> seen;
    for (const auto& a : *artists)
        seen.push_back(std::to_string(a.artist_id) + ":" + std::to_string(a.weight) + ":" + a.mbid.value_or("-") + ":" +
                       (a.checked_at ? std::to_string(*a.checked_at) : "-"));
    // Each entry reads artist, weight, id, last check. Artist 1 shows no id because its match is
    // only in 'review'; a proposed id is not used until it has been applied.
    EXPECT_EQ(seen, (std::vector<std::string>{"1:13:-:-", "2:1:accepted:9"}));
    auto limited = store::artists_to_scan(*pool, kNoonMar1, "Various Artists", 1);
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->size(), 1u);
}

TEST_F(RadarRefresh, RecordingUpdatesKnownReleasesKeepsTheLearntIdAndPruningFollowsThePaddedDate) {
    // The date is only a year on purpose: the pruning steps further down depend on how "2025" is
    // padded.
    const RadarCandidate first{"rg-x", "Title", "Artist One", "2025", {"Live", "Remix"}, "Album", std::nullopt};
    ASSERT_TRUE(store::record_artist(*pool, 1, std::string("m1"), {first}, 100));
    ASSERT_TRUE(store::set_cover(*pool, "rg-x", std::string("hash"), 150));
    RadarCandidate renamed = first;
    renamed.title = "New Title";
    renamed.secondary_types.clear();
    // The release id decides which row is meant. The second find updates the title and clears the
    // secondary types to NULL, but the row stays with artist 1 and keeps its cover and its
    // discovery time of 100.
    ASSERT_TRUE(store::record_artist(*pool, 2, std::nullopt, {renamed}, 200));  // found again for another artist
    // Passing no id must not erase "m1"; only the check time moves on, to 300.
    ASSERT_TRUE(store::record_artist(*pool, 1, std::nullopt, {}, 300));          // nothing found: still checked
    EXPECT_EQ(rows("SELECT artist_id || '|' || IFNULL(mbid, '-') || '|' || checked_at FROM release_radar_artist"),
              (std::vector<std::string>{"1|m1|300", "2|-|200"}));
    EXPECT_EQ(rows("SELECT artist_id || '|' || title || '|' || IFNULL(secondary_types, 'NULL') || '|' || cover_hash"
                   " || '|' || cover_checked_at || '|' || discovered_at FROM release_radar_release"),
              std::vector<std::string>{"1|New Title|NULL|hash|150|100"});
    ASSERT_TRUE(store::set_cover(*pool, "rg-x", std::nullopt, 400));  // no hash keeps the stored one
    EXPECT_EQ(rows("SELECT cover_hash || cover_checked_at FROM release_radar_release"), std::vector<std::string>{"hash400"});

    // "2025" pads to 2025-01-01, which is not before the bound, so the row stays; one day later it
    // goes. Compared as plain text, "2025" would sort before "2025-01-01" and be removed too
    // early.
    ASSERT_TRUE(store::prune_before(*pool, "2025-01-01"));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM release_radar_release"), std::vector<std::string>{"1"});
    ASSERT_TRUE(store::prune_before(*pool, "2025-01-02"));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM release_radar_release"), std::vector<std::string>{"0"});

    // An artist leaving the library takes its radar rows along.
    ASSERT_TRUE(store::record_artist(*pool, 1, std::nullopt, {first}, 500));
    // The links and albums pointing at the artist are deleted before the artist itself. No radar
    // table is named here, so their rows have to disappear through the schema when the artist
    // does.
    exec("DELETE FROM track_artist WHERE artist_id = 1; DELETE FROM album WHERE artist_id = 1; DELETE FROM artist WHERE id = 1;");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM release_radar_release"), std::vector<std::string>{"0"});
    EXPECT_EQ(rows("SELECT group_concat(artist_id) FROM release_radar_artist"), std::vector<std::string>{"2"});
}

TEST_F(RadarRefresh, MissingCoversNewestStoredDateFirstUntilAskedWithinTheWeek) {
    exec(R"SQL(INSERT INTO release_radar_release (id, artist_id, title, artist_credit, first_release_date,
  cover_hash, cover_checked_at, discovered_at) VALUES ('b', 1, 't', 'c', '2026', NULL, NULL, 1),
  ('a', 1, 't', 'c', '2026', NULL, 50, 1), ('c', 1, 't', 'c', '2026-02-01', NULL, NULL, 1),
  ('d', 1, 't', 'c', '2026-03-01', 'h', NULL, 1), ('e', 1, 't', 'c', '2026-01-01', NULL, 150, 1);)SQL");
    // With 100 as the bound, 'a' was last asked at 50 and is due again, while 'e' at 150 is too
    // recent. 'b' and 'c' were never asked, and 'd' already has a cover. 'a' comes before 'b' on
    // the same date although it was inserted later.
    auto ids = store::releases_missing_cover(*pool, 100);
    ASSERT_TRUE(ids) << ids.error().message;
    // Stored text, not padded: "2026-02-01" sorts after "2026".
    EXPECT_EQ(*ids, (std::vector<std::string>{"c", "a", "b"}));
    // An id of another type fails the read rather than being asked for as text.
    exec(R"SQL(INSERT INTO release_radar_release (id, artist_id, title, artist_credit, first_release_date,
  discovered_at) VALUES (X'6662', 1, 't', 'c', '2026', 1);)SQL");
    // The blob row has no cover and was never asked for, so the query selects it. The whole call
    // fails then, even though the other ids are readable.
    EXPECT_FALSE(store::releases_missing_cover(*pool, 100));
}

}  // namespace
}  // namespace larkspin::release_radar
