#pragma once
// Addresses in messages, and the check of an address a service hands back
// before it is fetched.
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/lyrics_search/error.hpp"
#include "core/text/url_parse.hpp"

namespace larkspin::lyrics_search {

// scheme "://" host [":" port] path, without user information, query or
// fragment (Musixmatch sends its user token in the query); "<unparseable url>"
// when the text is no absolute address.
std::string url_for_message(std::string_view url);

// The parsed address when it is http or https and its host is exactly one of
// `allowed_hosts`; else ProviderFailed: "invalid url U: fault", "url U uses
// unsupported scheme S", "url U has no host", "url U host H not in allowlist".
tl::expected<text::ParsedUrl, SyncedLyricsError> validate_url(std::string_view url,
                                                             std::span<const std::string> allowed_hosts);

}  // namespace larkspin::lyrics_search
