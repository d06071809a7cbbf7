#pragma once
// The per-album and per-artist sums of the available tracks that the album and
// artist lists join their names and covers to, so that one row per album or
// artist (or per album and library) reaches the look-ups and the sort, rather
// than one per track.
#include <string_view>

namespace larkspin::library::browse {

// The album lists read album_track_sums, which triggers on track keep per album
// and library, row by row beside the album's names and cover: its key order
// brings each album's rows together (one per library), in album id order, and
// AlbumListRows adds them up into one row per album. A statement reading
// them takes the library id twice (NULL: every library) for this condition:
inline constexpr std::string_view kAlbumUnitsInLibrary = "(? IS NULL OR t.library_id = ?)";

// Columns: artist_id, track_count, album_count. Every credit counts (featured
// and secondary artists too); a track credited twice to one artist counts once.
// Read from what triggers keep: over every library, one row per artist with
// its totals; for one library, its per-unit sums (an album's tracks, or a track
// without an album) added up, where each album has one unit row. Either way the
// rows come in artist id order from the tables' keys, without a sort.
inline constexpr std::string_view kArtistCreditSums =
    "(\n"
    "    SELECT artist_id, track_count, album_count\n"
    "    FROM artist_credit_totals\n"
    "    WHERE ? IS NULL\n"
    "    UNION ALL\n"
    "    SELECT artist_id, SUM(track_count), SUM(has_album)\n"
    "    FROM artist_credit_sums\n"
    "    WHERE library_id = ?\n"
    "    GROUP BY artist_id\n"
    ")";

}  // namespace larkspin::library::browse
