#pragma once
// The "Release Radar" generated playlist: up to five owned tracks of every recent
// radar release, newest release first, fifty at most; removed when nothing recent
// is owned. Blocking SQLite work: run on the blocking pool.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/base/paths.hpp"
#include "app/playlists/release_radar/matching.hpp"
#include "core/db/pool.hpp"

namespace larkspin::release_radar {

inline constexpr std::int64_t kReleaseRadarWindowDays = 180;
inline constexpr std::size_t kReleaseRadarPerRelease = 5;
inline constexpr std::size_t kReleaseRadarMaxTracks = 50;
inline constexpr std::size_t kReleaseRadarCoverArtworks = 4;
inline constexpr std::int64_t kReleaseRadarPosition = 4;

// The picked track ids in playlist order; a track shared by two releases is
// taken once, by the first of them.
std::vector<std::int64_t> pick_tracks(const std::vector<std::string>& release_ids, const OwnedMap& owned);

// The id of the Release Radar playlist; none when there is none.
tl::expected<std::optional<std::int64_t>, DatabaseError> radar_playlist_id(db::Pool& pool);

// Rebuilds the playlist from the stored radar releases and the library: its id,
// or none when it was removed (or there was none).
tl::expected<std::optional<std::int64_t>, AppError> refresh_playlist(db::Pool& pool, const ArtworkTarget& target,
                                                                     const std::string& description);

}  // namespace larkspin::release_radar
