#pragma once
// The per-album and per-artist sums of the available tracks that the album and
// artist lists join their names and covers to, so that one row per album or
// artist (or per album and library) reaches the look-ups and the sort, rather
// than one per track.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/library/browse/album_sort.hpp"

namespace larkspin::library::browse {

// The album lists read album_track_sums, which triggers on track keep per album
// and library, row by row beside the album's names and cover: its key order
// brings each album's rows together (one per library), in album id order, and
// fold_album_units adds them up into one row per album. A statement reading
// them takes the library id twice (NULL: every library) for this condition:
inline constexpr std::string_view kAlbumUnitsInLibrary = "(? IS NULL OR t.library_id = ?)";

// Adds each run of rows that `same_album` finds to be of one album into the
// run's first row: the track counts and durations summed, the best bit depth
// and sample rate, and the earliest added time in its cell when the order
// reads it. `cells` holds one entry per row, read by `reader`.
template <class Row, class SameAlbum>
void fold_album_units(std::vector<Row>& rows, std::vector<AlbumSortCells>& cells, const AlbumSortReader& reader,
                      SameAlbum&& same_album) {
    const auto best = [](std::optional<std::int64_t>& kept, const std::optional<std::int64_t>& other) {
        if (other && (!kept || *other > *kept)) kept = other;
    };
    std::size_t out = 0;
    for (std::size_t in = 0; in < rows.size(); ++in) {
        if (out > 0 && same_album(rows[out - 1], rows[in])) {
            Row& kept = rows[out - 1];
            kept.track_count += rows[in].track_count;
            kept.total_duration_ms += rows[in].total_duration_ms;
            best(kept.max_bit_depth, rows[in].max_bit_depth);
            best(kept.max_sample_rate, rows[in].max_sample_rate);
            reader.fold_key(cells[out - 1], cells[in]);
            continue;
        }
        if (out != in) {
            rows[out] = std::move(rows[in]);
            cells[out] = cells[in];
        }
        ++out;
    }
    rows.resize(out);
    cells.resize(out);
}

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
