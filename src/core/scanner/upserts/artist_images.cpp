/*
 * Gives artists that have no picture one found from the paths of their tracks. During a scan,
 * assign_from_folder pairs the credited names with their ids, passes over pairs of artist and
 * folder already in the shared state, and searches for the rest; leave_folder trims that state as
 * the scan moves on, so the files of one folder should come together. link_va_artist_image works
 * from stored albums instead. Both end in link_local_artist_image, whose update fills only an
 * empty artwork_id, so a picture already set stays.
 */
#include "core/scanner/upserts/artist_images.hpp"

#include <string_view>
#include <unordered_map>

#include "core/base/netlib_uri.hpp"
#include "core/canonical/names.hpp"
#include "core/db/sqlite.hpp"
#include "core/scanner/upserts/row_id.hpp"

namespace larkspin::scanner::artist_images {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kVariousArtistsName = "Various Artists";

// The answer is whether a row came back. An id with no artist row therefore also reads as having
// no artwork, and the later update then changes nothing.
tl::expected<bool, DatabaseError> artist_has_artwork(db::SqliteConnection& conn, std::int64_t artist_id) {
    // Cached: a scan asks once per artist of each new folder it writes.
    auto stmt = conn.bound("SELECT 1 FROM artist WHERE id = ? AND artwork_id IS NOT NULL", artist_id);
    if (!stmt) return tl::unexpected(stmt.error());
    return (*stmt)->step();
}


}  // namespace

// The artwork row is stored first because the update needs its id. Success does not prove a link:
// an artist that already has a picture is left alone without an error.
tl::expected<void, DatabaseError> link_local_artist_image(db::SqliteConnection& conn, std::int64_t artist_id,
                                                          const ArtworkInput& picture) {
    auto artwork_id = upserts::upsert_artwork(conn, picture);
    if (!artwork_id) return tl::unexpected(artwork_id.error());
    return upserts::run_bound(conn, "UPDATE artist SET artwork_id = ? WHERE id = ? AND artwork_id IS NULL",
                              *artwork_id, artist_id);
}

// The three answers differ: none when no such artist lacks a picture (it is absent or already has
// one), false when its tracks led to no picture, true when one was linked.
tl::expected<std::optional<bool>, DatabaseError> link_va_artist_image(db::SqliteConnection& conn,
                                                                      const fs::path& artwork_folder) {
    const std::string key = canonical::canonicalize(kVariousArtistsName);
    auto artist = conn.prepare("SELECT id FROM artist WHERE canonical_name = ? AND artwork_id IS NULL");
    if (!artist) return tl::unexpected(artist.error());
    if (auto bound = artist->bind_all(key); !bound) return tl::unexpected(bound.error());
    auto found = artist->step();
    if (!found) return tl::unexpected(found.error());
    if (!*found) return std::optional<bool>{};
    const std::int64_t artist_id = artist->column_int64(0);

    // The limit bounds the search for an artist that may own a great many tracks. With no
    // ordering, which 16 are taken is not fixed, so a false answer speaks for that sample only.
    auto tracks = conn.prepare(
        "SELECT t.file_path FROM track t JOIN album a ON a.id = t.album_id"
        " WHERE a.artist_id = ? AND t.is_available = 1 LIMIT 16");
    if (!tracks) return tl::unexpected(tracks.error());
    if (auto bound = tracks->bind_all(artist_id); !bound) return tl::unexpected(bound.error());
    std::vector<std::string> paths;
    while (true) {
        auto row = tracks->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) break;
        // A null path is skipped, not treated as a failure.
        if (auto path = tracks->column_text(0)) paths.push_back(std::move(*path));
    }
    // The tracks share their folders above, the library's root among them, which
    // may hold thousands of entries: each folder is listed once.
    FolderImageCache listings;
    for (const auto& path : paths) {
        // The first picture found ends the search, so later paths are not looked at.
        if (auto picture = find_artist_image_in(path, key, artwork_folder, listings)) {
            if (auto linked = link_local_artist_image(conn, artist_id, *picture); !linked)
                return tl::unexpected(linked.error());
            return std::optional<bool>{true};
        }
    }
    return std::optional<bool>{false};
}

// Going from "/m/A/01.flac" to "/m/A/02.flac" keeps the handled pairs, since both cut to "/m/A";
// going on to "/m/B/01.flac" drops those of "/m/A". A next track without a slash, such as an empty
// one after the last file, drops them too. Only pairs of exactly the folder left go, not those of
// folders below it.
void leave_folder(ArtistImageScanState& state, std::string_view left_track, std::string_view next_track) {
    state.cache.forget_folders_left(left_track, next_track);
    const std::size_t left_cut = left_track.rfind('/');
    const std::size_t next_cut = next_track.rfind('/');
    if (left_cut == std::string_view::npos) return;
    const std::string_view left = left_track.substr(0, left_cut);
    if (next_cut != std::string_view::npos && next_track.substr(0, next_cut) == left) return;
    std::erase_if(state.handled, [left](const auto& pair) { return pair.second == left; });
}

// Splits the credit and hands over to the overload below; a track without a credit is a success
// with nothing done.
tl::expected<void, DatabaseError> assign_from_folder(db::SqliteConnection& conn,
                                                     std::span<const std::int64_t> artist_ids,
                                                     std::string_view track_path,
                                                     const std::optional<std::string>& credit,
                                                     const std::vector<std::string>& musicbrainz_ids,
                                                     const fs::path& artwork_folder, ArtistImageScanState& state) {
    if (!credit) return {};
    return assign_from_folder(conn, artist_ids, track_path, upserts::credited_artists(credit, musicbrainz_ids),
                              artwork_folder, state);
}

// The ids must follow the order of the credit, one for each artist whose key is not empty. With
// keys "a", "", "b" and ids 4, 9, "a" gets 4 and "b" gets 9.
tl::expected<void, DatabaseError> assign_from_folder(db::SqliteConnection& conn,
                                                     std::span<const std::int64_t> artist_ids,
                                                     std::string_view track_path,
                                                     const std::vector<upserts::CreditedArtist>& artists,
                                                     const fs::path& artwork_folder, ArtistImageScanState& state) {
    if (artists.empty() || netlib_uri::is_network_uri_bytes(track_path)) return {};
    // The folder by its text: every file of a folder names it alike.
    const std::size_t cut = track_path.rfind('/');
    const std::optional<std::string_view> folder =
        cut == std::string_view::npos ? std::nullopt : std::optional(track_path.substr(0, cut));
    // Made on the first call and kept, as this runs for file after file.
    static const std::string va_key = canonical::canonicalize(kVariousArtistsName);
    // Counted once: a count per artist made a credit of many names cost the
    // square of its length.
    std::unordered_map<std::string_view, std::size_t> key_counts;
    // The map's keys are views into the strings of `artists`, which must stay unchanged while it
    // is in use.
    key_counts.reserve(artists.size());
    for (const auto& artist : artists) ++key_counts[artist.key];

    std::size_t next_id = 0;
    for (const auto& artist : artists) {
        const std::string& key = artist.key;
        if (key.empty()) continue;  // takes no id
        if (next_id == artist_ids.size()) break;
        // The id is taken before the skips below, or later names would shift. With keys "a", "a",
        // "b" and ids 4, 5, 9, both "a" entries are passed over and "b" still gets 9.
        const std::int64_t artist_id = artist_ids[next_id++];
        // Two names with one key: which id belongs to which is unknown.
        if (key_counts[key] > 1) continue;
        // Marked before the look-up, so an artist that has artwork, or for whom no picture is
        // found, costs nothing more for the other files of the folder. A path without a slash has
        // no folder to remember and is searched on each call.
        if (folder) {
            if (state.handled.contains(std::pair(artist_id, *folder))) continue;
            state.handled.emplace(artist_id, std::string(*folder));
        }
        // The shared artist of compilations gets no picture from a single track's folder;
        // link_va_artist_image does that search.
        if (key == va_key) continue;
        auto has_artwork = artist_has_artwork(conn, artist_id);
        if (!has_artwork) return tl::unexpected(has_artwork.error());
        // Asked before the search, which spares the folder listings and an artwork row that would
        // stay unlinked.
        if (*has_artwork) continue;
        if (auto picture = find_artist_image_in(track_path, key, artwork_folder, state.cache)) {
            if (auto linked = link_local_artist_image(conn, artist_id, *picture); !linked) return linked;
        }
    }
    return {};
}

}  // namespace larkspin::scanner::artist_images
