/*
 * Builds the three play rankings as SQL text, pasting the caller's filter and limit into fixed
 * templates. Nothing is bound or run here, so both arguments must be SQL fragments whose parameter
 * numbers match what the caller binds later. Each statement groups plays by one entity and breaks
 * ties in play count by listened time.
 */
#include "app/discovery/stats/ranking_sql.hpp"

#include <fmt/format.h>

namespace larkspin::discovery::stats {

// The left joins keep tracks that have no album, and the artwork falls back from the album's to
// the track's own. The artist_ids subquery uses the same join and order as kCreditedNamesSql, so
// ids and names line up by position.
std::string top_tracks_sql(std::string_view filter, std::string_view limit) {
    return fmt::format(
        "SELECT t.id AS track_id, t.title AS title, t.primary_artist AS artist_id,\n"
        "       {} AS artist_name,\n"
        "       (SELECT GROUP_CONCAT(id, ',') FROM (SELECT ta2.artist_id AS id FROM track_artist ta2\n"
        "            JOIN artist ar2 ON ar2.id = ta2.artist_id WHERE ta2.track_id = t.id ORDER BY ta2.position))"
        " AS artist_ids,\n"
        "       t.album_id AS album_id, al.title AS album_title,\n"
        "       COUNT(*) AS plays, COALESCE(SUM(pe.listened_ms), 0) AS listened_ms,\n"
        "       aw.hash AS artwork_hash, aw.format AS artwork_format\n"
        "FROM play_event pe\n"
        "JOIN track t ON t.id = pe.track_id\n"
        "LEFT JOIN album al ON al.id = t.album_id\n"
        "LEFT JOIN artwork aw ON aw.id = COALESCE(al.artwork_id, t.artwork_id)\n"
        "WHERE {}\n"
        "GROUP BY t.id\n"
        "ORDER BY plays DESC, listened_ms DESC\n"
        "LIMIT {}",
        kCreditedNamesSql, filter, limit);
}

// Plays of tracks without an album drop out through the inner join on album, while an album
// without an artist still ranks, with a NULL artist_name.
std::string top_albums_sql(std::string_view filter, std::string_view limit) {
    return fmt::format(
        "SELECT al.id AS album_id, al.title AS title, al.artist_id AS artist_id, ar.name AS artist_name,\n"
        "       COUNT(*) AS plays, COALESCE(SUM(pe.listened_ms), 0) AS listened_ms,\n"
        "       aw.hash AS artwork_hash, aw.format AS artwork_format\n"
        "FROM play_event pe\n"
        "JOIN track t ON t.id = pe.track_id\n"
        "JOIN album al ON al.id = t.album_id\n"
        "LEFT JOIN artist ar ON ar.id = al.artist_id\n"
        "LEFT JOIN artwork aw ON aw.id = al.artwork_id\n"
        "WHERE {}\n"
        "GROUP BY al.id\n"
        "ORDER BY plays DESC, listened_ms DESC\n"
        "LIMIT {}",
        filter, limit);
}

// A play counts in full for each credited artist: one play of a track with two artists adds 1 to
// both, so the plays of this ranking can add up to more than the plays made.
std::string top_artists_sql(std::string_view filter, std::string_view limit, bool with_own_artwork) {
    // The flag switches two fragments that belong together: the aw columns need the join that
    // defines aw, or the statement would not prepare.
    return fmt::format(
        "SELECT ar.id AS artist_id, ar.name AS name,\n"
        "       COUNT(*) AS plays, COALESCE(SUM(pe.listened_ms), 0) AS listened_ms,\n"
        "       da.picture_url AS picture_url, da.picture_hash AS picture_hash{}\n"
        "FROM play_event pe\n"
        "JOIN track_artist ta ON ta.track_id = pe.track_id\n"
        "JOIN artist ar ON ar.id = ta.artist_id\n"
        "{}"
        "LEFT JOIN app.metadata_artist da ON da.deezer_id = ar.deezer_id\n"
        "WHERE {}\n"
        "GROUP BY ar.id\n"
        "ORDER BY plays DESC, listened_ms DESC\n"
        "LIMIT {}",
        with_own_artwork ? ",\n       aw.hash AS artwork_hash, aw.format AS artwork_format" : "",
        with_own_artwork ? "LEFT JOIN artwork aw ON aw.id = ar.artwork_id\n" : "", filter, limit);
}

}  // namespace larkspin::discovery::stats
