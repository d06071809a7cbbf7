#include "app/audio/next_track/lookups.hpp"

#include <string_view>

#include "core/analysis/beat_blob.hpp"

namespace larkspin::next_track {
namespace {

using ColumnType = db::SqliteStatement::ColumnType;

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
        return read(**stmt);
    });
    return out ? *out : std::nullopt;
}

std::optional<double> real_at(const db::SqliteStatement& s, int i) {
    if (s.column_type(i) == ColumnType::Null) return std::nullopt;
    return s.column_double(i);
}

std::optional<std::int64_t> int_at(const db::SqliteStatement& s) {
    if (s.column_type(0) == ColumnType::Null) return std::nullopt;
    return s.column_int64(0);
}

}  // namespace

std::optional<Tempo> load_tempo(db::Pool& pool, std::int64_t track_id) {
    return first_row<Tempo>(pool, "SELECT bpm, bpm_confidence FROM track_analysis WHERE track_id = ?", track_id,
                            [](const db::SqliteStatement& s) {
                                return std::optional<Tempo>(Tempo{real_at(s, 0), real_at(s, 1)});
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
                                   if (s.column_type(0) != ColumnType::Blob) return std::nullopt;
                                   return analysis::decode_beats(s.column_blob(0));
                               });
}

}  // namespace larkspin::next_track
