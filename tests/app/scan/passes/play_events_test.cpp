// Re-attaching orphaned play events after a scan, on a real profile database: the
// order of evidence, the guards against concurrent writers, paging through a
// library longer than one page and the size of the update transactions.
#include "app/scan/play_events.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/db/transaction.hpp"
#include "core/repository/profile_fixture.hpp"
#include "support/log_capture.hpp"
#include "traced_pool.hpp"

namespace larkspin::scan {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// ReattachedPlays and outside the unnamed one. Without it a failed comparison of counts would not
// print them by name.
void PrintTo(const ReattachedPlays& counts, std::ostream* out) {
    *out << "{total " << counts.total << ", hash " << counts.by_hash << ", path " << counts.by_path
         << ", artist/title " << counts.by_artist_title << "}";
}

namespace {

// Recognises the query that reads a page of tracks among the recorded statements, so it has to
// follow the wording of that SQL. If the two drift apart, the test that expects four pages fails,
// but the one that expects none would still pass.
constexpr std::string_view kTrackPageMarker = "FROM track t LEFT JOIN artist ar ON ar.id = t.primary_artist";

// Builds tracks and orphaned events row by row, so that a test decides exactly which evidence an
// event carries and which track it can match.
class ReattachPlays : public ::testing::Test {
protected:
    ReattachPlays() { library_id_ = db_.library("Music"); }

    struct TrackRow {
        std::string hash;
        std::string path;
        std::string title;
        // Empty becomes a NULL primary_artist, which leaves the track without a key for matching
        // by name.
        std::optional<std::int64_t> artist;
        bool available = true;
    };
    // Tests add tracks in the order they want the ids to grow; the case of two tracks with one
    // hash depends on the earlier one having the smaller id.
    std::int64_t add_track(const TrackRow& t) {
        return db_.insert(
            "INSERT INTO track (library_id, file_path, file_hash, file_size, file_modified, title, primary_artist,"
            " duration_ms, added_at, is_available) VALUES (?, ?, ?, 1, 1, ?, ?, 1000, 1, ?)",
            library_id_, t.path, t.hash, t.title, t.artist, std::int64_t{t.available ? 1 : 0});
    }
    // An empty optional is stored as NULL, meaning no such evidence. That differs from an empty
    // string, which one case uses as an artist name.
    struct Snapshot {
        std::optional<std::string> hash;
        std::optional<std::string> path;
        std::optional<std::string> artist;
        std::optional<std::string> title;
    };
    // The NULL track_id is what makes the event an orphan; the snapshot columns are all that is
    // left to match it by.
    std::int64_t add_orphan(const Snapshot& s) {
        return db_.insert(
            "INSERT INTO play_event (track_id, played_at, listened_ms, snapshot_hash, snapshot_path,"
            " snapshot_artist, snapshot_title) VALUES (NULL, 1, 1, ?, ?, ?, ?)",
            s.hash, s.path, s.artist, s.title);
    }
    // An empty result for an existing event means that it is still orphaned.
    std::optional<std::int64_t> track_of(std::int64_t event_id) {
        return db_.integer("SELECT track_id FROM play_event WHERE id = ?", event_id);
    }

    test::ProfileDb db_;
    std::int64_t library_id_ = 0;
};

TEST_F(ReattachPlays, EvidenceInOrderWithSmallestTrackWinning) {
    // The log capture is shared through one instance and may already hold such lines, so the test
    // compares counts from before and after the pass.
    auto& logs = test::LogCapture::instance();
    // The pass logs as part of the folder scan.
    const auto logged = [&](std::string_view key_and_count) {
        return logs.count("larkspin_lib::commands::scan::folder: re-attached orphaned play events " +
                          std::string(key_and_count));
    };
    // Two events go by hash (the moved track and the twin), one by path and one by artist and
    // title. The number is part of the searched text, so a wrong count in the log is noticed as
    // well.
    const std::size_t hash_logs_before = logged("key=file_hash affected=2");
    const std::size_t path_logs_before = logged("key=file_path affected=1");
    const std::size_t key_logs_before = logged("key=artist_title affected=1");

    const std::int64_t band = db_.artist("The Band");
    const std::int64_t accented = db_.artist("été");
    const std::int64_t by_hash = add_track({"h-moved", "/m/a.flac", "A", band});
    const std::int64_t by_path = add_track({"h-retagged", "/m/b.flac", "B", band});
    const std::int64_t first_twin = add_track({"h-twin", "/m/c1.flac", "C", band});
    add_track({"h-twin", "/m/c2.flac", "C", band});
    const std::int64_t by_key = add_track({"h-song", "/m/song.flac", "Song", band});
    add_track({"h-accent", "/m/accent.flac", "Été", accented});
    add_track({"h-lonely", "/m/lonely.flac", "Lonely", std::nullopt});
    add_track({"h-gone", "/m/gone.flac", "Gone", band, false});
    // Its hash points to the twins while it is attached to another track, so a pass that touched
    // attached events would move it.
    const std::int64_t attached = db_.insert(
        "INSERT INTO play_event (track_id, played_at, listened_ms, snapshot_hash) VALUES (?, 1, 1, 'h-twin')", by_path);

    struct Case {
        const char* name;
        Snapshot snapshot;
        std::optional<std::int64_t> expected;
    };
    // In the first case path, artist and title all name track B and the hash alone names A, so A
    // shows that the hash is tried first. In the non-ASCII case, lowering just ASCII letters turns
    // "ÉTÉ" into "ÉtÉ", which still differs from the stored "été".
    const Case cases[] = {
        {"hash wins over a path that names another track", {"h-moved", "/m/b.flac", "The Band", "B"}, by_hash},
        {"path when the hash matches nothing", {"h-old", "/m/b.flac", std::nullopt, std::nullopt}, by_path},
        {"of two tracks with one hash the smaller id", {"h-twin", std::nullopt, std::nullopt, std::nullopt},
         first_twin},
        {"artist without title never matches by name", {std::nullopt, std::nullopt, "The Band", std::nullopt},
         std::nullopt},
        {"ASCII case is ignored", {"h-none", "/nowhere", "THE band", "SONG"}, by_key},
        {"non-ASCII case is not", {std::nullopt, std::nullopt, "ÉTÉ", "été"}, std::nullopt},
        {"a track without primary artist has no name key", {std::nullopt, std::nullopt, "", "Lonely"},
         std::nullopt},
        {"an unavailable track is never used", {"h-gone", "/m/gone.flac", "The Band", "Gone"}, std::nullopt},
    };
    std::vector<std::int64_t> events;
    // Keeps the events in the order of the cases, so that one index finds both the event and its
    // expected track below.
    for (const auto& c : cases) events.push_back(add_orphan(c.snapshot));

    auto reattached = reattach_orphaned_play_events(db_.pool());
    ASSERT_TRUE(reattached) << reattached.error().message;
    // Four of the eight orphans find a track: two by hash, one by path, one by name. The other
    // four have to stay orphaned.
    EXPECT_EQ(*reattached, 4u);
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(track_of(events[i]), cases[i].expected) << cases[i].name;
    EXPECT_EQ(track_of(attached), by_path) << "an attached event keeps its track";

    // Exactly one more line is expected for each key, carrying the sum for that key and not one
    // line per event.
    EXPECT_EQ(logged("key=file_hash affected=2"), hash_logs_before + 1);
    EXPECT_EQ(logged("key=file_path affected=1"), path_logs_before + 1);
    EXPECT_EQ(logged("key=artist_title affected=1"), key_logs_before + 1);

    // Nothing is left that could match: a second run changes nothing.
    auto again = reattach_orphaned_play_events(db_.pool());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, 0u);
}

TEST_F(ReattachPlays, NoOrphansReadsNoTrack) {
    const std::int64_t track = add_track({"h", "/m/a.flac", "A", std::nullopt});
    // An attached event, so the table is not empty and the search for orphans has a row to leave
    // out.
    db_.exec("INSERT INTO play_event (track_id, played_at, listened_ms) VALUES (?, 1, 1)", track);
    // Declared before the pool so that it is destroyed after it.
    test::StatementRecorder recorder;
    auto pool = test::traced_profile_pool(db_.dir(), recorder);
    ASSERT_TRUE(pool);

    auto reattached = reattach_orphaned_play_events(*pool);
    ASSERT_TRUE(reattached) << reattached.error().message;
    EXPECT_EQ(*reattached, 0u);
    // One look for orphans is enough to end the pass: no page of tracks is read and no transaction
    // is committed.
    EXPECT_EQ(recorder.started("FROM play_event WHERE track_id IS NULL"), 1u);
    EXPECT_EQ(recorder.started(kTrackPageMarker), 0u);
    EXPECT_TRUE(recorder.commits().empty());
}

// Planning and applying are called separately here, which leaves room for another writer between
// them. The plan is therefore a proposal, and applying has to check again that the event is still
// orphaned and the track still available.
TEST_F(ReattachPlays, ChangesAfterPlanningAreRespected) {
    const std::int64_t kept = add_track({"h-kept", "/m/kept.flac", "Kept", std::nullopt});
    const std::int64_t vanishing = add_track({"h-vanishing", "/m/vanishing.flac", "Vanishing", std::nullopt});
    const std::int64_t other = add_track({"h-other", "/m/other.flac", "Other", std::nullopt});
    const std::int64_t raced = add_orphan({"h-kept", std::nullopt, std::nullopt, std::nullopt});
    const std::int64_t to_vanished = add_orphan({"h-vanishing", std::nullopt, std::nullopt, std::nullopt});
    // Matches the same track as the raced event, but by path, so the counts below show which of
    // the two was written.
    const std::int64_t plain = add_orphan({std::nullopt, "/m/kept.flac", std::nullopt, std::nullopt});

    auto plan = plan_play_event_reattachment(db_.pool());
    ASSERT_TRUE(plan) << plan.error().message;
    ASSERT_EQ(plan->size(), 3u);
    // Another writer: attaches one event elsewhere and takes a track away.
    db_.exec("UPDATE play_event SET track_id = ? WHERE id = ?", other, raced);
    db_.exec("UPDATE track SET is_available = 0 WHERE id = ?", vanishing);

    auto applied = apply_play_event_reattachment(db_.pool(), *plan);
    ASSERT_TRUE(applied) << applied.error().message;
    // Three events were planned and one was changed. The counts cover rows really updated, so both
    // planned hash matches drop out and by_hash is 0.
    EXPECT_EQ(*applied, (ReattachedPlays{.total = 1, .by_hash = 0, .by_path = 1, .by_artist_title = 0}));
    EXPECT_EQ(track_of(raced), other);
    EXPECT_EQ(track_of(to_vanished), std::nullopt);
    EXPECT_EQ(track_of(plain), kept);
}

// 5,000 tracks of which every tenth is unavailable: 4,500 to page through, so
// pages of 2000, 2000 and 500 and one empty page that ends the reading. 1,200
// orphans, among them the tracks on both sides of each page boundary.
TEST_F(ReattachPlays, PagesAndBatchesOverALargeLibrary) {
    // Holds the ids in ascending order, so an index here is also the position of a track in the
    // paged reading.
    std::vector<std::int64_t> available;
    {
        // The inner block gives up the connection and the transaction before the next step
        // acquires its own. One transaction for all rows also spares 5,000 separate commits.
        auto conn = db_.pool().acquire();
        ASSERT_TRUE(conn);
        auto tx = db::Transaction::begin(std::move(*conn));
        ASSERT_TRUE(tx);
        for (std::int64_t id = 1; id <= 5000; ++id) {
            // Ids 10, 20 and so on up to 5000 are unavailable, so positions and ids drift apart:
            // index 1999, the last of the first page, is id 2222, and index 2000 is id 2223.
            // Paging that confused the two would skip or repeat tracks.
            const bool is_available = id % 10 != 0;
            auto done = (*tx)->execute(
                "INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title,"
                " duration_ms, added_at, is_available) VALUES (?, ?, ?, ?, 1, 1, 't', 1000, 1, ?)",
                id, library_id_, "/m/" + std::to_string(id) + ".flac", "hash-" + std::to_string(id),
                std::int64_t{is_available ? 1 : 0});
            ASSERT_TRUE(done) << done.error().message;
            if (is_available) available.push_back(id);
        }
        ASSERT_TRUE(tx->commit());
    }
    ASSERT_EQ(available.size(), 4500u);

    // The first and last track and both sides of the boundaries at 2000 and 4000.
    std::set<std::size_t> picked = {0, 1999, 2000, 3999, 4000, 4499};
    // Fills up with 1, 4, 7 and so on until the set holds 1,200. Index 1999 is met again and adds
    // nothing, so the last one is 3583, well inside the 4,500 entries.
    for (std::size_t i = 1; picked.size() < 1200; i += 3) picked.insert(i);
    std::vector<std::pair<std::int64_t, std::int64_t>> expected;  // event, track
    {
        auto conn = db_.pool().acquire();
        ASSERT_TRUE(conn);
        auto tx = db::Transaction::begin(std::move(*conn));
        ASSERT_TRUE(tx);
        for (const std::size_t index : picked) {
            const std::int64_t track = available[index];
            auto done = (*tx)->execute(
                "INSERT INTO play_event (track_id, played_at, listened_ms, snapshot_hash) VALUES (NULL, 1, 1, ?)",
                "hash-" + std::to_string(track));
            ASSERT_TRUE(done) << done.error().message;
            // The row id has to be taken on this connection before the next insert replaces it.
            expected.emplace_back((*tx)->last_insert_rowid(), track);
        }
        // Orphans of unavailable tracks stay orphaned.
        ASSERT_TRUE((*tx)->execute("INSERT INTO play_event (track_id, played_at, listened_ms, snapshot_hash)"
                                   " VALUES (NULL, 1, 1, 'hash-10'), (NULL, 1, 1, 'hash-5000')"));
        ASSERT_TRUE(tx->commit());
    }

    test::StatementRecorder recorder;
    auto pool = test::traced_profile_pool(db_.dir(), recorder);
    ASSERT_TRUE(pool);
    auto reattached = reattach_orphaned_play_events(*pool);
    ASSERT_TRUE(reattached) << reattached.error().message;
    // The database holds 1,202 orphans; the two whose hashes belong to tracks 10 and 5000 do not
    // count.
    EXPECT_EQ(*reattached, 1200u);
    EXPECT_EQ(recorder.started(kTrackPageMarker), 4u);
    // One number per commit, the rows it changed: 1,200 updates in batches of at most 500.
    EXPECT_EQ(recorder.commits(), (std::vector<std::int64_t>{500, 500, 200}));

    // Counts mismatches first, so a broken pass gives one failure and not up to 1,200.
    std::size_t wrong = 0;
    for (const auto& [event, track] : expected) wrong += track_of(event) == track ? 0 : 1;
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(db_.integer("SELECT COUNT(*) FROM play_event WHERE track_id IS NULL"), 2);
}

// A failing update ends the pass: earlier batches stay, the open one is undone.
TEST_F(ReattachPlays, FailureKeepsCommittedBatchesOnly) {
    std::vector<std::int64_t> events;
    // 600 matches make one full batch of 500 and an open one of 100, in which the refused event
    // lies.
    for (int i = 0; i < 600; ++i) {
        const std::string hash = "h-" + std::to_string(i);
        add_track({hash, "/m/" + std::to_string(i) + ".flac", "t", std::nullopt});
        events.push_back(add_orphan({hash, std::nullopt, std::nullopt, std::nullopt}));
    }
    // The id is written into the SQL because a trigger body cannot hold bound parameters. Index
    // 550 lies in the middle of the second batch. ABORT undoes just the failing statement, so the
    // updates made earlier in that batch vanish only if the pass rolls its transaction back.
    db_.exec(
        "CREATE TRIGGER refuse_one BEFORE UPDATE OF track_id ON play_event WHEN new.id = " +
        std::to_string(events[550]) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");

    auto reattached = reattach_orphaned_play_events(db_.pool());
    ASSERT_FALSE(reattached);
    EXPECT_NE(reattached.error().message.find("refused"), std::string::npos);
    EXPECT_EQ(db_.integer("SELECT COUNT(*) FROM play_event WHERE track_id IS NOT NULL"), 500);
    // The last event of the committed batch and the first of the undone one mark the border
    // between what stays and what is lost.
    EXPECT_EQ(track_of(events[499]).has_value(), true);
    EXPECT_EQ(track_of(events[500]), std::nullopt);
}

// A stop ends the pass before its next batch: the batches written stay, the
// other events stay orphaned, and the next pass attaches them.
TEST_F(ReattachPlays, AStopEndsThePassBetweenBatchesAndTheNextPassAttachesTheRest) {
    for (int i = 0; i < 1200; ++i) {
        const std::string hash = "h-" + std::to_string(i);
        add_track({hash, "/m/" + std::to_string(i) + ".flac", "t", std::nullopt});
        add_orphan({hash, std::nullopt, std::nullopt, std::nullopt});
    }
    int looks = 0;
    // The callback answers whether to go on: true at the first look lets one batch be written,
    // false at the second ends the pass. Stopping is no error, so the result holds the 500 events
    // attached so far.
    auto stopped = reattach_orphaned_play_events(db_.pool(), [&looks] { return ++looks == 1; });
    ASSERT_TRUE(stopped) << stopped.error().message;
    EXPECT_EQ(*stopped, 500u);
    EXPECT_EQ(db_.integer("SELECT COUNT(*) FROM play_event WHERE track_id IS NULL"), 700);

    // Always true, so this pass is never stopped and writes the remaining 700 in two batches.
    auto rest = reattach_orphaned_play_events(db_.pool(), [] { return true; });
    ASSERT_TRUE(rest) << rest.error().message;
    EXPECT_EQ(*rest, 700u);
    EXPECT_EQ(db_.integer("SELECT COUNT(*) FROM play_event WHERE track_id IS NULL"), 0);
}

TEST_F(ReattachPlays, ClosedPoolIsAnError) {
    add_orphan({"h", std::nullopt, std::nullopt, std::nullopt});
    // A separate pool on the same files is closed, while the fixture's pool stays usable.
    auto pool = db::Pool::open(profile_db::pool_options(db_.dir() / "data.db", db_.dir() / "app.db"));
    ASSERT_TRUE(pool);
    (*pool)->close();
    auto reattached = reattach_orphaned_play_events(**pool);
    ASSERT_FALSE(reattached);
    EXPECT_EQ(reattached.error().kind, DatabaseError::Kind::PoolClosed);
}

// Orphans and tracks are read by column name: a snapshot or a track path stored
// as another type fails the pass instead of matching as the text its bytes spell.
TEST_F(ReattachPlays, AValueOfAnotherTypeFailsThePass) {
    const auto track = add_track({"h1", "/m/a.flac", "Song", std::nullopt});
    // The path is the event's sole evidence, so the pass cannot succeed through another key.
    const auto event = add_orphan({std::nullopt, "/m/a.flac", std::nullopt, std::nullopt});
    db_.exec("UPDATE play_event SET snapshot_path = CAST(snapshot_path AS BLOB) WHERE id = ?", event);
    auto count = reattach_orphaned_play_events(db_.pool());
    ASSERT_FALSE(count);
    EXPECT_NE(count.error().message.find("snapshot_path"), std::string::npos) << count.error().message;

    // Makes the orphan readable again; otherwise the pass would fail on the snapshot as before and
    // never show what it does with the track's path.
    db_.exec("UPDATE play_event SET snapshot_path = CAST(snapshot_path AS TEXT) WHERE id = ?", event);
    db_.exec("UPDATE track SET file_path = CAST(file_path AS BLOB) WHERE id = ?", track);
    count = reattach_orphaned_play_events(db_.pool());
    ASSERT_FALSE(count);
    EXPECT_NE(count.error().message.find("file_path"), std::string::npos) << count.error().message;
    // Neither failed pass may have attached the event, although the bytes of both paths are equal.
    EXPECT_EQ(track_of(event), std::nullopt);
}

}  // namespace
}  // namespace larkspin::scan
