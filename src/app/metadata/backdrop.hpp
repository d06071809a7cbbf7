#pragma once
// The artist page's backdrop choice. By default the backdrop is the first of the
// fan-art images that the shared artist cache lists for the artist's Deezer id;
// these commands list those candidates, store one of them or an image file as
// the profile's own backdrop (a file of the profile's artwork folder, without
// thumbnails, its "artwork" row and artist.background_artwork_id), or remove the
// choice so that the automatic backdrop applies again. Every successful set or
// clear sends "artist:updated". Blocking network, file and database work.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/scanner/upserts/artwork.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::db {
class Pool;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::metadata::backdrop {

struct BackdropCandidates {
    std::vector<std::string> urls;  // in stored order
    bool offline = false;           // empty because offline mode is on
    bool operator==(const BackdropCandidates&) const = default;
};
constexpr auto describe(wire::Tag<BackdropCandidates>) {
    using C = BackdropCandidates;
    return wire::record<C>("BackdropCandidates", wire::field("urls", &C::urls), wire::field("offline", &C::offline));
}

// The cached fan-art addresses of the artist's Deezer id. No artist, no Deezer
// id, no cache row, NULL or a text that is no JSON array of texts: empty.
tl::expected<std::vector<std::string>, DatabaseError> artist_backdrop_candidates(db::Pool& pool,
                                                                                 std::int64_t artist_id);

// Upserts the artwork row and links it as the artist's backdrop in one
// transaction under the write lock; "artist {id} not found" rolls it back.
tl::expected<void, AppError> store_artist_backdrop(db::Pool& pool, std::int64_t artist_id, const std::string& hash,
                                                   const std::string& format, scanner::ArtworkSource source);

// Offline: urls [] and offline true, without touching any database.
tl::expected<BackdropCandidates, AppError> get_artist_backdrop_candidates(const AppState& state,
                                                                          std::int64_t artist_id);

// `url` must be one of the candidates byte for byte ("not one of this artist's
// backdrop candidates"); coded Offline while offline; the download's text on its
// failure; coded UnsupportedImage "unsupported image format" for bytes that are
// no JPEG, PNG or WebP, and the picture check's refusal for bytes that are no
// whole picture of sane dimensions.
tl::expected<void, AppError> set_artist_background_from_url(const AppState& state, const framework::AppHandle* app,
                                                            std::int64_t artist_id, const std::string& url);

// A file picked on disk, stored by artwork_pick::store_file: at most
// artwork::kPictureFileMaxBytes, checked from the file's metadata before it is
// read (coded FileTooLarge with the parameter "max"), and a picture that passes
// the picture check; works offline.
tl::expected<void, AppError> set_artist_background_from_file(const AppState& state, const framework::AppHandle* app,
                                                             std::int64_t artist_id,
                                                             const std::filesystem::path& file);

// The artwork row and its file stay.
tl::expected<void, AppError> clear_artist_background(const AppState& state, const framework::AppHandle* app,
                                                     std::int64_t artist_id);

}  // namespace larkspin::metadata::backdrop
