#include "core/netlib/smb_endpoint.hpp"

#include <algorithm>
#include <cstdint>

#include "core/base/decimal.hpp"
#include "core/base/strings.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::netlib::smb {
namespace {

constexpr std::string_view kSmbScheme = "smb://";
constexpr std::string_view kDefaultPort = "445";

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::string_view trim_separators(std::string_view text) {
    while (!text.empty() && is_separator(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_separator(text.back())) text.remove_suffix(1);
    return text;
}

bool is_port(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
    return base::parse_unsigned_decimal<std::uint32_t>(text).value_or(70000) <= 65535;
}

NetError bad_host() { return NetError::protocol(std::string(kBadHostText)); }

}  // namespace

tl::expected<std::string, NetError> normalize_host(std::string_view server) {
    // A pasted address may carry a no-break space at either end.
    std::string_view text = text::trim_white_space(server);
    while (text.starts_with(kSmbScheme)) text.remove_prefix(kSmbScheme.size());
    text = trim_separators(text);
    if (text.empty() || text.find_first_of(" /@\\") != std::string_view::npos) return tl::unexpected(bad_host());

    const std::size_t colons = static_cast<std::size_t>(std::count(text.begin(), text.end(), ':'));
    if (text.front() == '[') {
        // A bracketed IPv6 address, with or without its port. An unclosed or
        // empty bracket, or anything but a port after it, is refused for the
        // reason given below for ports: ":445" appended to it dials nothing.
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || close == 1) return tl::unexpected(bad_host());
        const std::string_view rest = text.substr(close + 1);
        if (rest.empty()) return std::string(text) + ":" + std::string(kDefaultPort);
        if (rest.front() != ':' || !is_port(rest.substr(1))) return tl::unexpected(bad_host());
        return std::string(text);
    }
    // Two or more colons without brackets can only be a bare IPv6 address, whose
    // last group would otherwise read as a port.
    if (colons >= 2) return "[" + std::string(text) + "]:" + std::string(kDefaultPort);
    if (colons == 1) {
        // A port that is missing, not a number or beyond 65535 is refused, not
        // kept with ":445" after it, and so is a port without a host: no client
        // could dial that, and the stored text, read again when the source
        // opens, would grow a second port.
        const std::size_t colon = text.find(':');
        if (colon == 0 || !is_port(text.substr(colon + 1))) return tl::unexpected(bad_host());
        return std::string(text);
    }
    return std::string(text) + ":" + std::string(kDefaultPort);
}

tl::expected<std::string, NetError> normalize_share(std::string_view share) {
    // Trimmed as the host is: a pasted name may carry a no-break space too.
    const std::string_view text = trim_separators(text::trim_white_space(share));
    if (text.empty() || text.find_first_of("/\\") != std::string_view::npos)
        return tl::unexpected(NetError::protocol(std::string(kMissingShareText)));
    return std::string(text);
}

}  // namespace larkspin::netlib::smb
