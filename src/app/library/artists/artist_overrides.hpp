#pragma once
// The user's own biography of an artist and own list of similar artists, kept in
// the profile beside the artist so that online enrichment never touches them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::db {
class SqliteConnection;
}

namespace larkspin::library::artist_overrides {

// The most entries a curated similar-artist list keeps.
inline constexpr std::size_t kMaxSimilarArtists = 50;

struct ArtistOverride {
    std::int64_t artist_id = 0;
    std::string name;
    std::optional<std::string> picture_url;   // what enrichment cached for that artist
    std::optional<std::string> picture_path;  // its own artwork file, else the cached picture, when present

    bool operator==(const ArtistOverride&) const = default;
};

struct ArtistOverrides {
    std::optional<std::string> custom_bio;
    std::vector<ArtistOverride> similar;  // in stored order

    bool operator==(const ArtistOverrides&) const = default;
};

constexpr auto describe(wire::Tag<ArtistOverride>) {
    using T = ArtistOverride;
    return wire::record<T>("ArtistOverride", wire::field("artist_id", &T::artist_id),
                           wire::field("name", &T::name), wire::field("picture_url", &T::picture_url),
                           wire::field("picture_path", &T::picture_path));
}

constexpr auto describe(wire::Tag<ArtistOverrides>) {
    using T = ArtistOverrides;
    return wire::record<T>("ArtistOverrides", wire::field("custom_bio", &T::custom_bio),
                           wire::field("similar", &T::similar));
}

// One entry of the user's own list as stored, with the Deezer record of the
// listed artist (picture address and hash) and its own artwork (hash, format).
struct CustomSimilarRow {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> picture_url;
    std::optional<std::string> picture_hash;
    std::optional<std::string> hash;
    std::optional<std::string> format;
};
constexpr auto describe(wire::Tag<CustomSimilarRow>) {
    using T = CustomSimilarRow;
    return wire::record<T>("CustomSimilarRow", wire::field("id", &T::id), wire::field("name", &T::name),
                           wire::field("picture_url", &T::picture_url), wire::field("picture_hash", &T::picture_hash),
                           wire::field("hash", &T::hash), wire::field("format", &T::format));
}

// The user's own similar list of `artist_id` in stored order. Blocking.
tl::expected<std::vector<CustomSimilarRow>, DatabaseError> read_custom_similar(db::SqliteConnection& conn,
                                                                               std::int64_t artist_id);

// Both overrides of the artist; an unknown artist has none. Blocking.
tl::expected<ArtistOverrides, AppError> get_artist_overrides(const AppState& state, std::int64_t artist_id);

// Replaces both overrides at once: the biography trimmed (blank or absent: none),
// the list in the given order without the artist itself or repeats, at most 50.
// An id that names no artist fails on its foreign key and nothing changes. Blocking.
tl::expected<void, AppError> set_artist_metadata_overrides(const AppState& state, std::int64_t artist_id,
                                                           const std::optional<std::string>& bio,
                                                           const std::optional<std::vector<std::int64_t>>& similar_ids);

}  // namespace larkspin::library::artist_overrides
