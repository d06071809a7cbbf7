#pragma once
// The check every podcast address passes before it is stored or fetched: a feed
// link, a redirect target, an address the user typed. An address passes as its
// normalised serialisation without fragment, which is also the text its key is
// made of.
#include <optional>
#include <string>
#include <string_view>

#include "core/text/url_parse.hpp"

namespace larkspin::podcast_link {

inline constexpr std::size_t kMaxLinkChars = 2048;

// Scheme http or https, no user name or password, a non-empty host.
bool is_usable(const text::ParsedUrl& url);

// Trimmed, 1 to 2048 characters, absolute, usable: the parsed address without
// its fragment. None otherwise.
std::optional<text::ParsedUrl> parse_url(std::string_view text);

// The same, as its serialised text.
std::optional<std::string> parse(std::string_view text);

}  // namespace larkspin::podcast_link

namespace larkspin::feed {

// A link written in a feed, resolved against the feed's own address and checked.
std::optional<std::string> resolve_link(std::string_view text, std::string_view base);

}  // namespace larkspin::feed
