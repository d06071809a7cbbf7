// The cover a starting local track is published with: the album-metadata cache
// first, then one online enrichment an hour per album and profile, nothing while
// offline, over a scanned library ("Short" on the album "First").
#include "app/discord_presence/publish.hpp"

#include <gtest/gtest.h>

#include "support/scrobble_profile.hpp"

namespace larkspin::test {
namespace {

class PublishCoverTest : public ScrobbleProfileTest {
protected:
    // The enrichment stand-in: counts its calls and finds no cover.
    discord_presence::AlbumCoverFetcher fetcher{[this](db::Pool&, std::int64_t album_id)
                                                    -> tl::expected<std::optional<std::string>, std::string> {
        fetched.push_back(album_id);
        return std::optional<std::string>{};
    }};
    std::vector<std::int64_t> fetched;

    std::optional<std::string> cover(std::int64_t profile) {
        return discord_presence::resolve_cover(pool(), profile, track_id("Short"), &fetcher);
    }
    std::int64_t album_id() { return std::stoll(profile_sql("SELECT album_id FROM track WHERE title = 'Short'")); }
};

TEST_F(PublishCoverTest, ACachedCoverIsUsedWithoutEnrichment) {
    app_sql("INSERT INTO metadata_album (deezer_id, title, cover_url, fetched_at, expires_at) "
            "VALUES (77, 'First', 'https://covers.example/77.jpg', 0, 0)");
    profile_sql("UPDATE album SET deezer_id = 77 WHERE title = 'First'");
    EXPECT_EQ(cover(profile_id + 100), "https://covers.example/77.jpg");
    EXPECT_TRUE(fetched.empty());
}

TEST_F(PublishCoverTest, AnAlbumWithoutACoverIsEnrichedOnceAnHourPerProfileAndNeverOffline) {
    offline::set_offline(true);
    EXPECT_EQ(cover(profile_id + 200), std::nullopt);
    EXPECT_TRUE(fetched.empty());
    offline::set_offline(false);

    EXPECT_EQ(cover(profile_id + 200), std::nullopt);
    EXPECT_EQ(cover(profile_id + 200), std::nullopt);  // remembered: not tried again
    EXPECT_EQ(cover(profile_id + 201), std::nullopt);  // another profile, the same album id
    EXPECT_EQ(fetched, (std::vector<std::int64_t>{album_id(), album_id()}));
}

// The cached cover is read by column name: one stored as another type is a
// failed cache read (logged), never a cover, and the enrichment is tried.
TEST_F(PublishCoverTest, ACoverStoredAsAnotherTypeIsAFailedCacheRead) {
    app_sql("INSERT INTO metadata_album (deezer_id, title, cover_url, fetched_at, expires_at) "
            "VALUES (78, 'First', CAST('https://covers.example/78.jpg' AS BLOB), 0, 0)");
    profile_sql("UPDATE album SET deezer_id = 78 WHERE title = 'First'");
    const auto album = album_id();
    EXPECT_EQ(cover(profile_id + 300), std::nullopt);  // the cache read failed; enrichment was tried
    EXPECT_EQ(fetched, (std::vector<std::int64_t>{album}));
}

}  // namespace
}  // namespace larkspin::test
