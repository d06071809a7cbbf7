// Re-attaching orphaned play events: key order and the case rule of artist and title.
#include "core/repository/play_events.hpp"

#include <gtest/gtest.h>

namespace larkspin::play_events {
namespace {

// Hash, path and artist with title are three separate tables, and the match reports both the track
// id and the name of the key that found it.
TEST(MatchOrphan, KeysInOrder) {
    OrphanTables tables;
    // The tables point at different tracks so that the id shows which key decided. Event 1 hits 10
    // by hash and 20 by path and must come back as 10, so hash goes before path.
    tables.by_hash = {{"h-moved", 10}};
    tables.by_path = {{"/m/old.flac", 20}, {"/m/re-encoded.flac", 30}};
    // Event 4 carries this very title, but without an artist no key can be formed and the result
    // is empty.
    tables.by_artist_title = {{ArtistTitleKey::of("the band", "song"), 40}};
    struct Case {
        const char* name;
        OrphanEvent event;
        std::optional<OrphanMatch> expected;
    };
    const Case cases[] = {
        {"moved file found by hash though its old path is another track's",
         {1, "h-moved", "/m/old.flac", "x", "y"}, OrphanMatch{1, 10, "file_hash"}},
        {"re-encoded file found by path", {2, "h-new", "/m/re-encoded.flac", std::nullopt, std::nullopt},
         OrphanMatch{2, 30, "file_path"}},
        {"artist and title differ only in ASCII case", {3, "h-none", "/nowhere", "The BAND", "Song"},
         OrphanMatch{3, 40, "artist_title"}},
        {"title without artist never matches", {4, std::nullopt, std::nullopt, std::nullopt, "song"}, std::nullopt},
        {"no snapshot at all", {5, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(match_orphan(c.event, tables), c.expected) << c.name;
}

}  // namespace
}  // namespace larkspin::play_events
