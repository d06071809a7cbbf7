/*
 * Runs single-row queries for one track and reduces every outcome to a value or nothing. A shared
 * helper borrows a connection, binds the id and steps once, and each lookup supplies only its SQL
 * and a small reader for the row. The readers decide what counts as absent, such as a NULL or a
 * column of the wrong type.
 */
#include "app/audio/next_track/lookups.hpp"

#include <string_view>

#include "core/analysis/beat_blob.hpp"
#include "core/db/row.hpp"

namespace larkspin::next_track {
namespace {

using ColumnType = db::SqliteStatement::ColumnType;

// The analysis row's tempo, read by column name: a value of another type is a
// failed read, which reads as no tempo, rather than a tempo of 0.
struct TempoRow {
    std::optional<double> bpm;
    std::optional<double> bpm_confidence;
};
// Pairs column names with members, which is what db::read_row works from; a renamed column has to
// be changed here and in the SELECT of load_tempo.
constexpr auto describe(wire::Tag<TempoRow>) {
    return wire::record<TempoRow>("TempoRow", wire::field("bpm", &TempoRow::bpm),
                                  wire::field("bpm_confidence", &TempoRow::bpm_confidence));
}

// Runs `sql` with the track id and hands the first row to `read`; none on no row
// or on any failure.
template <class T, class Read>
std::optional<T> first_row(db::Pool& pool, std::string_view sql, std::int64_t track_id, Read read) {
    auto out = pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::optional<T>, DatabaseError> {
        auto stmt = conn.bound(sql, track_id);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return std::optional<T>{};
        // The reader runs while the statement still stands on its row, so it must return data of
        // its own and not a view into a column.
        return read(**stmt);
    });
    // Here a database error and a missing row become the same empty result.
    return out ? *out : std::nullopt;
}

std::optional<std::int64_t> int_at(const db::SqliteStatement& s) {
    // SQLite reads a NULL integer as 0, so without this check two tracks without an album would
    // both report album 0 and pass for the same album.
    if (s.column_type(0) == ColumnType::Null) return std::nullopt;
    return s.column_int64(0);
}

}  // namespace

std::optional<Tempo> load_tempo(db::Pool& pool, std::int64_t track_id) {
    return first_row<Tempo>(pool, "SELECT bpm, bpm_confidence FROM track_analysis WHERE track_id = ?", track_id,
                            [](const db::SqliteStatement& s) -> std::optional<Tempo> {
                                auto row = db::read_row<TempoRow>(s);
                                // If either column cannot be read, both values are given up
                                // together.
                                if (!row) return std::nullopt;
                                return Tempo{row->bpm, row->bpm_confidence};
                            });
}

std::optional<std::int64_t> load_album_id(db::Pool& pool, std::int64_t track_id) {
    return first_row<std::int64_t>(pool, "SELECT album_id FROM track WHERE id = ?", track_id, int_at);
}

std::optional<std::int64_t> load_duration_ms(db::Pool& pool, std::int64_t track_id) {
    return first_row<std::int64_t>(pool, "SELECT duration_ms FROM track WHERE id = ?", track_id, int_at);
}

std::optional<BeatGrid> load_beats(db::Pool& pool, std::int64_t track_id) {
    return first_row<BeatGrid>(pool, "SELECT beats FROM track_analysis WHERE track_id = ?", track_id,
                               [](const db::SqliteStatement& s) -> std::optional<BeatGrid> {
                                   // A NULL column, meaning no stored beats, also ends here,
                                   // before any decoding.
                                   if (s.column_type(0) != ColumnType::Blob) return std::nullopt;
                                   return analysis::decode_beats(s.column_blob(0));
                               });
}

}  // namespace larkspin::next_track
