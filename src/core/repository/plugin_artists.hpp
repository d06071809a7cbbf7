#pragma once
// The library's artists as an interface extension may read them: those credited
// on available tracks, the most tracks first, ties by canonical name without
// regard to case. Artists whose tracks are all unavailable are left out.
#include <cstdint>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/sqlite.hpp"
#include "core/repository/queue_mix_rows.hpp"

namespace larkspin {

// No query answers more than this many rows, whatever is asked.
inline constexpr std::uint32_t kMaxPluginArtists = 500;

// The first min(limit, 500) rows. Blocking.
tl::expected<std::vector<PluginArtistRow>, DatabaseError> plugin_artist_rows(db::SqliteConnection& conn,
                                                                           std::uint32_t limit);

}  // namespace larkspin
