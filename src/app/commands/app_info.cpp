// Installation facts for the interface, and opening links and the data folder
// outside the program.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/groups.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/base/shell.hpp"
#include "app/state/app_state.hpp"
#include "core/base/strings.hpp"
#include "core/text/url_parse.hpp"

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

constexpr auto describe(wire::Tag<AppInfo>) {
    return wire::record<AppInfo>("AppInfo", wire::field("version", &AppInfo::version),
                                 wire::field("data_dir", &AppInfo::data_dir),
                                 wire::field("app_db_path", &AppInfo::app_db_path),
                                 wire::field("active_profile_id", &AppInfo::active_profile_id));
}

// The authority of a web link after "scheme:", cut as the URL reader cuts a
// special URL's (any run of slashes first). Valid when the host is not empty and
// holds no forbidden character (an IPv6 literal: hex digits, ":" and "." in
// brackets), and the port is at most five digits and 65535.
bool has_valid_web_authority(std::string_view rest) {
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    const auto cut = text::cut_authority(rest, true);
    const std::string_view host = cut.host;
    if (host.starts_with('[')) {
        if (host.size() < 3 || !host.ends_with(']')) return false;
        for (const char c : host.substr(1, host.size() - 2))
            if (base::hex_value(c) < 0 && c != ':' && c != '.') return false;
    } else if (host.empty() || host.find_first_of(" #%/:<>?@[\\]^|") != std::string_view::npos) {
        return false;
    }
    if (!cut.port || cut.port->empty()) return true;
    return cut.port->size() <= 5 && text::parse_port(*cut.port);
}

AppInfo get_app_info(std::shared_ptr<AppState> state) {
    const auto active = state->active_profile_id();
    return AppInfo{std::string(app_version()), state->paths().data_root().string(),
                   state->paths().app_db_path().string(),
                   active ? std::optional<std::int64_t>(*active) : std::nullopt};
}

tl::expected<void, AppError> open_external_url(std::string url) {
    if (!is_openable_link(url)) return tl::unexpected(AppError::other("only http, https and mailto links can be opened"));
    if (auto opened = shell::open_url(url); !opened) return tl::unexpected(AppError::other("open_url: " + opened.error()));
    return {};
}

// Whether the profile exists is not checked: a missing folder fails to open.
tl::expected<void, AppError> open_data_folder(std::shared_ptr<AppState> state, std::optional<std::int64_t> profile_id) {
    const auto folder = profile_id ? state->paths().profile_dir(*profile_id) : state->paths().data_root();
    if (auto opened = shell::open_path(folder); !opened) {
        return tl::unexpected(AppError::other("open_path: " + opened.error()));
    }
    return {};
}

}  // namespace

std::string_view app_version() { return LARKSPIN_VERSION; }

bool is_openable_link(std::string_view url) {
    // Control characters have no business in a link and would reach the opener.
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    const auto cut = text::cut_scheme(url);
    if (!cut) return false;
    const std::string scheme = base::to_lower_ascii(cut->scheme);
    if (scheme == "mailto") return true;
    if (scheme == "http" || scheme == "https") return has_valid_web_authority(cut->rest);
    return false;
}

void register_app_info_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_command("get_app_info", get_app_info, inject<AppState>("state")));
    // Both start a process and read file metadata: kept off the runtime's threads.
    table.add(async_blocking_command("open_external_url", open_external_url, arg<std::string>("url")));
    table.add(async_blocking_command("open_data_folder", open_data_folder, inject<AppState>("state"),
                                     arg<std::optional<std::int64_t>>("profileId")));
}

}  // namespace larkspin::commands
