#include "app/scan/enrichment_store.hpp"

#include <string_view>

#include "core/scanner/upserts/row_id.hpp"

namespace larkspin::scan::enrichment_store {
namespace {

constexpr std::string_view kFilledGenresDelete = "DELETE FROM musicbrainz_filled_genre WHERE track_id = ?";
constexpr std::string_view kFilledTrackYearReset = "UPDATE musicbrainz_track SET filled_year = 0 WHERE track_id = ?";
constexpr std::string_view kFilledAlbumYearReset =
    "UPDATE musicbrainz_album SET filled_year = 0 WHERE album_id = ?1"
    " AND (SELECT year FROM album WHERE id = ?1) IS ?2";

}  // namespace

tl::expected<void, DatabaseError> clear_filled_track_fields(std::int64_t track_id, db::SqliteConnection& conn,
                                                            bool genres, bool year) {
    if (genres) {
        if (auto r = scanner::upserts::run_bound(conn, kFilledGenresDelete, track_id); !r) return r;
    }
    if (year) return scanner::upserts::run_bound(conn, kFilledTrackYearReset, track_id);
    return {};
}

tl::expected<void, DatabaseError> clear_filled_album_year(std::span<const std::int64_t> album_ids,
                                                          db::SqliteConnection& conn, std::int64_t year) {
    for (const auto album : album_ids) {
        if (auto r = scanner::upserts::run_bound(conn, kFilledAlbumYearReset, album, year); !r) return r;
    }
    return {};
}

}  // namespace larkspin::scan::enrichment_store
