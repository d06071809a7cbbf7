/*
 * Turns an option into its setting row, writes that row's key into a shared upsert text, and runs
 * it with the value and the current time on a leased connection of the chosen profile. The id
 * returned by the store is what apply_while_active compares with the slot's active id. Store
 * first, then apply: no common lock spans the two, so the active profile may change in between,
 * and the comparison catches that.
 */
#include "app/commands/profile_option.hpp"

#include <utility>

#include "app/preferences/setting_statement.hpp"
#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"

namespace larkspin::commands {
namespace {

// One statement per option, its key ("{key}", from the option's row) and value
// type written in the text; an existing row keeps its own value type.
constexpr std::string_view kStoreOption =
    "INSERT INTO profile_setting (key, value, value_type, updated_at)\n"
    "VALUES ('{key}', ?, 'bool', ?)\n"
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at";

const preferences::Setting& option_row(ProfileOption option) {
    switch (option) {
        case ProfileOption::MatchSourceRate: return preferences::setting::match_source_rate;
        case ProfileOption::KeepAwake: return preferences::setting::keep_awake;
        case ProfileOption::PauseOnDeviceLoss: return preferences::setting::pause_on_device_loss;
    }
    // Reached only by a value outside the enumerators, such as 3 cast to the type; it falls back
    // to the keep_awake row.
    return preferences::setting::keep_awake;
}

std::string option_statement(ProfileOption option) {
    return preferences::with_key_written_in(kStoreOption, option_row(option));
}

}  // namespace

tl::expected<std::int64_t, AppError> store_profile_option(const AppState& state, ProfileOption option,
                                                          std::string_view value,
                                                          std::optional<std::int64_t> expected) {
    auto target = state.profile_pool_for(expected);
    if (!target) return tl::unexpected(std::move(target.error()));
    // These names refer into `target`, so the lease lasts as long as that local does.
    auto& [leased, id] = *target;
    const std::int64_t now = clock::now_ms();
    auto stored = leased->with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        auto stmt = conn.bound(option_statement(option), value, now);
        if (!stmt) return tl::unexpected(stmt.error());
        if (auto done = (*stmt)->run(); !done) return tl::unexpected(done.error());
        return {};
    });
    // A failed write returns no id, which leaves the caller nothing to pass on as `stored_to`.
    if (!stored) return tl::unexpected(AppError(std::move(stored.error())));
    return id;
}

void apply_while_active(const AppState& state, std::int64_t stored_to, const std::function<void()>& apply) {
    state.profile_slot().with_active_id([&](std::optional<std::int64_t> active) {
        // With no active profile the empty optional equals no id, so `apply` is skipped.
        if (active == stored_to) apply();
    });
}

}  // namespace larkspin::commands
