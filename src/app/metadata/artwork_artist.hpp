#pragma once
// The artist page's picture choice: Deezer artists found by a text search, the
// picture of one of them (which also links the library artist to that Deezer
// artist) or an image file stored as the artist's picture (a file of the
// profile's artwork folder with its thumbnails, its "artwork" row and
// artist.artwork_id), and clearing the choice. Every successful set or clear
// sends "artist:updated" with the artist id. Blocking network, file and database
// work.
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
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::metadata {

inline constexpr std::string_view kArtistUpdatedEvent = "artist:updated";

// One hit of search_artists_deezer.
struct DeezerArtistCandidate {
    std::int64_t deezer_id = 0;
    std::string name;
    std::optional<std::string> picture_url;  // deezer::best_picture_url
    std::optional<std::int64_t> nb_fan;
    bool operator==(const DeezerArtistCandidate&) const = default;
};
constexpr auto describe(wire::Tag<DeezerArtistCandidate>) {
    using C = DeezerArtistCandidate;
    return wire::record<C>("DeezerArtistCandidate", wire::field("deezer_id", &C::deezer_id),
                           wire::field("name", &C::name), wire::field("picture_url", &C::picture_url),
                           wire::field("nb_fan", &C::nb_fan));
}

// Sends "artist:updated" with the id; a failure to send is ignored. `app` may be
// null.
void emit_artist_updated(const framework::AppHandle* app, std::int64_t artist_id);

// "artist {id} not found".
std::string artist_not_found(std::int64_t artist_id);

// [] offline, without a request; "deezer artist search failed: {error}".
tl::expected<std::vector<DeezerArtistCandidate>, AppError> search_artists_deezer(const DeezerConfig& deezer,
                                                                                  std::string_view query);

// Coded Offline first while offline; "deezer get_artist failed: {error}",
// "deezer artist has no picture", or the download's text. Stored as "jpg" with
// source 'deezer'; artist.deezer_id becomes `deezer_artist_id`.
tl::expected<void, AppError> set_artist_artwork_from_deezer(const AppState& state, const framework::AppHandle* app,
                                                            const DeezerConfig& deezer, std::int64_t artist_id,
                                                            std::int64_t deezer_artist_id);

tl::expected<void, AppError> set_artist_artwork_from_file(const AppState& state, const framework::AppHandle* app,
                                                          std::int64_t artist_id, const std::filesystem::path& file);

// The artwork row, its file and its thumbnails stay.
tl::expected<void, AppError> clear_artist_artwork(const AppState& state, const framework::AppHandle* app,
                                                  std::int64_t artist_id);

// One statement on the profile pool, no transaction and no write lock;
// "artist {id} not found" when it matches no row (an unchanged NULL counts as a
// match). `sql` takes the artist id as its one parameter.
tl::expected<void, AppError> clear_artist_link(const AppState& state, std::string_view sql, std::int64_t artist_id);

}  // namespace larkspin::metadata
