/*
 * Holds the column and join text that track queries share, and decodes one result row by matching
 * its column aliases to the fields of TrackDto.
 */
#include "core/repository/track_dto.hpp"

#include "core/db/row.hpp"
#include "core/repository/result.hpp"

namespace larkspin {

namespace track_sql {

// Names and ids of the credited artists come from the same join in the same position order, so
// that the two lists correspond. A musical key that is empty or only spaces becomes NULL and gives
// way to the analysed key.
const std::string_view kProjection =
    "SELECT t.id AS id, t.library_id AS library_id, t.title AS title, t.album_id AS album_id,"
    " al.title AS album_title, t.primary_artist AS artist_id,"
    " (SELECT GROUP_CONCAT(name, ', ') FROM (SELECT ar2.name AS name FROM track_artist ta2"
    " JOIN artist ar2 ON ar2.id = ta2.artist_id WHERE ta2.track_id = t.id ORDER BY ta2.position)) AS artist_name,"
    " (SELECT GROUP_CONCAT(id, ',') FROM (SELECT ta2.artist_id AS id FROM track_artist ta2"
    " JOIN artist ar2 ON ar2.id = ta2.artist_id WHERE ta2.track_id = t.id ORDER BY ta2.position)) AS artist_ids,"
    " t.duration_ms AS duration_ms, t.track_number AS track_number, t.disc_number AS disc_number,"
    " t.year AS year, t.bitrate AS bitrate, t.sample_rate AS sample_rate, t.channels AS channels,"
    " t.bit_depth AS bit_depth, t.codec AS codec,"
    " COALESCE(NULLIF(TRIM(t.musical_key), ''),"
    " (SELECT tk.musical_key FROM track_analysis tk WHERE tk.track_id = t.id)) AS musical_key,"
    " t.file_path AS file_path, t.file_size AS file_size, t.added_at AS added_at,"
    " aw.hash AS artwork_hash, aw.format AS artwork_format, t.rating AS rating";

// LEFT JOIN keeps tracks that lack an album, artist or artwork. The projection never reads `ar`;
// sort clauses do.
const std::string_view kJoinsAfterTrack =
    " LEFT JOIN album al ON al.id = t.album_id"
    " LEFT JOIN artist ar ON ar.id = t.primary_artist"
    " LEFT JOIN artwork aw ON aw.id = COALESCE(al.artwork_id, t.artwork_id)";

}  // namespace track_sql

tl::expected<TrackDto, CoreError> TrackDto::from_row(const db::SqliteStatement& row) {
    return repository::lift(db::read_row<TrackDto>(row));
}

}  // namespace larkspin
