// The artists an interface extension reads: only with the permission, only
// artists with available tracks, the most tracks first and then by canonical
// name without regard to case, at most 500.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "app/plugins/ui/artist_snapshot.hpp"
#include "support/active_profile.hpp"
#include "support/plugin_packages.hpp"

namespace larkspin::plugins::ui {
namespace {

constexpr int kArtists = 800;

class ArtistSnapshotTest : public test::ActiveProfileTest {
protected:
    void SetUp() override {
        test::ActiveProfileTest::SetUp();
        if (HasFatalFailure()) return;
        put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'L', 1, 1)");
        // Canonical names alternate in case and run against the ids, so neither
        // id order nor a case-sensitive sort gives the expected order.
        put("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 801) "
            "INSERT INTO artist (id, name, canonical_name) "
            "SELECT i, 'Artist ' || i, printf('%s%04d', CASE WHEN i % 2 THEN 'B' ELSE 'b' END, 2000 - i) FROM n");
        // Artist i has (i % 5) + 1 available tracks and one unavailable one; artist
        // 801 has only the unavailable one.
        put("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 801), "
            "k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < 6) "
            "INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, added_at, "
            "duration_ms, is_available) "
            "SELECT i * 10 + j, 1, '/m/' || (i * 10 + j), 'h', 1, 1, 't', 1, 1000, j < 6 FROM n, k "
            "WHERE j = 6 OR (j <= (i % 5) + 1 AND i <= 800)");
        put("INSERT INTO track_artist (track_id, artist_id, position) SELECT id, id / 10, 0 FROM track");
    }

    void install(const std::string& id, bool permitted) {
        const std::string extra = permitted ? "\n[permissions]\nlibrary_read_artists = true\n" : "";
        test::write_plugin(state->paths().plugin_paths().plugins, id,
                           test::plugin_manifest(id, "Ext", "1.0.0", "larkspin:ui/v1", extra));
    }
};

TEST_F(ArtistSnapshotTest, FiveHundredOfEightHundredInOrder) {
    install("viewer", true);
    auto snapshot = artist_snapshot(*state, "viewer", 1000);
    ASSERT_TRUE(snapshot) << snapshot.error().to_string();
    ASSERT_EQ(snapshot->size(), 500u);

    std::vector<std::tuple<int, std::string, std::uint64_t>> expected;  // (-tracks, folded name, id)
    for (int i = 1; i <= kArtists; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "b%04d", 2000 - i);
        expected.emplace_back(-((i % 5) + 1), name, static_cast<std::uint64_t>(i));
    }
    std::sort(expected.begin(), expected.end());
    for (std::size_t k = 0; k < snapshot->size(); ++k) {
        const auto& [negative_tracks, folded, id] = expected[k];
        const auto& got = (*snapshot)[k];
        ASSERT_EQ(got.id, id) << "row " << k;
        EXPECT_EQ(got.track_count, static_cast<std::uint32_t>(-negative_tracks));
        EXPECT_EQ(got.name, "Artist " + std::to_string(id));
    }
    auto few = artist_snapshot(*state, "viewer", 3);
    ASSERT_TRUE(few);
    EXPECT_EQ(few->size(), 3u);
}

TEST_F(ArtistSnapshotTest, NothingWithoutThePermissionOrAMatchingManifest) {
    install("blind", false);
    auto none = artist_snapshot(*state, "blind", 500);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    // A folder whose manifest names another id grants nothing.
    test::write_plugin(state->paths().plugin_paths().plugins, "renamed",
                       test::plugin_manifest("other", "Ext", "1.0.0", "larkspin:ui/v1",
                                             "\n[permissions]\nlibrary_read_artists = true\n"));
    EXPECT_TRUE(artist_snapshot(*state, "renamed", 500)->empty());
    EXPECT_TRUE(artist_snapshot(*state, "Not/An/Id", 500)->empty());
}

TEST(ArtistRow, OutOfRangeValuesAreClamped) {
    EXPECT_EQ(host_artist(PluginArtistRow{-4, "x", 7}), (host::HostArtist{0, "x", 7}));
    EXPECT_EQ(host_artist(PluginArtistRow{9, "y", std::int64_t{1} << 40}).track_count, 4294967295u);
}

}  // namespace
}  // namespace larkspin::plugins::ui
