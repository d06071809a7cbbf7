/*
 * Turns a stored hash and format into file paths within one folder, returning an empty result
 * before any thumbnail lookup when either is unusable.
 */
#include "app/library/browse/artwork_paths.hpp"

#include "core/artwork/thumbnails.hpp"

namespace larkspin::library::browse {

ArtworkPaths artwork_paths(const std::filesystem::path& folder, const std::optional<std::string>& hash,
                           const std::optional<std::string>& format) {
    ArtworkPaths paths;
    if (!hash || !format || !thumbnails::is_plain_name(*hash) || !thumbnails::is_plain_name(*format)) return paths;
    paths.full = thumbnails::path_text(folder / (*hash + "." + *format));
    // Thumbnails depend on the hash alone: "ab" with "png" gives ab.png beside ab_1x.jpg.
    auto [small, large] = thumbnails::existing_thumbnail_paths(folder, *hash);
    paths.small = std::move(small);
    paths.large = std::move(large);
    return paths;
}

}  // namespace larkspin::library::browse
