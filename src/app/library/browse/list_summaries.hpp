#pragma once
// The per-album and per-artist sums of the available tracks that the album and
// artist lists join their names and covers to. Summing on ids alone first means
// one row per album or artist reaches the look-ups and the sort, rather than one
// per track. Each is a parenthesised subquery taking the library id twice
// (NULL: every library).
#include <string_view>

namespace larkspin::library::browse {

// Columns: album_id, track_count, total_duration_ms, max_bit_depth,
// max_sample_rate, added_at (the first time a track of the album was added).
// Read from album_track_sums, which triggers on track keep per album and
// library; its key order brings the albums in id order, one short run of
// libraries each.
inline constexpr std::string_view kAlbumTrackSums =
    "(\n"
    "    SELECT album_id, SUM(track_count) AS track_count, SUM(total_duration_ms) AS total_duration_ms,\n"
    "           MAX(max_bit_depth) AS max_bit_depth, MAX(max_sample_rate) AS max_sample_rate,\n"
    "           MIN(added_at) AS added_at\n"
    "    FROM album_track_sums\n"
    "    WHERE (? IS NULL OR library_id = ?)\n"
    "    GROUP BY album_id\n"
    ")";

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
