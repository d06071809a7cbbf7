#pragma once
// The ORDER BY clauses of the album and artist listings. The interface's sort key
// and direction only choose among fixed texts; they never reach the SQL.
//
// The direction counts when it is exactly "asc" or "desc" in any ASCII letter
// case; anything else (or none) takes the key's default direction. A key outside a
// function's table (or none) gives that function's default clause. Only the chosen
// key follows the direction; tie-breaks are always ascending.
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::library::browse {

// For list_albums: names al.year, al.canonical_title, ar.canonical_name and
// MIN(t.added_at). Keys "added_at", "year" (both newest first by default),
// "artist", "title".
std::string_view album_order_clause(const std::optional<std::string>& key, const std::optional<std::string>& direction);

// The album order a key and direction choose, for the album lists that sort
// their rows in our own code; the same choice as album_order_clause makes (and
// library_album_order_clause, whose table has the same keys and defaults).
enum class AlbumOrderKey { Default, AddedAt, Year, Artist, Title };
struct AlbumOrder {
    AlbumOrderKey key = AlbumOrderKey::Default;
    bool descending = false;
};
AlbumOrder album_order(const std::optional<std::string>& key, const std::optional<std::string>& direction);

// For list_library_albums: result columns added_at, year, sort_artist, sort_title.
std::string_view library_album_order_clause(const std::optional<std::string>& key,
                                            const std::optional<std::string>& direction);

// For list_artists: ar.canonical_name and result columns track_count,
// album_count. Keys "name", "albums_count", "tracks_count" (counts: most first
// by default).
std::string_view artist_order_clause(const std::optional<std::string>& key, const std::optional<std::string>& direction);

// For list_library_artists: result columns sort_name, track_count, album_count.
std::string_view library_artist_order_clause(const std::optional<std::string>& key,
                                             const std::optional<std::string>& direction);

}  // namespace larkspin::library::browse
