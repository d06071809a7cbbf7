#include "app/dlna/cds/statements.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "app/dlna/cds/rows_in_place.hpp"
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
//
// The served filter's network half is tested on the path the row gives anyway
// (is_network_path), rather than by LIKE for every row in the statement.
constexpr std::string_view kServedTracksOfIds =
    "SELECT t.id, t.title, t.primary_artist, t.duration_ms, t.file_size, t.bitrate, t.sample_rate, t.channels,\n"
    "       t.file_path, t.album_id, t.artwork_id\n"
    "FROM json_each(?) j CROSS JOIN track t ON t.id = j.value\n"
    "WHERE t.is_available = 1";

constexpr std::string_view kArtistName = "SELECT name FROM artist WHERE id = ?";
constexpr std::string_view kAlbumTitleAndCover = "SELECT title, artwork_id FROM album WHERE id = ?";
constexpr std::string_view kCoverFile = "SELECT hash, format FROM artwork WHERE id = ?";

void assign_text(std::optional<std::string>& field, const std::optional<std::string>& value) {
    if (!value) {
        field.reset();
    } else if (field) {
        field->assign(*value);
    } else {
        field.emplace(*value);
    }
}

// The rows of these statements by column name: a value of another type fails the
// page instead of being served as another title, size or cover. A NULL in a
// track's own plain column reads 0 or "", as the track rows read it.
struct ServedTrackRow {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::int64_t> primary_artist;
    std::int64_t duration_ms = 0;
    std::int64_t file_size = 0;
    std::optional<std::int64_t> bitrate;
    std::optional<std::int64_t> sample_rate;
    std::optional<std::int64_t> channels;
    std::string file_path;
    std::optional<std::int64_t> album_id;
    std::optional<std::int64_t> artwork_id;
};
constexpr auto describe(wire::Tag<ServedTrackRow>) {
    using R = ServedTrackRow;
    return wire::record<R>(
        "ServedTrackRow", wire::field("id", &R::id), wire::field("title", &R::title),
        wire::field("primary_artist", &R::primary_artist), wire::field("duration_ms", &R::duration_ms),
        wire::field("file_size", &R::file_size), wire::field("bitrate", &R::bitrate),
        wire::field("sample_rate", &R::sample_rate), wire::field("channels", &R::channels),
        wire::field("file_path", &R::file_path), wire::field("album_id", &R::album_id),
        wire::field("artwork_id", &R::artwork_id));
}
constexpr bool null_reads_zero(wire::Tag<ServedTrackRow>) { return true; }

struct AlbumFields {
    std::optional<std::string> title;
    std::optional<std::int64_t> cover_id;
};
constexpr auto describe(wire::Tag<AlbumFields>) {
    return wire::record<AlbumFields>("AlbumFields", wire::field("title", &AlbumFields::title),
                                     wire::field("artwork_id", &AlbumFields::cover_id));
}
struct CoverFields {
    std::optional<std::string> hash;
    std::optional<std::string> format;
};
constexpr auto describe(wire::Tag<CoverFields>) {
    return wire::record<CoverFields>("CoverFields", wire::field("hash", &CoverFields::hash),
                                     wire::field("format", &CoverFields::format));
}

// The rows of one small table by id, each read once; an id without a row gives
// the empty record, as a left join gives NULLs. Runs on the connection of the
// page's statement, inside its read.
template <class Fields>
class RowsById {
public:
    using Read = tl::expected<Fields, DatabaseError> (*)(const db::SqliteStatement&);
    RowsById(std::string_view sql, Read read) : sql_(sql), read_(read) {}

    tl::expected<const Fields*, DatabaseError> find(db::SqliteConnection& conn, std::optional<std::int64_t> id) {
        if (!id) return &none_;
        if (auto known = rows_.find(*id); known != rows_.end()) return &known->second;
        auto stmt = conn.bound(sql_, *id);
        if (!stmt) return tl::unexpected(stmt.error());
        auto found = (*stmt)->step();
        if (!found) return tl::unexpected(found.error());
        auto fields = *found ? read_(**stmt) : tl::expected<Fields, DatabaseError>(Fields{});
        if (!fields) return tl::unexpected(std::move(fields.error()));
        return &rows_.emplace(*id, std::move(*fields)).first->second;
    }

private:
    std::string_view sql_;
    Read read_;
    Fields none_{};
    std::unordered_map<std::int64_t, Fields> rows_;
};

tl::expected<std::optional<std::string>, DatabaseError> read_name(const db::SqliteStatement& stmt) {
    return db::column<std::optional<std::string>>(stmt, "name");
}
tl::expected<AlbumFields, DatabaseError> read_album(const db::SqliteStatement& stmt) {
    return db::read_row<AlbumFields>(stmt);
}
tl::expected<CoverFields, DatabaseError> read_cover(const db::SqliteStatement& stmt) {
    return db::read_row<CoverFields>(stmt);
}

// The shared rows of a page's tracks, each read once.
struct SharedRows {
    RowsById<std::optional<std::string>> artists{kArtistName, read_name};
    RowsById<AlbumFields> albums{kAlbumTitleAndCover, read_album};
    RowsById<CoverFields> covers{kCoverFile, read_cover};
};

// A row of kServedTracksOfIds and its shared rows into `row`. The texts are
// swapped, not copied: `served` is read over next, and the strings of both keep
// their room from one track to the next.
tl::expected<void, DatabaseError> read_track_into(db::SqliteConnection& conn, ServedTrackRow& served,
                                                  SharedRows& shared, DlnaTrackRow& row) {
    row.id = served.id;
    row.title.swap(served.title);
    row.duration_ms = served.duration_ms;
    row.file_size = served.file_size;
    row.bitrate = served.bitrate;
    row.sample_rate = served.sample_rate;
    row.channels = served.channels;
    row.file_path.swap(served.file_path);
    row.album_id = served.album_id;
    const auto own_cover_id = served.artwork_id;
    auto artist = shared.artists.find(conn, served.primary_artist);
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

// Writes onto the end of `out` every served track among `ids` in the
// statement's order, noting where each entry's text lies. On failure `out` and
// `entries` may hold part of the rows.
tl::expected<void, DatabaseError> write_rows_of(db::Pool& pool, std::span<const std::int64_t> ids,
                                                std::string& out, std::vector<Entry>& entries,
                                                const WriteRow& write) {
    if (ids.empty()) return {};
    const std::string id_array = track_sql::id_array_json(std::vector<std::int64_t>(ids.begin(), ids.end()));
    entries.reserve(entries.size() + ids.size());
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        auto stmt = conn.bound(kServedTracksOfIds, id_array);
        if (!stmt) return tl::unexpected(stmt.error());
        SharedRows shared;
        const RowsInPlace<ServedTrackRow> rows(**stmt);
        ServedTrackRow served;
        DlnaTrackRow row;
        for (;;) {
            auto more = (*stmt)->step();
            if (!more) return tl::unexpected(more.error());
            if (!*more) return {};
            if (auto read = rows.read(served); !read) {
                (*stmt)->reset();
                return read;
            }
            if (is_network_path(served.file_path)) continue;
            if (auto got = read_track_into(conn, served, shared, row); !got) return got;
            const std::size_t begin = out.size();
            write(out, row);
            entries.push_back(Entry{row.id, begin, out.size()});
        }
    });
}

tl::expected<std::int64_t, DatabaseError> write_tracks_of(db::Pool& pool, std::span<const std::int64_t> ids,
                                                          std::string& out, const WriteRow& write) {
    const std::size_t start = out.size();
    std::vector<Entry> entries;
    if (auto read = write_rows_of(pool, ids, out, entries, write); !read) {
        out.resize(start);
        return tl::unexpected(read.error());
    }
    if (!in_order_of(ids, entries)) put_in_order(ids, entries, out);
    return static_cast<std::int64_t>(entries.size());
}

// A part of a page below this many rows is not worth a thread of its own.
constexpr std::size_t kMinPartRows = 50;

// A part of a page, written by whoever claims it first: the caller or a
// helper. The caller's references are used only by the claimer, and the caller
// waits for a helper that claimed it, so they outlive every use.
class PagePart {
public:
    PagePart(db::Pool& pool, std::span<const std::int64_t> ids, const WriteRow& write, std::size_t room)
        : pool_(pool), ids_(ids), write_(write) {
        out_.reserve(room);
    }

    // Writes the part when nobody has claimed it yet.
    void run_unless_claimed() {
        if (claimed_.exchange(true)) return;
        written_ = write_rows_of(pool_, ids_, out_, entries_, write_);
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        written_cv_.notify_all();
    }
    // Waits until the part is written, here or by the helper; its text and
    // entries are then the caller's to read.
    tl::expected<void, DatabaseError> finish() {
        run_unless_claimed();
        std::unique_lock lock(mutex_);
        written_cv_.wait(lock, [&] { return done_; });
        return written_;
    }
    std::string_view text(const Entry& e) const { return std::string_view(out_).substr(e.begin, e.end - e.begin); }
    const std::vector<Entry>& entries() const { return entries_; }

private:
    db::Pool& pool_;
    std::span<const std::int64_t> ids_;
    const WriteRow& write_;
    std::atomic<bool> claimed_{false};
    std::string out_;                            // the claimer's until done_
    std::vector<Entry> entries_;                 // the claimer's until done_
    tl::expected<void, DatabaseError> written_;  // the claimer's until done_
    std::mutex mutex_;
    std::condition_variable written_cv_;
    bool done_ = false;  // under mutex_
};

// Appends the parts' entries to `out` in the order of `ids`; answers how many.
std::int64_t join_in_order(std::span<const std::int64_t> ids,
                           const std::vector<std::shared_ptr<PagePart>>& parts, std::string& out) {
    std::unordered_map<std::int64_t, std::string_view> text_of;
    text_of.reserve(ids.size());
    for (const auto& part : parts) {
        for (const Entry& e : part->entries()) text_of.emplace(e.id, part->text(e));
    }
    std::int64_t written = 0;
    for (const std::int64_t id : ids) {
        if (const auto found = text_of.find(id); found != text_of.end()) {
            out += found->second;
            ++written;
        }
    }
    return written;
}

}  // namespace

tl::expected<std::int64_t, DatabaseError> write_served_tracks(db::Pool& pool, std::span<const std::int64_t> ids,
                                                              std::string& out, const WriteRow& write,
                                                              const Helper& helper, std::size_t helpers) {
    const std::size_t parts = helper ? std::min(helpers + 1, ids.size() / kMinPartRows) : 1;
    if (parts < 2) return write_tracks_of(pool, ids, out, write);
    // Each part takes a run of neighbouring row ids rather than a run of the
    // page: a connection reads every table page it touches afresh after a
    // commit, and a run of the page in any other order touches most of them.
    std::vector<std::int64_t> by_row(ids.begin(), ids.end());
    std::sort(by_row.begin(), by_row.end());
    by_row.erase(std::unique(by_row.begin(), by_row.end()), by_row.end());
    const std::size_t part_rows = (by_row.size() + parts - 1) / parts;
    // The caller's text has room for the whole page: each part takes its share,
    // so that no text is regrown on the way (a page is half a megabyte).
    const std::size_t room_per_row = (out.capacity() - out.size()) / ids.size();
    std::vector<std::shared_ptr<PagePart>> cut;
    for (std::size_t at = 0; at < by_row.size(); at += part_rows) {
        const auto part_ids =
            std::span<const std::int64_t>(by_row).subspan(at, std::min(part_rows, by_row.size() - at));
        cut.push_back(std::make_shared<PagePart>(pool, part_ids, write, room_per_row * part_ids.size()));
        if (at > 0) helper([part = cut.back()] { part->run_unless_claimed(); });
    }
    // The parts no helper has started yet are the caller's before it waits for
    // any; and every part is finished, failed or not, since a helper that
    // claimed one uses the caller's `write` until it is done.
    for (const auto& part : cut) part->run_unless_claimed();
    tl::expected<void, DatabaseError> all_written;
    for (const auto& part : cut) {
        if (auto done = part->finish(); !done && all_written) all_written = tl::unexpected(done.error());
    }
    if (!all_written) return tl::unexpected(all_written.error());
    return join_in_order(ids, cut, out);
}

}  // namespace larkspin::dlna::cds
