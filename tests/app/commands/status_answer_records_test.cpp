// The small status answers as the interface reads them: one compact object,
// every key written in its order, absent values as null and empty lists as [].
#include <gtest/gtest.h>

#include <string>

#include "app/library/media/media_cache.hpp"
#include "app/playlists/import/import_records.hpp"
#include "app/playlists/release_radar/records.hpp"
#include "app/scrobbler/account_status.hpp"
#include "core/wire/codec.hpp"

namespace larkspin {
namespace {

// Each pair holds a written answer and the exact text it must equal, so a moved key, an added
// space or a dropped null fails the test. The size is 2^64-1, the largest unsigned 64-bit value,
// and must come out as plain digits, neither negative nor rounded. The two outcome values must
// appear as snake_case words rather than numbers.
TEST(StatusAnswerRecords, EveryKeyInOrderWithNullsAndEmptyLists) {
    using release_radar::ReleaseRadarOutcome;
    const std::pair<std::string, const char*> cases[] = {
        {wire::to_json(integration::LastfmStatus{true, false, std::nullopt}),
         R"({"configured":true,"connected":false,"username":null})"},
        {wire::to_json(integration::LastfmStatus{true, true, "rj"}), R"({"configured":true,"connected":true,"username":"rj"})"},
        {wire::to_json(integration::ListenBrainzStatus{}), R"({"connected":false,"username":null})"},
        {wire::to_json(library::media_cache::MediaCacheInfo{true, 18'446'744'073'709'551'615u, 3}),
         R"({"enabled":true,"sizeBytes":18446744073709551615,"fileCount":3})"},
        {wire::to_json(playlists::PlaylistImportResult{7, "Mix", 12, 0, 2}),
         R"({"playlist_id":7,"name":"Mix","imported":12,"placeholders":0,"duplicates":2})"},
        {wire::to_json(release_radar::ReleaseRadarStatus{}),
         R"({"releases":[],"followed":0,"checked":0,"due":0,"last_checked_at":null,"scanning":false,"playlist_id":null})"},
        {wire::to_json(release_radar::ReleaseRadarScanResult{ReleaseRadarOutcome::RateLimited, 4, 9}),
         R"({"outcome":"rate_limited","checked":4,"due":9})"},
        {wire::to_json(release_radar::ReleaseRadarScanResult{ReleaseRadarOutcome::ProfileChanged, 0, 0}),
         R"({"outcome":"profile_changed","checked":0,"due":0})"},
    };
    // The left side is a std::string, so the characters are compared and not the pointers. EXPECT
    // lets the remaining cases run after a mismatch.
    for (const auto& [written, want] : cases) EXPECT_EQ(written, want);
}

TEST(StatusAnswerRecords, AReleaseWritesItsKeysInOrder) {
    // checked, due and scanning are left untouched here, so their defaults must be written as 0, 0
    // and false between the fields that are set.
    release_radar::ReleaseRadarStatus status;
    // The values are positional and must follow the member order of the release record: the first
    // nullopt lands in primary_type and the second in cover_path.
    status.releases.push_back({"rg-1", "New", 5, "Band", "Band & Guest", "2026-03", std::nullopt, {"Live", "Remix"},
                               std::nullopt, "https://musicbrainz.org/release-group/rg-1", {3, 4}, "album", 99});
    status.followed = 2;
    status.last_checked_at = 1000;
    status.playlist_id = 8;
    // The nested release is held to the same exact text, with the ampersand in the credit written
    // unescaped.
    EXPECT_EQ(wire::to_json(status),
              R"({"releases":[{"id":"rg-1","title":"New","artist_id":5,"artist_name":"Band",)"
              R"("artist_credit":"Band & Guest","first_release_date":"2026-03","primary_type":null,)"
              R"("secondary_types":["Live","Remix"],"cover_path":null,)"
              R"("musicbrainz_url":"https://musicbrainz.org/release-group/rg-1","track_ids":[3,4],)"
              R"("matched_by":"album","discovered_at":99}],"followed":2,"checked":0,"due":0,)"
              R"("last_checked_at":1000,"scanning":false,"playlist_id":8})");
}

}  // namespace
}  // namespace larkspin
