#pragma once
// A library track as the detail commands send it: the artwork hash, format and
// thumbnail flags replaced by ready-made file paths.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/repository/track_dto.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {

// The cached artwork file of a record and its two thumbnails.
struct ArtworkPaths {
    std::optional<std::string> artwork_path;
    std::optional<std::string> artwork_path_1x;
    std::optional<std::string> artwork_path_2x;
    bool operator==(const ArtworkPaths&) const = default;
};
constexpr auto describe(wire::Tag<ArtworkPaths>) {
    using T = ArtworkPaths;
    return wire::record<T>("ArtworkPaths", wire::field("artwork_path", &T::artwork_path),
                           wire::field("artwork_path_1x", &T::artwork_path_1x),
                           wire::field("artwork_path_2x", &T::artwork_path_2x));
}

struct TrackView : TrackCore {
    std::optional<std::string> artwork_path;
    std::optional<std::string> artwork_path_1x;
    std::optional<std::string> artwork_path_2x;
    std::optional<std::int64_t> rating;

    bool operator==(const TrackView&) const = default;
};

constexpr auto describe(wire::Tag<TrackView>) {
    using T = TrackView;
    return wire::record<T>("TrackView", wire::embed<TrackCore>(), wire::field("artwork_path", &T::artwork_path),
                           wire::field("artwork_path_1x", &T::artwork_path_1x),
                           wire::field("artwork_path_2x", &T::artwork_path_2x), wire::field("rating", &T::rating));
}

namespace thumbnails {
class ThumbnailIndex;
}

namespace artwork {

// With both an artwork hash and format: the artwork path is folder/<hash>.<format>
// (existence not tested) and the thumbnail paths are those that exist; otherwise
// all three are absent and the disk is not touched.
ArtworkPaths artwork_paths(const std::optional<std::string>& hash, const std::optional<std::string>& format,
                           const std::filesystem::path& folder);
// The same with the thumbnails looked up in `index`, built over `folder` for a
// whole listing.
ArtworkPaths artwork_paths(const std::optional<std::string>& hash, const std::optional<std::string>& format,
                           const std::filesystem::path& folder, const thumbnails::ThumbnailIndex& index);

// The track with artwork_paths of its hash and format; every other field is
// moved over.
TrackView attach_artwork_paths(TrackDto track, const std::filesystem::path& folder);

}  // namespace artwork

}  // namespace larkspin
