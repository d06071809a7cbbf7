#include "core/podcast/feed/feed_link.hpp"

#include "core/text/unicode_space.hpp"

namespace larkspin {

namespace {

// Characters, not bytes: continuation bytes do not start one.
std::size_t link_char_count(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

namespace podcast_link {

bool is_usable(const text::ParsedUrl& url) {
    return (url.scheme == "http" || url.scheme == "https") && url.username.empty() && url.password.empty() &&
           url.host && !url.host->empty();
}

std::optional<text::ParsedUrl> parse_url(std::string_view raw) {
    const std::string_view trimmed = text::trim_white_space(raw);
    if (trimmed.empty() || link_char_count(trimmed) > kMaxLinkChars) return std::nullopt;
    auto url = text::parse_url(trimmed);
    if (!url) return std::nullopt;
    url->fragment.reset();
    if (!is_usable(*url)) return std::nullopt;
    return std::move(*url);
}

std::optional<std::string> parse(std::string_view raw) {
    auto url = parse_url(raw);
    if (!url) return std::nullopt;
    return text::serialise_url(*url);
}

}  // namespace podcast_link

namespace feed {

std::optional<std::string> resolve_link(std::string_view raw, std::string_view base) {
    const std::string_view trimmed = text::trim_white_space(raw);
    if (trimmed.empty() || link_char_count(trimmed) > podcast_link::kMaxLinkChars) return std::nullopt;
    auto joined = text::join_url(base, trimmed);
    if (!joined) return std::nullopt;
    return podcast_link::parse(*joined);
}

}  // namespace feed

}  // namespace larkspin
