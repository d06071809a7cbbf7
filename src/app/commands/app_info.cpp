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

bool is_scheme_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

// The host part of a web link after "scheme:", as a URL parser reads it: any run
// of slashes, then the authority up to the path, query or fragment. Valid when the
// host is not empty, holds no forbidden character and the port is a number up to
// 65535.
bool has_valid_web_authority(std::string_view rest) {
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    auto authority = rest.substr(0, rest.find_first_of("/\\?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos || close == 1) return false;
        for (char c : authority.substr(1, close - 1)) {
            const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
                            c == '.';
            if (!ok) return false;
        }
        host = authority.substr(0, close + 1);
        const auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return false;
            port = after.substr(1);
        }
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    const bool bracketed = host.starts_with('[');
    if (host.empty() || (!bracketed && host.find_first_of(" #%/:<>?@[\\]^|") != std::string_view::npos)) return false;
    if (port.size() > 5) return false;
    std::uint32_t number = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return number <= 65535;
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
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const auto scheme_text = url.substr(0, colon);
    const char first = scheme_text.front();
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return false;
    std::string scheme;
    for (char c : scheme_text) {
        if (!is_scheme_char(c)) return false;
        scheme.push_back(base::to_lower_ascii(c));
    }
    if (scheme == "mailto") return true;
    if (scheme == "http" || scheme == "https") return has_valid_web_authority(url.substr(colon + 1));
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
