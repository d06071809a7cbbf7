#pragma once
// Album covers from the Cover Art Archive for applied decisions: the download of
// a release's (or release group's) front image, and the link of a stored image
// to an album that still has no cover, remembered on the decision so that an
// undo removes exactly that cover. The link runs on the caller's connection in
// its write transaction. Blocking.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/sqlite.hpp"
#include "core/metadata/cover_art_archive.hpp"

namespace larkspin::enrichment {

// The album's cover source once the archive's image is linked.
inline constexpr std::string_view kArchiveCoverSource = "coverartarchive";

namespace engine {

// The front image; none when the archive has none or the id is not a
// MusicBrainz one. A failure's text starts "cover art archive: ".
tl::expected<std::optional<std::string>, std::string> fetch_front_cover(
    const metadata::coverartarchive::CoverArtArchiveClient& client, std::string_view mbid, bool release_group);

// Links the stored image (found or added by its hash) to the album when the
// album has no cover; true when it did.
tl::expected<bool, DatabaseError> attach_archive_cover(db::SqliteConnection& conn, std::int64_t album_id,
                                                       const std::string& artwork_hash, const std::string& format);

}  // namespace engine

namespace enrichment_store {

// The store half of the link: only where the album still has no cover, and then
// the decision records that it set it.
tl::expected<bool, DatabaseError> fill_album_cover(db::SqliteConnection& conn, std::int64_t album_id,
                                                   std::int64_t artwork_id);

}  // namespace enrichment_store
}  // namespace larkspin::enrichment
