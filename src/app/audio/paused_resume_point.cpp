/*
 * Saves a parked playback position for the given profile; the caller gets no result, so a failure
 * ends as a warning in the log.
 */
#include "app/audio/paused_resume_point.hpp"

#include <algorithm>
#include <limits>
#include <string_view>

#include "app/queue/store.hpp"
#include "app/state/app_state.hpp"
#include "core/logging/log.hpp"

namespace larkspin::resume {

namespace {

constexpr std::string_view kResumeLogTarget = "larkspin_lib::audio::engine::resume";

}  // namespace

void save_paused_resume_point(AppState& state, std::int64_t profile_id, std::int64_t track_id,
                              std::uint64_t position_ms) {
    // Clamped before the cast, since a larger unsigned position would turn negative.
    const auto position = static_cast<std::int64_t>(
        std::min<std::uint64_t>(position_ms, std::numeric_limits<std::int64_t>::max()));
    // The lease stays in this local until the function returns, so it covers the whole write.
    auto leased = state.profile_pool_for(profile_id);
    auto saved = leased ? queue::save_resume_point(*leased->first, track_id, position)
                        : tl::expected<void, AppError>(tl::unexpected(leased.error()));
    if (!saved)
        log::warn(kResumeLogTarget, "output rebuild: paused resume point not saved", {{"err", saved.error().to_string()}});
}

}  // namespace larkspin::resume
