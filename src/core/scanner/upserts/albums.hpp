#pragma once
// Finding or creating the album row of a stored track. An album is its canonical
// title together with the artist it is filed under: the album artist the file
// names, the shared "Various Artists" artist for a flagged compilation, or else
// the track's own artist. A compilation flagged on some files only would split by
// track artist, so an unflagged file without an album-artist tag also joins a
// compilation of the same title that already has a track in its folder.
//
// Statements run in order on the caller's connection (normally inside its write
// transaction); no lock of their own, no retry.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/sqlite.hpp"
#include "core/scanner/upserts/upsert_cache.hpp"

namespace larkspin::scanner::upserts {

// The shared artist of every compilation, and the album-artist text of an
// untagged one.
inline constexpr std::string_view kVariousArtists = "Various Artists";

struct ResolvedAlbumArtist {
    std::optional<std::int64_t> artist_id;
    std::optional<std::string> album_artist;  // the text stored on the album
    bool operator==(const ResolvedAlbumArtist&) const = default;
};

// The artist an album is filed under: the album artist when given and not blank
// (created when missing), "Various Artists" for a compilation, else
// `fallback_artist` (possibly none, then with no album-artist text).
tl::expected<ResolvedAlbumArtist, DatabaseError> resolve_album_artist(std::optional<std::int64_t> fallback_artist,
                                                                      db::SqliteConnection& conn,
                                                                      std::optional<std::string_view> album_artist,
                                                                      std::optional<std::string_view> album_artist_mbid,
                                                                      bool compilation);

struct AlbumUpsert {
    std::optional<std::int64_t> fallback_artist;  // the track's primary artist
    std::optional<std::int64_t> year;
    std::string_view title;
    std::string_view file_path;                    // as stored in track.file_path
    std::optional<std::string_view> album_artist;  // absent when the file has no tag
    std::optional<std::string_view> album_artist_mbid;
    bool compilation = false;
    // The title's canonical key and pinyin blob when the file's reader made them
    // already (see extract/derived_titles.hpp); made here when absent.
    std::optional<std::string_view> key;
    std::optional<std::string_view> pinyin;
    // The trimmed album artist's canonical key, made by the reader the same way;
    // made here when absent (and for the compilations' own artist).
    std::optional<std::string_view> album_artist_key;
};

// The album row of the track, found or created; none when the title is blank.
// A found album only ever gains an album-artist text and the compilation flag;
// its year and pinyin are those of the file that created it.
tl::expected<std::optional<std::int64_t>, DatabaseError> upsert_album(db::SqliteConnection& conn,
                                                                      const AlbumUpsert& input);

// The same through the memo of a scan: an album it met before costs no look-up,
// nor an update that would change nothing; the album artist is resolved
// through the memo's artists. The memo's rules hold (see upsert_cache.hpp).
tl::expected<std::optional<std::int64_t>, DatabaseError> upsert_album(UpsertCache& cache,
                                                                      db::SqliteConnection& conn,
                                                                      const AlbumUpsert& input);

}  // namespace larkspin::scanner::upserts
