#pragma once
// The listening statistics of one period of the active profile's history, read
// from its play events. Each function runs its statement(s) on the pool and
// keeps nothing. The range text ("7d", "30d", "90d", "1y", "all"; anything else
// means 30 days) is turned into the period's start on every call. Blocking
// (statements, artwork file checks).
#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/artwork/stats_paths.hpp"
#include "core/repository/stats_rows.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::discovery::stats {

// Plays per local hour of the day, hour 0 first.
using HourPlays = std::array<std::int64_t, 24>;

// A failing artist count leaves unique_artists 0 rather than failing the rest.
tl::expected<StatsOverview, AppError> load_overview(db::Pool& pool, std::string_view range);
// The rankings pass `limit` to SQLite unchanged: a negative one lists every row.
tl::expected<std::vector<TopTrack>, AppError> load_top_tracks(db::Pool& pool,
                                                              const std::filesystem::path& profile_artwork,
                                                              std::string_view range, std::int64_t limit);
tl::expected<std::vector<TopArtist>, AppError> load_top_artists(db::Pool& pool,
                                                                const std::filesystem::path& profile_artwork,
                                                                const std::filesystem::path& metadata_artwork,
                                                                std::string_view range, std::int64_t limit);
tl::expected<std::vector<TopAlbum>, AppError> load_top_albums(db::Pool& pool,
                                                              const std::filesystem::path& profile_artwork,
                                                              std::string_view range, std::int64_t limit);
tl::expected<std::vector<TopGenre>, AppError> load_top_genres(db::Pool& pool, std::string_view range,
                                                              std::int64_t limit);
// Only days with plays, oldest first.
tl::expected<std::vector<DayListening>, AppError> load_listening_by_day(db::Pool& pool, std::string_view range);
tl::expected<HourPlays, AppError> load_listening_by_hour(db::Pool& pool, std::string_view range);

}  // namespace larkspin::discovery::stats
