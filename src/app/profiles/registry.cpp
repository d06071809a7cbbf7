/*
 * Serves the profile registry through ProfileRepository on the app pool, and profile settings
 * through the pool that state.profile_pool_for hands out. Registry functions turn rows into
 * ProfileDto records with the help of the app's paths. Database errors are wrapped as AppError, so
 * callers handle one error type.
 */
#include "app/profiles/registry.hpp"

#include "app/preferences/setting_read.hpp"
#include "app/profiles/name_trim.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "core/repository/profiles.hpp"

namespace larkspin::profiles {

namespace {

// The database stamps the row, in whole seconds; the type given replaces the row's.
constexpr std::string_view kSetSetting =
    "INSERT INTO profile_setting (key, value, value_type, updated_at)\n"
    "        VALUES (?, ?, ?, strftime('%s','now')*1000)\n"
    "        ON CONFLICT(key) DO UPDATE\n"
    "           SET value = excluded.value,\n"
    "               value_type = excluded.value_type,\n"
    "               updated_at = excluded.updated_at";

}  // namespace

tl::expected<std::vector<ProfileDto>, AppError> list_profiles(AppState& state) {
    // The records keep the order in which the repository lists them. A failed query gives an error
    // and no partial list.
    auto rows = ProfileRepository(state.app_pool()).list();
    if (!rows) return tl::unexpected(AppError(rows.error()));
    std::vector<ProfileDto> out;
    out.reserve(rows->size());
    for (const auto& p : *rows) out.push_back(ProfileDto::from_profile(p, state.paths()));
    return out;
}

tl::expected<std::optional<ProfileDto>, AppError> get_active_profile(AppState& state) {
    auto active = state.active_profile_id();
    if (!active) return std::nullopt;  // no active profile is an answer, not a failure
    // The id and the row are read in two steps, so the id can name a row that is already gone.
    // That gives none, while a failed query is an error.
    auto row = ProfileRepository(state.app_pool()).get(*active);
    if (!row) return tl::unexpected(AppError(row.error()));
    if (!*row) return std::nullopt;
    return ProfileDto::from_profile(**row, state.paths());
}

tl::expected<ProfileDto, AppError> rename_profile(AppState& state, std::int64_t profile_id, const std::string& name) {
    // A view, so `name` must stay alive through the rename. " Work " is stored as "Work", and a
    // name of spaces alone is refused before the database is touched.
    const auto trimmed = trim_white_space(name);
    if (trimmed.empty()) return tl::unexpected(AppError::other("profile name cannot be empty"));
    ProfileRepository repo(state.app_pool());
    auto changed = repo.rename(profile_id, trimmed);
    if (!changed) return tl::unexpected(AppError(changed.error()));
    if (!*changed) return tl::unexpected(AppError(AppError::ProfileNotFound{profile_id}));
    // Read back so that the answer shows the stored row; a profile deleted since the rename is
    // reported as not found.
    auto row = repo.get(profile_id);
    if (!row) return tl::unexpected(AppError(row.error()));
    if (!*row) return tl::unexpected(AppError(AppError::ProfileNotFound{profile_id}));
    return ProfileDto::from_profile(**row, state.paths());
}

tl::expected<std::optional<std::string>, AppError> get_profile_setting(AppState& state, const std::string& key,
                                                                       std::optional<std::int64_t> expected) {
    // `leased` stays in scope for the whole read, because the pool is used through it.
    auto leased = state.profile_pool_for(expected);
    if (!leased) return tl::unexpected(leased.error());
    auto value = preferences::stored_text(*leased->first, preferences::SettingScope::Profile, key);
    if (!value) return tl::unexpected(AppError(value.error()));
    return *value;
}

tl::expected<void, AppError> set_profile_setting(AppState& state, const std::string& key, const std::string& value,
                                                 const std::string& value_type,
                                                 std::optional<std::int64_t> expected) {
    auto leased = state.profile_pool_for(expected);
    if (!leased) return tl::unexpected(leased.error());
    auto done = leased->first->with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        // The values fill the placeholders in order: key, value, type. updated_at has no
        // placeholder because the statement computes it.
        auto stmt = conn.bound(kSetSetting, key, value, value_type);
        if (!stmt) return tl::unexpected(stmt.error());
        return (*stmt)->run();
    });
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

}  // namespace larkspin::profiles
