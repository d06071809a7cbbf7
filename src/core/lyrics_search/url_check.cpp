/*
 * Parses the address on each call, then either rebuilds a short form from its parts or puts it
 * through checks that stop at the first failure.
 */
#include "core/lyrics_search/url_check.hpp"

#include <algorithm>

namespace larkspin::lyrics_search {

std::string url_for_message(std::string_view url) {
    auto parsed = text::parse_url(url);
    if (!parsed || !parsed->host) return "<unparseable url>";
    // Built up from the parsed parts, so whatever is not appended here cannot show up in the text.
    std::string out = parsed->scheme + "://" + *parsed->host;
    if (parsed->port) out += ":" + std::to_string(*parsed->port);
    return out + parsed->path;
}

tl::expected<text::ParsedUrl, SyncedLyricsError> validate_url(std::string_view url,
                                                             std::span<const std::string> allowed_hosts) {
    const std::string shown(url);
    auto parsed = text::parse_url(url);
    if (!parsed)
        return tl::unexpected(provider_failed("invalid url " + shown + ": " +
                                              std::string(text::url_fault_text(parsed.error()))));
    if (parsed->scheme != "https" && parsed->scheme != "http")
        return tl::unexpected(provider_failed("url " + shown + " uses unsupported scheme " + parsed->scheme));
    // Has to come before the allowlist check, which dereferences the host.
    if (!parsed->host || parsed->host->empty()) return tl::unexpected(provider_failed("url " + shown + " has no host"));
    if (std::ranges::find(allowed_hosts, *parsed->host) == allowed_hosts.end())
        return tl::unexpected(provider_failed("url " + shown + " host " + *parsed->host + " not in allowlist"));
    return std::move(*parsed);
}

}  // namespace larkspin::lyrics_search
