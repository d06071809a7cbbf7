#pragma once
// "On Repeat": the tracks played most often in the last 30 days, rebuilt on
// demand and removed while the recent history is too thin. Blocking.
#include <cstdint>
#include <optional>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/base/paths.hpp"
#include "core/db/pool.hpp"

namespace larkspin::mixes {

inline constexpr std::int64_t kOnRepeatWindowMs = 2'592'000'000;
inline constexpr std::size_t kOnRepeatMinTracks = 8;
inline constexpr std::size_t kOnRepeatTracks = 30;

// The playlist id, or none when the playlist was removed.
tl::expected<std::optional<std::int64_t>, AppError> generate_on_repeat(db::Pool& pool, const ArtworkTarget& target);

}  // namespace larkspin::mixes
