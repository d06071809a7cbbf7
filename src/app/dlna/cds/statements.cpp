#include "app/dlna/cds/statements.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/repository/tracks.hpp"

namespace larkspin::dlna::cds {

namespace {

// The page's ids drive the loop: a cross join keeps them the outer table, so
// the rows come in the ids' order without a sort of the whole rows (a fifth of
// the statement's time). SQL does not promise that order, so the writer checks
// it and puts the entries in order should a plan ever give another.
//
// Only the track's own columns: its artist, album and cover are looked up
// apart, each once per page however many of the page's tracks share it (most
// do), where joins read them again for every track; the lookups give what the
// joins of LARKSPIN_DLNA_TRACK_SELECT give, NULLs for a missing row.
constexpr std::string_view kServedTracksOfIds =
    "SELECT t.id, t.title, t.primary_artist, t.duration_ms, t.file_size, t.bitrate, t.sample_rate, t.channels,\n"
    "       t.file_path, t.album_id, t.artwork_id\n"
    "FROM json_each(?) j CROSS JOIN track t ON t.id = j.value\n"
    "WHERE " LARKSPIN_DLNA_SERVED_T;
constexpr std::string_view kArtistName = "SELECT name FROM artist WHERE id = ?";
constexpr std::string_view kAlbumTitleAndCover = "SELECT title, artwork_id FROM album WHERE id = ?";
constexpr std::string_view kCoverFile = "SELECT hash, format FROM artwork WHERE id = ?";

void assign_text(std::string& field, std::optional<std::string_view> value) { field.assign(value.value_or("")); }

void assign_text(std::optional<std::string>& field, const std::optional<std::string>& value) {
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

struct AlbumFields {
    std::optional<std::string> title;
    std::optional<std::int64_t> cover_id;
};
struct CoverFields {
    std::optional<std::string> hash;
    std::optional<std::string> format;
};

// The rows of one small table by id, each read once; an id without a row gives
// the empty record, as a left join gives NULLs. Runs on the connection of the
// page's statement, inside its read.
template <class Fields>
class RowsById {
public:
    using Read = Fields (*)(const db::SqliteStatement&);
    RowsById(std::string_view sql, Read read) : sql_(sql), read_(read) {}

    tl::expected<const Fields*, DatabaseError> find(db::SqliteConnection& conn, std::optional<std::int64_t> id) {
        if (!id) return &none_;
        if (auto known = rows_.find(*id); known != rows_.end()) return &known->second;
        auto stmt = conn.bound(sql_, *id);
        if (!stmt) return tl::unexpected(stmt.error());
        auto found = (*stmt)->step();
        if (!found) return tl::unexpected(found.error());
        return &rows_.emplace(*id, *found ? read_(**stmt) : Fields{}).first->second;
    }

private:
    std::string_view sql_;
    Read read_;
    Fields none_{};
    std::unordered_map<std::int64_t, Fields> rows_;
};

std::optional<std::string> read_name(const db::SqliteStatement& stmt) { return stmt.column_text(0); }
AlbumFields read_album(const db::SqliteStatement& stmt) {
    return AlbumFields{stmt.column_text(0), optional_number(stmt, 1)};
}
CoverFields read_cover(const db::SqliteStatement& stmt) {
    return CoverFields{stmt.column_text(0), stmt.column_text(1)};
}

// The shared rows of a page's tracks, each read once.
struct SharedRows {
    RowsById<std::optional<std::string>> artists{kArtistName, read_name};
    RowsById<AlbumFields> albums{kAlbumTitleAndCover, read_album};
    RowsById<CoverFields> covers{kCoverFile, read_cover};
};

// The current row of kServedTracksOfIds and its shared rows into `row`, whose
// strings keep their room from one track to the next.
tl::expected<void, DatabaseError> read_track_into(db::SqliteConnection& conn, const db::SqliteStatement& stmt,
                                                  SharedRows& shared, DlnaTrackRow& row) {
    row.id = stmt.column_int64(0);
    assign_text(row.title, stmt.column_text_view(1));
    const auto artist_id = optional_number(stmt, 2);
    row.duration_ms = stmt.column_int64(3);
    row.file_size = stmt.column_int64(4);
    row.bitrate = optional_number(stmt, 5);
    row.sample_rate = optional_number(stmt, 6);
    row.channels = optional_number(stmt, 7);
    assign_text(row.file_path, stmt.column_text_view(8));
    row.album_id = optional_number(stmt, 9);
    const auto own_cover_id = optional_number(stmt, 10);
    auto artist = shared.artists.find(conn, artist_id);
    if (!artist) return tl::unexpected(artist.error());
    auto album = shared.albums.find(conn, row.album_id);
    if (!album) return tl::unexpected(album.error());
    auto cover = shared.covers.find(conn, (*album)->cover_id ? (*album)->cover_id : own_cover_id);
    if (!cover) return tl::unexpected(cover.error());
    assign_text(row.artist_name, **artist);
    assign_text(row.album_title, (*album)->title);
    assign_text(row.artwork_hash, (*cover)->hash);
    assign_text(row.artwork_format, (*cover)->format);
    return {};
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

namespace {

using WriteRow = std::function<void(std::string&, const DlnaTrackRow&)>;

tl::expected<std::int64_t, DatabaseError> write_tracks_of(db::Pool& pool, std::span<const std::int64_t> ids,
                                                          std::string& out, const WriteRow& write) {
    if (ids.empty()) return 0;
    const std::string id_array = track_sql::id_array_json(std::vector<std::int64_t>(ids.begin(), ids.end()));
    const std::size_t start = out.size();
    std::vector<Entry> entries;
    entries.reserve(ids.size());
    auto read = pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        auto stmt = conn.bound(kServedTracksOfIds, id_array);
        if (!stmt) return tl::unexpected(stmt.error());
        SharedRows shared;
        DlnaTrackRow row;
        for (;;) {
            auto more = (*stmt)->step();
            if (!more) return tl::unexpected(more.error());
            if (!*more) return {};
            if (auto got = read_track_into(conn, **stmt, shared, row); !got) return got;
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

// Pages below this many rows are not worth a second thread.
constexpr std::size_t kSplitRows = 100;

// The part of a page handed to the helper: whoever claims it first writes it.
// The caller's references are used only by the claimer, and the caller waits
// for a helper that claimed it, so they outlive every use.
class HelpedPart {
public:
    HelpedPart(db::Pool& pool, std::span<const std::int64_t> ids, const WriteRow& write, std::size_t room)
        : pool_(pool), ids_(ids), write_(write) {
        out_.reserve(room);
    }

    // Writes the part when nobody has claimed it yet.
    void run_unless_claimed() {
        if (claimed_.exchange(true)) return;
        written_ = write_tracks_of(pool_, ids_, out_, write_);
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        written_cv_.notify_all();
    }
    // The part's text and count, written here or by the helper.
    tl::expected<std::int64_t, DatabaseError> finish(std::string& out) {
        run_unless_claimed();
        std::unique_lock lock(mutex_);
        written_cv_.wait(lock, [&] { return done_; });
        if (written_) out += out_;
        return written_;
    }

private:
    db::Pool& pool_;
    std::span<const std::int64_t> ids_;
    const WriteRow& write_;
    std::atomic<bool> claimed_{false};
    std::string out_;                                        // the claimer's until done_
    tl::expected<std::int64_t, DatabaseError> written_{0};  // the claimer's until done_
    std::mutex mutex_;
    std::condition_variable written_cv_;
    bool done_ = false;  // under mutex_
};

}  // namespace

tl::expected<std::int64_t, DatabaseError> write_served_tracks(db::Pool& pool, std::span<const std::int64_t> ids,
                                                              std::string& out, const WriteRow& write,
                                                              const Helper& helper) {
    if (!helper || ids.size() < kSplitRows) return write_tracks_of(pool, ids, out, write);
    const std::size_t half = ids.size() / 2;
    // The caller's text has room for the whole page: the part takes its share,
    // so that its text is not regrown on the way (a page is half a megabyte).
    const std::size_t room = (out.capacity() - out.size()) * (ids.size() - half) / ids.size();
    auto second = std::make_shared<HelpedPart>(pool, ids.subspan(half), write, room);
    helper([second] { second->run_unless_claimed(); });
    const std::size_t start = out.size();
    auto first = write_tracks_of(pool, ids.first(half), out, write);
    auto rest = second->finish(out);
    if (!first || !rest) {
        out.resize(start);
        return tl::unexpected(first ? rest.error() : first.error());
    }
    return *first + *rest;
}

}  // namespace larkspin::dlna::cds
