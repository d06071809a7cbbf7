#pragma once
// The album page's cover choice: Deezer albums found by a text search, the cover
// of one of them or an image file stored as the album's cover (a file of the
// profile's artwork folder, its "artwork" row and album.artwork_id with the
// link's source), and the cover address of what an internet-radio station plays.
// None of them sends an event. Blocking network, file and database work.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/metadata/deezer_client.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::metadata {

// One hit of search_albums_deezer.
struct DeezerAlbumCandidate {
    std::int64_t deezer_id = 0;
    std::string title;
    std::string artist;  // "" when the hit names none
    std::optional<std::string> cover_url;
    bool operator==(const DeezerAlbumCandidate&) const = default;
};
constexpr auto describe(wire::Tag<DeezerAlbumCandidate>) {
    using C = DeezerAlbumCandidate;
    return wire::record<C>("DeezerAlbumCandidate", wire::field("deezer_id", &C::deezer_id),
                           wire::field("title", &C::title), wire::field("artist", &C::artist),
                           wire::field("cover_url", &C::cover_url));
}

// [] offline, without a request; "deezer search failed: {error}" on failure.
tl::expected<std::vector<DeezerAlbumCandidate>, AppError> search_albums_deezer(const DeezerConfig& deezer,
                                                                                std::string_view query);

// The cover of the Deezer album (cover_xl, else cover_big, else cover_medium),
// stored as "jpg" with source 'deezer' whatever the bytes are. Coded Offline
// before anything else while offline; album.deezer_id is not touched.
tl::expected<void, AppError> set_album_artwork_from_deezer(const AppState& state, const DeezerConfig& deezer,
                                                           std::int64_t album_id, std::int64_t deezer_album_id);

// A JPEG, PNG or WebP file stored with source 'manual'; works offline.
tl::expected<void, AppError> set_album_artwork_from_file(const AppState& state, std::int64_t album_id,
                                                         const std::filesystem::path& file);

// The cover address of the first track hit whose album has one (cover_xl, else
// cover_big, else cover_medium); none offline, on a logged failure or without
// such a hit. Nothing is downloaded.
std::optional<std::string> fetch_radio_artwork(const DeezerConfig& deezer, std::string_view artist,
                                               std::string_view title);

}  // namespace larkspin::metadata
