#pragma once
// The whole-library album list: local albums and the albums of the
// companion-server mirror in one relation. A server album proven to be the same
// release as a local album (every track linked both ways, the local files'
// content hashes current, the mirror having walked it) is listed only once, as the
// local album.
#include <cstdint>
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

namespace larkspin::library::library_albums {

struct LibraryAlbumRow {
    std::string source;  // "local" or "remote"
    std::string id;      // the local row id as text, or the server's id
    std::string title;
    std::optional<std::string> artist_name;
    std::optional<std::int64_t> year;
    std::int64_t track_count = 0;
    std::int64_t total_duration_ms = 0;
    std::optional<std::string> artwork_hash;  // remote: a hash of the server artwork cache
    std::optional<std::string> artwork_format;
    bool artwork_has_1x = false;  // local rows only, from the profile's artwork folder
    bool artwork_has_2x = false;
    std::optional<std::int64_t> max_bit_depth;
    std::optional<std::int64_t> max_sample_rate;

    bool operator==(const LibraryAlbumRow&) const = default;
};

using LibraryAlbumPage = ArtworkPage<LibraryAlbumRow>;

constexpr auto describe(wire::Tag<LibraryAlbumRow>) {
    using T = LibraryAlbumRow;
    return wire::record<T>(
        "LibraryAlbumRow", wire::field("source", &T::source), wire::field("id", &T::id),
        wire::field("title", &T::title), wire::field("artist_name", &T::artist_name), wire::field("year", &T::year),
        wire::field("track_count", &T::track_count), wire::field("total_duration_ms", &T::total_duration_ms),
        wire::field("artwork_hash", &T::artwork_hash), wire::field("artwork_format", &T::artwork_format),
        wire::field("artwork_has_1x", &T::artwork_has_1x), wire::field("artwork_has_2x", &T::artwork_has_2x),
        wire::field("max_bit_depth", &T::max_bit_depth), wire::field("max_sample_rate", &T::max_sample_rate));
}
constexpr bool null_reads_zero(wire::Tag<LibraryAlbumRow>) { return true; }

// A library filter keeps local rows only; "source" keeps "local" or "remote"
// rows, any other text none. Sorted by orderBy/direction, as the text of its
// LibraryAlbumPage. Blocking.
tl::expected<wire::RawJson, AppError> list_library_albums(const AppState& state, std::optional<std::int64_t> library_id,
                                                          const std::optional<std::string>& source,
                                                          const std::optional<std::string>& order_by,
                                                          const std::optional<std::string>& direction);

}  // namespace larkspin::library::library_albums
