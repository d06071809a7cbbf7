/*
 * Tests playlist reading and writing against a migrated profile database that the fixture builders
 * fill. Reads go through the repository, which works from the pool, while create and append_tracks
 * run on a connection the test has acquired and keeps. The stored order is checked by a direct
 * query, so it doesn't rest on the repository's own reading. The last test needs no database and
 * fixes the JSON text of one record.
 */
#include <gtest/gtest.h>

#include "core/repository/playlists.hpp"
#include "core/wire/codec.hpp"
#include "profile_fixture.hpp"

namespace larkspin {
namespace {

class Playlists : public ::testing::Test {
protected:
    // This has to stay the first member: members are initialised in order of declaration, repo
    // takes its pool and lib inserts a row through it.
    test::ProfileDb db;
    PlaylistRepository repo{db.pool()};
    std::int64_t lib = db.library("L");

    // Gives pairs of track id and position in stored order. It takes a connection of its own, so
    // the pool must be able to lend another one while a test still holds its first.
    std::vector<std::pair<std::int64_t, std::int64_t>> entries(std::int64_t playlist) {
        std::vector<std::pair<std::int64_t, std::int64_t>> out;
        auto conn = db.pool().acquire();
        auto stmt = (*conn)->prepare("SELECT track_id, position FROM playlist_track WHERE playlist_id = ? ORDER BY position");
        (void)stmt->bind(1, playlist);
        while (*stmt->step()) out.emplace_back(stmt->column_int64(0), stmt->column_int64(1));
        return out;
    }
};

TEST_F(Playlists, CountsOnlyAvailableEntriesAndEveryPlaceholder) {
    const auto pl = db.playlist("P");
    // The entry of this unavailable track stays in the playlist, yet neither its count nor its
    // 1000 ms may show in the totals.
    const auto gone = db.track({.library_id = lib, .title = "g", .duration_ms = 1000, .available = false});
    db.entry(pl, gone, 0);
    db.exec("INSERT INTO playlist_placeholder (playlist_id, position, title, source, added_at) VALUES (?, 1, 'x', 'm3u', 0)", pl);
    auto got = repo.get(pl);
    ASSERT_TRUE(got && *got) << (got ? "" : got.error().to_string());
    EXPECT_EQ((*got)->track_count, 0);
    EXPECT_EQ((*got)->total_duration_ms, 0);
    EXPECT_EQ((*got)->placeholder_count, 1);
    EXPECT_EQ((*got)->cover_path, std::nullopt);
    EXPECT_EQ((*got)->profile_id, 0);

    const auto here = db.track({.library_id = lib, .title = "h", .duration_ms = 2500});
    // The placeholder has position 1 too. Entries and placeholders are rows of separate tables, so
    // both can carry the same number.
    db.entry(pl, here, 1);
    EXPECT_EQ((*repo.get(pl))->track_count, 1);
    // The sum is 2500 and not 3500, because the unavailable track is still left out.
    EXPECT_EQ((*repo.get(pl))->total_duration_ms, 2500);
    EXPECT_EQ(*repo.get(pl + 100), std::nullopt);
}

TEST_F(Playlists, ListByPositionThenNewestAndContainingSkipsSmart) {
    EXPECT_TRUE(repo.list()->empty());
    // The arguments after the name are updated_at and position. Three playlists share position 0
    // and are sorted by time downwards, 20, 10, 5; "Later" has the newest time, 30, but its
    // position 1 puts it last.
    const auto older = db.playlist("Older", 10), newer = db.playlist("Newer", 20), pinned = db.playlist("Later", 30, 1);
    const auto smart = db.playlist("Smart", 5, 0, true);
    auto listed = repo.list();
    ASSERT_TRUE(listed);
    std::vector<std::int64_t> ids;
    for (const auto& p : *listed) ids.push_back(p.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{newer, older, smart, pinned}));

    const auto t = db.track({.library_id = lib, .title = "t"});
    db.entry(older, t, 0);
    // The smart playlist holds the same track as "Older", so only the smart flag can keep it out
    // of the answer.
    db.entry(smart, t, 0);
    EXPECT_EQ(*repo.containing_track(t), std::vector<std::int64_t>{older});
    EXPECT_EQ(*repo.name(newer), "Newer");
    EXPECT_EQ(*repo.name(4242), std::nullopt);
}

TEST_F(Playlists, CreateAndAppendKeepEntriesConsecutive) {
    auto conn = db.pool().acquire();
    // The single time given as now becomes both created_at and updated_at. Two playlists may share
    // a name, since the second create succeeds with another id.
    const auto p1 = playlist_repo::create(**conn, {.name = "Same", .description = std::nullopt, .color_id = "violet",
                                                   .color_mode = "auto", .icon_id = "music", .now = 5});
    const auto p2 = playlist_repo::create(**conn, {.name = "Same", .description = "d", .color_id = "violet",
                                                   .color_mode = "manual", .icon_id = "music", .now = 6});
    ASSERT_TRUE(p1 && p2) << (p1 ? "" : p1.error().message);
    EXPECT_NE(*p1, *p2);
    auto got = repo.get(*p1);
    ASSERT_TRUE(got && *got);
    EXPECT_FALSE((*got)->is_smart);
    EXPECT_TRUE((*got)->cover_is_auto);
    EXPECT_EQ((*got)->position, 0);
    EXPECT_EQ((*got)->created_at, 5);
    EXPECT_EQ((*got)->updated_at, 5);
    EXPECT_EQ((*repo.get(*p2))->description, "d");

    const auto a = db.track({.library_id = lib, .title = "a"}), b = db.track({.library_id = lib, .title = "b"}),
               c = db.track({.library_id = lib, .title = "c"});
    // A track that is already in the playlist, or comes twice in the list, is skipped, and the
    // result counts what was added: a, b, a adds 2, then b, c adds only c at position 2.
    EXPECT_EQ(*playlist_repo::append_tracks(**conn, *p1, std::vector<std::int64_t>{a, b, a}, 10), 2u);
    EXPECT_EQ(*playlist_repo::append_tracks(**conn, *p1, std::vector<std::int64_t>{b, c}, 11), 1u);
    EXPECT_EQ(entries(*p1), (std::vector<std::pair<std::int64_t, std::int64_t>>{{a, 0}, {b, 1}, {c, 2}}));
    // An empty list must leave the playlist untouched, so updated_at stays 11 and doesn't become
    // 99.
    EXPECT_EQ(*playlist_repo::append_tracks(**conn, *p1, std::vector<std::int64_t>{}, 99), 0u);
    EXPECT_EQ((*repo.get(*p1))->updated_at, 11);

    // An entry at 7 with nothing before it tells the two ways of numbering apart: the next
    // position follows the highest one and is 8, where counting the entries would give 1.
    db.exec("INSERT INTO playlist_track (playlist_id, track_id, position, added_at) VALUES (?, ?, 7, 0)", *p2, a);
    EXPECT_EQ(*playlist_repo::append_tracks(**conn, *p2, std::vector<std::int64_t>{b}, 12), 1u);
    EXPECT_EQ(entries(*p2), (std::vector<std::pair<std::int64_t, std::int64_t>>{{a, 7}, {b, 8}}));
}

TEST(PlaylistRecordJson, AbsentTextsAreNullAndFlagsAreNumbers) {
    PlaylistRecord p;
    p.id = 4;
    p.name = "Road";
    p.color_id = "teal";
    p.color_mode = "auto";
    p.icon_id = "music";
    p.position = 2;
    p.created_at = 10;
    p.updated_at = 20;
    p.track_count = 3;
    p.total_duration_ms = 540000;
    // The whole text is compared, so the order of the keys and the presence of unset fields are
    // part of what callers get. Here profile_id, is_smart, cover_is_auto and placeholder_count
    // show their defaults 0, 0, 1 and 0.
    EXPECT_EQ(wire::to_json(p),
              R"({"id":4,"profile_id":0,"name":"Road","description":null,"color_id":"teal","color_mode":"auto",)"
              R"("icon_id":"music","is_smart":0,"cover_hash":null,"cover_path":null,"cover_is_auto":1,"position":2,)"
              R"("created_at":10,"updated_at":20,"track_count":3,"total_duration_ms":540000,"placeholder_count":0,)"
              R"("smart_rules":null})");
}

}  // namespace
}  // namespace larkspin
