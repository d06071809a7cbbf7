// Installation facts for the interface: version, data folder, database and active profile.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/app/app_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/state/app_state.hpp"

// The build passes the project's version; this fallback keeps a build without it
// working.
#ifndef LARKSPIN_VERSION
#define LARKSPIN_VERSION "2.4.0"
#endif

namespace larkspin::commands {

namespace {

struct AppInfo {
    std::string version;
    std::string data_dir;
    std::string app_db_path;
    std::optional<std::int64_t> active_profile_id;
};

// Ties each member to the name it has on the wire. A member added to AppInfo must also be listed
// here to be sent, and changing a quoted name changes what the interface receives.
constexpr auto describe(wire::Tag<AppInfo>) {
    return wire::record<AppInfo>("AppInfo", wire::field("version", &AppInfo::version),
                                 wire::field("data_dir", &AppInfo::data_dir),
                                 wire::field("app_db_path", &AppInfo::app_db_path),
                                 wire::field("active_profile_id", &AppInfo::active_profile_id));
}

AppInfo get_app_info(std::shared_ptr<AppState> state) {
    // Read once, so the test and the value below come from the same reading even if the active
    // profile changes meanwhile. With no active profile the field stays empty.
    const auto active = state->active_profile_id();
    return AppInfo{std::string(app_version()), state->paths().data_root().string(),
                   state->paths().app_db_path().string(),
                   active ? std::optional<std::int64_t>(*active) : std::nullopt};
}

}  // namespace

// The view refers to a string literal, which lasts for the whole program, so callers may keep it.
std::string_view app_version() { return LARKSPIN_VERSION; }

void register_app_info_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_command("get_app_info", get_app_info, inject<AppState>("state")));
}

}  // namespace larkspin::commands
