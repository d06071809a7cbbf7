/*
 * Fetches a front image from the archive and, as a separate step, links an already stored image to
 * an album. The two halves share no state: the link takes only the image's hash and format.
 * attach_archive_cover looks at the album first, then finds or adds the artwork row and passes its
 * id to fill_album_cover, which updates the album and marks the decision.
 */
#include "core/enrichment/cover_store.hpp"

#include "core/enrichment/changed_rows.hpp"
#include "core/scanner/upserts/artwork.hpp"
#include "core/scanner/upserts/row_id.hpp"

namespace larkspin::enrichment {
namespace {

constexpr std::string_view kArchiveErrorPrefix = "cover art archive: ";
constexpr std::string_view kAlbumWithoutCover = "SELECT artwork_id IS NULL FROM album WHERE id = ?";
// The NULL test sits in the update itself, so an existing cover is kept even when fill_album_cover
// is called without the earlier look.
constexpr std::string_view kCoverLink =
    "UPDATE album SET artwork_id = ?, artwork_source = ? WHERE id = ? AND artwork_id IS NULL";
constexpr std::string_view kCoverFilled = "UPDATE musicbrainz_album SET filled_cover = 1 WHERE album_id = ?";

}  // namespace

namespace engine {

tl::expected<std::optional<std::string>, std::string> fetch_front_cover(
    const metadata::coverartarchive::CoverArtArchiveClient& client, std::string_view mbid, bool release_group) {
    auto image = client.fetch_front(mbid, release_group);
    if (!image) return tl::unexpected(std::string(kArchiveErrorPrefix) + image.error().display());
    return std::move(*image);
}

tl::expected<bool, DatabaseError> attach_archive_cover(db::SqliteConnection& conn, std::int64_t album_id,
                                                       const std::string& artwork_hash, const std::string& format) {
    auto without = scanner::upserts::optional_row_id(conn, kAlbumWithoutCover, album_id);
    if (!without) return tl::unexpected(without.error());
    // An unknown album (no row) and one with a cover (0) both stop here, before an artwork row is
    // added that nothing would link to.
    if (without->value_or(0) == 0) return false;
    auto artwork = scanner::upserts::upsert_artwork(conn, {artwork_hash, format, scanner::ArtworkSource::Manual});
    if (!artwork) return tl::unexpected(artwork.error());
    return enrichment_store::fill_album_cover(conn, album_id, *artwork);
}

}  // namespace engine

namespace enrichment_store {

tl::expected<bool, DatabaseError> fill_album_cover(db::SqliteConnection& conn, std::int64_t album_id,
                                                   std::int64_t artwork_id) {
    auto linked = changed_rows(conn, kCoverLink, artwork_id, kArchiveCoverSource, album_id);
    if (!linked) return tl::unexpected(linked.error());
    // With nothing linked the decision must stay unmarked, or an undo would take away a cover it
    // never set.
    if (*linked == 0) return false;
    if (auto r = scanner::upserts::run_bound(conn, kCoverFilled, album_id); !r) return tl::unexpected(r.error());
    return true;
}

}  // namespace enrichment_store
}  // namespace larkspin::enrichment
