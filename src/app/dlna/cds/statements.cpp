#include "app/dlna/cds/statements.hpp"

#include "core/repository/tracks.hpp"

namespace larkspin::dlna::cds {

namespace {

// The page's ids drive the loop (a cross join keeps them the outer table) and
// their positions give the order.
constexpr std::string_view kServedTracksInOrder = LARKSPIN_DLNA_TRACK_COLUMNS
    "FROM json_each(?) j CROSS JOIN track t ON t.id = j.value\n" LARKSPIN_DLNA_TRACK_JOINS
    "WHERE " LARKSPIN_DLNA_SERVED_T "\n"
    "ORDER BY j.key";

void assign_text(std::string& field, std::optional<std::string_view> value) { field.assign(value.value_or("")); }

void assign_text(std::optional<std::string>& field, std::optional<std::string_view> value) {
    if (!value) {
        field.reset();
    } else if (field) {
        field->assign(*value);
    } else {
        field.emplace(*value);
    }
}

std::optional<std::int64_t> optional_number(const db::SqliteStatement& stmt, int column) {
    if (stmt.column_is_null(column)) return std::nullopt;
    return stmt.column_int64(column);
}

// The current row, in the columns' order of LARKSPIN_DLNA_TRACK_COLUMNS, into
// `row`, whose strings keep their room from one track to the next.
void read_track_into(const db::SqliteStatement& stmt, DlnaTrackRow& row) {
    row.id = stmt.column_int64(0);
    assign_text(row.title, stmt.column_text_view(1));
    assign_text(row.artist_name, stmt.column_text_view(2));
    row.duration_ms = stmt.column_int64(3);
    row.file_size = stmt.column_int64(4);
    row.bitrate = optional_number(stmt, 5);
    row.sample_rate = optional_number(stmt, 6);
    row.channels = optional_number(stmt, 7);
    assign_text(row.file_path, stmt.column_text_view(8));
    assign_text(row.artwork_hash, stmt.column_text_view(9));
    assign_text(row.artwork_format, stmt.column_text_view(10));
    assign_text(row.album_title, stmt.column_text_view(11));
    row.album_id = optional_number(stmt, 12);
}

}  // namespace

tl::expected<std::int64_t, DatabaseError> each_served_track(db::Pool& pool, std::span<const std::int64_t> ids,
                                                            const std::function<void(const DlnaTrackRow&)>& each) {
    if (ids.empty()) return 0;
    const std::string id_array = track_sql::id_array_json(std::vector<std::int64_t>(ids.begin(), ids.end()));
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::int64_t, DatabaseError> {
        auto stmt = conn.bound(kServedTracksInOrder, id_array);
        if (!stmt) return tl::unexpected(stmt.error());
        DlnaTrackRow row;
        std::int64_t given = 0;
        for (;;) {
            auto more = (*stmt)->step();
            if (!more) return tl::unexpected(more.error());
            if (!*more) return given;
            read_track_into(**stmt, row);
            each(row);
            ++given;
        }
    });
}

}  // namespace larkspin::dlna::cds
