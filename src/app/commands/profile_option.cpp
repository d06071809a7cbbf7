#include "app/commands/profile_option.hpp"

#include <utility>

#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "core/db/setting_upsert.hpp"

namespace larkspin::commands {

tl::expected<std::int64_t, AppError> store_profile_option(const AppState& state, std::string_view key,
                                                          std::string_view value,
                                                          std::optional<std::int64_t> expected) {
    auto target = state.profile_pool_for(expected);
    if (!target) return tl::unexpected(std::move(target.error()));
    auto& [leased, id] = *target;
    auto stored = db::upsert_profile_setting(*leased, key, value, "bool", clock::now_ms(), db::ExistingType::Keep);
    if (!stored) return tl::unexpected(AppError(std::move(stored.error())));
    return id;
}

void apply_while_active(const AppState& state, std::int64_t stored_to, const std::function<void()>& apply) {
    state.profile_slot().with_active_id([&](std::optional<std::int64_t> active) {
        if (active == stored_to) apply();
    });
}

}  // namespace larkspin::commands
