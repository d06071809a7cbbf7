#pragma once
// The local album listing and the album name search: every album with an
// available track (in one library or all), each with whether its cover's small
// and large thumbnails exist. Albums of the companion-server mirror are not here.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/artwork_page.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::library::albums {

// One album of a listing; the counts cover the tracks that passed the filters.
struct AlbumRow {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::string> artist_name;  // artist row's name, else the album-artist text
    std::optional<std::int64_t> year;
    std::int64_t track_count = 0;
    std::int64_t total_duration_ms = 0;
    std::optional<std::string> artwork_hash;
    std::optional<std::string> artwork_format;
    bool artwork_has_1x = false;  // not a column: set from the disk
    bool artwork_has_2x = false;  // not a column: set from the disk
    std::optional<std::int64_t> max_bit_depth;
    std::optional<std::int64_t> max_sample_rate;

    bool operator==(const AlbumRow&) const = default;
};

// The answer of list_albums and search_albums; the interface builds cover file
// names under artwork_base.
using AlbumPage = ArtworkPage<AlbumRow>;

constexpr auto describe(wire::Tag<AlbumRow>) {
    using T = AlbumRow;
    return wire::record<T>(
        "AlbumRow", wire::field("id", &T::id), wire::field("title", &T::title),
        wire::field("artist_name", &T::artist_name), wire::field("year", &T::year),
        wire::field("track_count", &T::track_count), wire::field("total_duration_ms", &T::total_duration_ms),
        wire::field("artwork_hash", &T::artwork_hash), wire::field("artwork_format", &T::artwork_format),
        wire::field("artwork_has_1x", &T::artwork_has_1x), wire::field("artwork_has_2x", &T::artwork_has_2x),
        wire::field("max_bit_depth", &T::max_bit_depth), wire::field("max_sample_rate", &T::max_sample_rate));
}
// A NULL count or title reads 0 or "": the row stays in the listing.
constexpr bool null_reads_zero(wire::Tag<AlbumRow>) { return true; }

// Sets both thumbnail flags of every row that has an artwork hash, from one
// thumbnail index over the artwork folder (listed once for 64 or more rows).
// Order is kept; nothing on disk is created. Blocking file-system work.
std::vector<AlbumRow> expand_rows(std::vector<AlbumRow> rows, const std::filesystem::path& artwork_folder);

// Every album with an available track, sorted by orderBy/direction, as the
// text of its AlbumPage. Blocking.
tl::expected<wire::RawJson, AppError> list_albums(const AppState& state, std::optional<std::int64_t> library_id,
                                                  const std::optional<std::string>& order_by,
                                                  const std::optional<std::string>& direction);

// Albums whose canonical title contains the canonical query, those that begin
// with it first; at most `limit` (1..50, 8 when absent). A blank query answers no
// items without reading the database. Blocking.
tl::expected<AlbumPage, AppError> search_albums(const AppState& state, const std::string& query,
                                                std::optional<std::int64_t> library_id,
                                                std::optional<std::int64_t> limit);

}  // namespace larkspin::library::albums
