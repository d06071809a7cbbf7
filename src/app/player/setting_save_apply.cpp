/*
 * Runs a setter in two phases: store_entries writes the rows and reports which profile took them,
 * then save_and_apply compares that id with the active one inside with_active_id. Only a match
 * lets the engine callback run, and its result becomes the caller's.
 */
#include "app/player/setting_save_apply.hpp"

#include "app/state/app_state.hpp"

namespace larkspin::player {

namespace {

// The profile the rows went to; none when no profile was open.
tl::expected<std::optional<std::int64_t>, AppError> store_entries(const AppState& state,
                                                                   std::optional<std::int64_t> expected,
                                                                   std::span<const SettingEntry> entries) {
    auto target = state.profile_pool_for(expected);
    if (!target) {
        // Having no profile open counts as success with an empty id, which later equals an empty
        // active id, so the value still reaches the engine.
        if (target.error().as<AppError::NoActiveProfile>() != nullptr) return std::optional<std::int64_t>{};
        return tl::unexpected(std::move(target.error()));
    }
    auto& [leased, id] = *target;
    for (const auto& entry : entries) {
        if (auto stored = settings::upsert_profile_setting(*leased, entry.key, entry.value, entry.type); !stored)
            return tl::unexpected(std::move(stored.error()));
    }
    return std::optional<std::int64_t>(id);
}

}  // namespace

tl::expected<void, AppError> save_and_apply(const AppState& state, std::optional<std::int64_t> expected,
                                            std::span<const SettingEntry> entries, const SettingApply& apply) {
    // The lease ends with store_entries, before the lock below is taken.
    auto stored_to = store_entries(state, expected, entries);
    if (!stored_to) return tl::unexpected(std::move(stored_to.error()));
    return state.profile_slot().with_active_id(
        [&](std::optional<std::int64_t> active) -> tl::expected<void, AppError> {
            // If the rows went to profile 3 and 5 is active by now, the call succeeds without
            // applying.
            if (active != *stored_to) return {};
            return apply();
        });
}

}  // namespace larkspin::player
