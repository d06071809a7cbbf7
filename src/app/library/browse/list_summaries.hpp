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
// Read from the available-track index alone.
inline constexpr std::string_view kAlbumTrackSums =
    "(\n"
    "    SELECT album_id, COUNT(id) AS track_count, COALESCE(SUM(duration_ms), 0) AS total_duration_ms,\n"
    "           MAX(bit_depth) AS max_bit_depth, MAX(sample_rate) AS max_sample_rate, MIN(added_at) AS added_at\n"
    "    FROM track\n"
    "    WHERE (? IS NULL OR library_id = ?) AND is_available = 1 AND album_id IS NOT NULL\n"
    "    GROUP BY album_id\n"
    ")";

// Columns: artist_id, track_count, album_count. Every credit counts (featured
// and secondary artists too); a track credited twice to one artist counts once.
// Read from the per-unit credit sums that triggers keep (an album's tracks in
// one library, or a track without an album): the tracks of the units add up,
// and an album of two libraries is counted once. The rows come grouped by
// artist from the table's key, without a sort.
inline constexpr std::string_view kArtistCreditSums =
    "(\n"
    "    SELECT artist_id, SUM(track_count) AS track_count,\n"
    "           COUNT(DISTINCT CASE WHEN has_album = 1 THEN group_id END) AS album_count\n"
    "    FROM artist_credit_sums\n"
    "    WHERE (? IS NULL OR library_id = ?)\n"
    "    GROUP BY artist_id\n"
    ")";

}  // namespace larkspin::library::browse
