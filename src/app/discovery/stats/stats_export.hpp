#pragma once
// The statistics of one period saved as a JSON document at a path the user
// chose. Blocking (statements, artwork checks, the file write).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/discovery/stats/stats_queries.hpp"
#include "core/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::discovery::stats {

inline constexpr std::uint32_t kExportSchemaVersion = 2;
// Each ranking of the document holds at most this many entries.
inline constexpr std::int64_t kExportRankingLimit = 100;

struct StatsExport {
    std::uint32_t schema_version = kExportSchemaVersion;
    std::string exported_at;
    std::string range;
    StatsOverview overview;
    std::vector<TopTrack> top_tracks;
    std::vector<TopArtist> top_artists;
    std::vector<TopAlbum> top_albums;
    std::vector<TopGenre> top_genres;
    std::vector<DayListening> listening_by_day;
    std::vector<std::int64_t> listening_by_hour;
};
constexpr auto describe(wire::Tag<StatsExport>) {
    using T = StatsExport;
    return wire::record<T>(
        "StatsExport", wire::field("schema_version", &T::schema_version), wire::field("exported_at", &T::exported_at),
        wire::field("range", &T::range), wire::field("overview", &T::overview),
        wire::field("top_tracks", &T::top_tracks), wire::field("top_artists", &T::top_artists),
        wire::field("top_albums", &T::top_albums), wire::field("top_genres", &T::top_genres),
        wire::field("listening_by_day", &T::listening_by_day),
        wire::field("listening_by_hour", &T::listening_by_hour));
}

// Writes a whole file at a path (the atomic replace of a file, in use).
using StatsFileWriter =
    std::function<tl::expected<void, IoError>(const std::filesystem::path&, std::span<const std::uint8_t>)>;

// Hands the document's text to `write` as one blocking task: a failed write
// reads "stats file write: …", a task that does not complete (something
// escaped it) "stats write task: …".
tl::expected<void, AppError> write_stats_file(const std::filesystem::path& target, std::string_view text,
                                              const StatsFileWriter& write);

// Gathers the period's figures (the rankings cut at 100) and replaces
// `target` with the indented document in one step, creating its folder. An
// earlier file stays as it was when anything fails; a write failure reads
// "stats file write: …".
tl::expected<void, AppError> export_stats_json(const AppState& state, std::string_view range,
                                               const std::filesystem::path& target);

}  // namespace larkspin::discovery::stats
