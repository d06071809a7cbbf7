#pragma once
// Rebuilding every generated smart playlist of the active profile at once, in a
// fixed order; the first failing step ends the run, earlier writes stay. Blocking.
#include <cstdint>
#include <optional>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/playlists/mixes/mix_labels.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::mixes {

struct RegeneratedSmartPlaylists {
    std::vector<std::int64_t> daily_mix_ids;
    std::optional<std::int64_t> on_repeat_id;
    std::optional<std::int64_t> release_radar_id;
    std::vector<std::int64_t> artist_mix_ids;
    std::vector<std::int64_t> genre_mix_ids;
    std::vector<std::int64_t> decade_mix_ids;
};

constexpr auto describe(wire::Tag<RegeneratedSmartPlaylists>) {
    using T = RegeneratedSmartPlaylists;
    return wire::record<T>("RegeneratedSmartPlaylists", wire::field("daily_mix_ids", &T::daily_mix_ids),
                           wire::field("on_repeat_id", &T::on_repeat_id),
                           wire::field("release_radar_id", &T::release_radar_id),
                           wire::field("artist_mix_ids", &T::artist_mix_ids),
                           wire::field("genre_mix_ids", &T::genre_mix_ids),
                           wire::field("decade_mix_ids", &T::decade_mix_ids));
}

tl::expected<RegeneratedSmartPlaylists, AppError> regenerate_all(const AppState& state, const MixLabels& labels);

// The single generators as their own commands run them on the active profile.
tl::expected<std::vector<std::int64_t>, AppError> regenerate_daily_mixes(const AppState& state);
tl::expected<std::optional<std::int64_t>, AppError> regenerate_on_repeat(const AppState& state);

}  // namespace larkspin::mixes
