#pragma once
// Linking pictures found beside the tracks to artists that have none yet; a
// picture from the user or a metadata service is never replaced. Statements run
// on the caller's connection; file lookups block.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/scanner/extract/artist_images.hpp"
#include "core/scanner/upserts/artwork.hpp"
#include "core/scanner/upserts/credited_artist.hpp"

namespace larkspin::db {
class SqliteConnection;
}

namespace larkspin::scanner::artist_images {

// Orders (artist, folder text) pairs, and finds one by a view of its folder's
// text, so a pair tried before costs no copy of the folder.
struct ArtistFolderBefore {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        if (a.first != b.first) return a.first < b.first;
        return std::string_view(a.second) < std::string_view(b.second);
    }
};

// What one folder scan keeps across its calls of assign_from_folder: the (artist,
// folder) pairs already tried, the folder by its path text (every file of a scan
// names its folder the same way; comparing paths part by part cost the writer
// more than the look-up it saved), and the folder listings, which the scan's
// readers may fill while its writer picks from them. One scan at a time.
struct ArtistImageScanState {
    std::set<std::pair<std::int64_t, std::string>, ArtistFolderBefore> handled;
    FolderImageCache cache;
};

// A caller going through a walk's files in order leaves `left_track` for
// `next_track`: the pairs tried for the folder of the first, when the second
// lies in another, and the folder lists the second does not look in are
// dropped (FolderImageCache::forget_folders_left). A pair met again is tried
// again: the same look-up, which links nothing to an artist that has artwork.
void leave_folder(ArtistImageScanState& state, std::string_view left_track, std::string_view next_track);

// Stores the artwork row and links it to the artist when the artist still has no
// artwork; the row stays either way.
tl::expected<void, DatabaseError> link_local_artist_image(db::SqliteConnection& conn, std::int64_t artist_id,
                                                          const ArtworkInput& picture);

// For the shared "Various Artists" artist without artwork: looks beside up to 16
// of its albums' available tracks. None when there is no such artist (or it has
// artwork), true when a picture was linked, false when none was found.
tl::expected<std::optional<bool>, DatabaseError> link_va_artist_image(db::SqliteConnection& conn,
                                                                      const std::filesystem::path& artwork_folder);

// For a local track: each credited artist (names of `credit` paired in order with
// `artist_ids`) that has no artwork gets a picture found near the track. Names
// that share a key, "Various Artists" and (artist, folder) pairs tried before in
// this scan are skipped; network-library tracks are not looked at.
tl::expected<void, DatabaseError> assign_from_folder(db::SqliteConnection& conn,
                                                     std::span<const std::int64_t> artist_ids,
                                                     std::string_view track_path,
                                                     const std::optional<std::string>& credit,
                                                     const std::vector<std::string>& musicbrainz_ids,
                                                     const std::filesystem::path& artwork_folder,
                                                     ArtistImageScanState& state);

// The same for a credit already split (see credited_artist.hpp).
tl::expected<void, DatabaseError> assign_from_folder(db::SqliteConnection& conn,
                                                     std::span<const std::int64_t> artist_ids,
                                                     std::string_view track_path,
                                                     const std::vector<upserts::CreditedArtist>& artists,
                                                     const std::filesystem::path& artwork_folder,
                                                     ArtistImageScanState& state);

}  // namespace larkspin::scanner::artist_images
