// Opening a link outside the program: only web and mail links reach the desktop opener.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/base/shell.hpp"
#include "app/commands/external/external_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/state/app_state.hpp"
#include "core/base/strings.hpp"
#include "core/text/url_parse.hpp"

namespace larkspin::commands {

namespace {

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

tl::expected<void, AppError> open_external_url(std::string url) {
    if (!is_openable_link(url)) return tl::unexpected(AppError::other("only http, https and mailto links can be opened"));
    if (auto opened = shell::open_url(url); !opened) return tl::unexpected(AppError::other("open_url: " + opened.error()));
    return {};
}

}  // namespace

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

void register_external_url_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // It starts a process: kept off the runtime's threads.
    table.add(async_blocking_command("open_external_url", open_external_url, arg<std::string>("url")));
}

}  // namespace larkspin::commands
