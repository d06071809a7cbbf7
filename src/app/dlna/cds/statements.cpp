#include "app/dlna/cds/statements.hpp"

#include <algorithm>
#include <unordered_map>

#include "core/repository/tracks.hpp"

namespace larkspin::dlna::cds {

namespace {

// The page's ids drive the loop: a cross join keeps them the outer table, so
// the rows come in the ids' order without a sort of the whole rows (a fifth of
// the statement's time). SQL does not promise that order, so the writer checks
// it and puts the entries in order should a plan ever give another.
constexpr std::string_view kServedTracksOfIds = LARKSPIN_DLNA_TRACK_COLUMNS
    "FROM json_each(?) j CROSS JOIN track t ON t.id = j.value\n" LARKSPIN_DLNA_TRACK_JOINS
    "WHERE " LARKSPIN_DLNA_SERVED_T;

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

// One written entry: its track and where its text lies in the output.
struct Entry {
    std::int64_t id = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Whether the entries' ids come in the order of `ids` (some ids may lack one).
bool in_order_of(std::span<const std::int64_t> ids, const std::vector<Entry>& entries) {
    std::size_t at = 0;
    for (const Entry& e : entries) {
        while (at < ids.size() && ids[at] != e.id) ++at;
        if (at == ids.size()) return false;
        ++at;
    }
    return true;
}

// Rewrites the entries' texts, from the first one on, in the order of `ids`.
void put_in_order(std::span<const std::int64_t> ids, std::vector<Entry>& entries, std::string& out) {
    std::unordered_map<std::int64_t, std::size_t> place;
    for (std::size_t i = 0; i < ids.size(); ++i) place.emplace(ids[i], i);
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const Entry& a, const Entry& b) { return place.at(a.id) < place.at(b.id); });
    const std::size_t start = entries.empty() ? out.size() : entries.front().begin;
    std::string ordered;
    ordered.reserve(out.size() - start);
    for (const Entry& e : entries) ordered.append(out, e.begin, e.end - e.begin);
    out.resize(start);
    out += ordered;
}

}  // namespace

tl::expected<std::int64_t, DatabaseError> write_served_tracks(
    db::Pool& pool, std::span<const std::int64_t> ids, std::string& out,
    const std::function<void(std::string&, const DlnaTrackRow&)>& write) {
    if (ids.empty()) return 0;
    const std::string id_array = track_sql::id_array_json(std::vector<std::int64_t>(ids.begin(), ids.end()));
    const std::size_t start = out.size();
    std::vector<Entry> entries;
    entries.reserve(ids.size());
    auto read = pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        auto stmt = conn.bound(kServedTracksOfIds, id_array);
        if (!stmt) return tl::unexpected(stmt.error());
        DlnaTrackRow row;
        for (;;) {
            auto more = (*stmt)->step();
            if (!more) return tl::unexpected(more.error());
            if (!*more) return {};
            read_track_into(**stmt, row);
            const std::size_t begin = out.size();
            write(out, row);
            entries.push_back(Entry{row.id, begin, out.size()});
        }
    });
    if (!read) {
        out.resize(start);
        return tl::unexpected(read.error());
    }
    if (!in_order_of(ids, entries)) put_in_order(ids, entries, out);
    return static_cast<std::int64_t>(entries.size());
}

}  // namespace larkspin::dlna::cds
