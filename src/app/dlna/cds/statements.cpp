#include "app/dlna/cds/statements.hpp"

#include <unordered_map>

#include "core/db/transaction.hpp"

namespace larkspin::dlna::cds {

namespace {

// The track's own served columns, by row id. Its artist, album and cover are
// looked up apart, each once per page however many tracks share it: a page's
// tracks mostly share them, and a join would read them again for every track.
// What the lookups give is what the left joins of the track select give.
constexpr std::string_view kServedTrackById =
    "SELECT id, title, primary_artist, duration_ms, file_size, bitrate, sample_rate, channels, file_path,\n"
    "       album_id, artwork_id\n"
    "FROM track WHERE id = ? AND " LARKSPIN_DLNA_SERVED;
constexpr std::string_view kArtistName = "SELECT name FROM artist WHERE id = ?";
constexpr std::string_view kAlbumTitleAndCover = "SELECT title, artwork_id FROM album WHERE id = ?";
constexpr std::string_view kCoverFile = "SELECT hash, format FROM artwork WHERE id = ?";

std::optional<std::int64_t> optional_number(const db::SqliteStatement& stmt, int column) {
    if (stmt.column_is_null(column)) return std::nullopt;
    return stmt.column_int64(column);
}

std::optional<std::string> optional_text(const db::SqliteStatement& stmt, int column) {
    return stmt.column_text(column);
}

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

struct AlbumFields {
    std::optional<std::string> title;
    std::optional<std::int64_t> cover_id;
};
struct CoverFields {
    std::optional<std::string> hash;
    std::optional<std::string> format;
};

// The rows of one small table by id, each read once on one connection; an id
// without a row gives the empty record, as a left join gives NULLs.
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

std::optional<std::string> read_name(const db::SqliteStatement& stmt) { return optional_text(stmt, 0); }
AlbumFields read_album(const db::SqliteStatement& stmt) {
    return AlbumFields{optional_text(stmt, 0), optional_number(stmt, 1)};
}
CoverFields read_cover(const db::SqliteStatement& stmt) {
    return CoverFields{optional_text(stmt, 0), optional_text(stmt, 1)};
}

}  // namespace

tl::expected<std::int64_t, DatabaseError> each_served_track(db::Pool& pool, std::span<const std::int64_t> ids,
                                                            const std::function<void(const DlnaTrackRow&)>& each) {
    if (ids.empty()) return 0;
    // One read transaction for all the lookups: each lookup on its own would
    // begin and end a read of the database, taking and dropping its locks.
    auto read = db::Transaction::begin(pool);
    if (!read) return tl::unexpected(read.error());
    std::int64_t given = 0;
    {
        auto stmt = (*read)->cached(kServedTrackById);
        if (!stmt) return tl::unexpected(stmt.error());
        RowsById<std::optional<std::string>> artists(kArtistName, read_name);
        RowsById<AlbumFields> albums(kAlbumTitleAndCover, read_album);
        RowsById<CoverFields> covers(kCoverFile, read_cover);
        DlnaTrackRow row;
        for (const std::int64_t id : ids) {
            (*stmt)->reset();
            if (auto bound = (*stmt)->bind(1, id); !bound) return tl::unexpected(bound.error());
            auto found = (*stmt)->step();
            if (!found) return tl::unexpected(found.error());
            if (!*found) continue;
            const db::SqliteStatement& track = **stmt;
            row.id = track.column_int64(0);
            assign_text(row.title, track.column_text_view(1));
            const auto artist_id = optional_number(track, 2);
            row.duration_ms = track.column_int64(3);
            row.file_size = track.column_int64(4);
            row.bitrate = optional_number(track, 5);
            row.sample_rate = optional_number(track, 6);
            row.channels = optional_number(track, 7);
            assign_text(row.file_path, track.column_text_view(8));
            row.album_id = optional_number(track, 9);
            const auto own_cover_id = optional_number(track, 10);

            auto artist = artists.find(**read, artist_id);
            if (!artist) return tl::unexpected(artist.error());
            auto album = albums.find(**read, row.album_id);
            if (!album) return tl::unexpected(album.error());
            auto cover = covers.find(**read, (*album)->cover_id ? (*album)->cover_id : own_cover_id);
            if (!cover) return tl::unexpected(cover.error());
            assign_text(row.artist_name, **artist);
            assign_text(row.album_title, (*album)->title);
            assign_text(row.artwork_hash, (*cover)->hash);
            assign_text(row.artwork_format, (*cover)->format);
            each(row);
            ++given;
        }
    }
    if (auto ended = read->commit(); !ended) return tl::unexpected(ended.error());
    return given;
}

}  // namespace larkspin::dlna::cds
