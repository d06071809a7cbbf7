// Profile commands: creating, deleting, listing and renaming profiles, the active
// profile's settings, and profile pictures. Every body blocks on SQLite or the
// file system, so all run on the blocking pool.
#include <memory>
#include <optional>
#include <string>

#include "app/commands/profile/profile_commands.hpp"
#include "app/commands/caller_path.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/profiles/lifecycle.hpp"
#include "app/profiles/pictures.hpp"
#include "app/profiles/registry.hpp"
#include "app/state/app_state.hpp"
#include "core/wire/wire.hpp"

namespace larkspin::commands {

namespace {

// Profile commands as thin adapters: each body unwraps the injected state and forwards to the
// profile or picture code, returning its result or error unchanged. Two do more. Setting a value
// also emits an event under this name so that windows can follow the change, and setting an avatar
// first checks the path the caller named. Registration shares one state descriptor among all
// commands.
constexpr std::string_view kSettingChanged = "profile-setting:changed";

using State = std::shared_ptr<AppState>;

tl::expected<ProfileDto, AppError> create_profile(State state, CreateProfileInput input) {
    return profiles::create_profile(*state, input);
}

tl::expected<void, AppError> delete_profile(State state, std::int64_t profile_id) {
    return profiles::delete_profile(*state, profile_id);
}

tl::expected<std::vector<ProfileDto>, AppError> list_profiles(State state) { return profiles::list_profiles(*state); }

// Having no active profile is a success with an empty optional, distinct from an error while
// looking it up.
tl::expected<std::optional<ProfileDto>, AppError> get_active_profile(State state) {
    return profiles::get_active_profile(*state);
}

tl::expected<ProfileDto, AppError> rename_profile(State state, std::int64_t profile_id, std::string name) {
    return profiles::rename_profile(*state, profile_id, name);
}

// The result has two layers: an error, or a success that may hold no value. The expected profile
// id is optional and lets a caller say which profile it believes is active; the check itself
// belongs to the profile code.
tl::expected<std::optional<std::string>, AppError> get_profile_setting(State state, std::string key,
                                                                       std::optional<std::int64_t> expected) {
    return profiles::get_profile_setting(*state, key, expected);
}

// Announced only after a successful write; every write is announced, changed or not.
tl::expected<void, AppError> set_profile_setting(State state, std::string key, std::string value,
                                                 std::string value_type, std::optional<std::int64_t> expected,
                                                 std::shared_ptr<framework::AppHandle> app, std::string window) {
    // An early return on failure keeps listeners from hearing of a value that was not stored.
    if (auto done = profiles::set_profile_setting(*state, key, value, value_type, expected); !done) return done;
    // The event carries the key and the window the call came from, but not the new value, so a
    // listener has to read the setting again. Without an app handle the write still counts and
    // only the event is dropped.
    if (app) app->emit(kSettingChanged, wire::to_json(ProfileSettingChanged{key, std::move(window)}));
    return {};
}

// The path comes from the caller, so caller_path must accept it before the picture code sees it.
// Here it acts purely as a gate: its converted path is dropped and the original string is
// forwarded.
tl::expected<ProfileDto, AppError> set_profile_avatar(State state, std::int64_t profile_id, std::string file_path) {
    if (auto file = caller_path("filePath", file_path); !file) return tl::unexpected(std::move(file.error()));
    return profile_avatar::set_avatar(*state, profile_id, file_path);
}

tl::expected<ProfileDto, AppError> clear_profile_avatar(State state, std::int64_t profile_id) {
    return profile_avatar::clear_avatar(*state, profile_id);
}

}  // namespace

void register_profile_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // One descriptor serves all nine registrations, since every body takes the state as its first
    // parameter.
    const auto state = inject<AppState>("state");
    table.add(async_blocking_command("create_profile", create_profile, state, arg<CreateProfileInput>("input")));
    table.add(async_blocking_command("delete_profile", delete_profile, state, arg<std::int64_t>("profileId")));
    table.add(async_blocking_command("list_profiles", list_profiles, state));
    table.add(async_blocking_command("get_active_profile", get_active_profile, state));
    table.add(async_blocking_command("rename_profile", rename_profile, state, arg<std::int64_t>("profileId"),
                                     arg<std::string>("name")));
    // The argument is named expectedProfileId on the calling side, though the parameter is just
    // called expected.
    table.add(async_blocking_command("get_profile_setting", get_profile_setting, state, arg<std::string>("key"),
                                     arg<std::optional<std::int64_t>>("expectedProfileId")));
    // The app handle and window name come from the dispatcher rather than from the caller's
    // arguments, and stand last to match the function's parameters.
    table.add(async_blocking_command("set_profile_setting", set_profile_setting, state, arg<std::string>("key"),
                                     arg<std::string>("value"), arg<std::string>("valueType"),
                                     arg<std::optional<std::int64_t>>("expectedProfileId"), app_param, window_param));
    table.add(async_blocking_command("set_profile_avatar", set_profile_avatar, state, arg<std::int64_t>("profileId"),
                                     arg<std::string>("filePath")));
    table.add(async_blocking_command("clear_profile_avatar", clear_profile_avatar, state,
                                     arg<std::int64_t>("profileId")));
}

}  // namespace larkspin::commands
