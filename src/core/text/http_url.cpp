/*
 * Recognises web links and cuts them into a lower-cased host and a path. split_http_link does the
 * cutting through cut_authority, split_http_url adds the port rule, and is_deezer_link compares
 * the resulting host with a fixed list.
 */
#include "core/text/http_url.hpp"

#include <algorithm>
#include <array>

#include "core/base/strings.hpp"
#include "core/text/unicode_space.hpp"
#include "core/text/url_parse.hpp"

namespace larkspin::text {
namespace {

constexpr std::array<std::string_view, 4> kDeezerHosts = {"deezer.com", "www.deezer.com", "link.deezer.com",
                                                          "deezer.page.link"};

}  // namespace

bool has_http_scheme(std::string_view text) noexcept {
    return base::starts_with_lower_ascii(text, "http://") || base::starts_with_lower_ascii(text, "https://");
}

bool is_http_url(std::string_view text) { return has_http_scheme(trim_white_space(text)); }

std::optional<HttpUrlParts> split_http_link(std::string_view text) {
    // With neither prefix the text goes on unchanged, which is how "host/path" is accepted.
    if (text.starts_with("https://")) {
        text.remove_prefix(8);
    } else if (text.starts_with("http://")) {
        text.remove_prefix(7);
    }
    const AuthorityCut cut = cut_authority(text, false);
    if (cut.authority.empty() || cut.user_info) return std::nullopt;
    // An empty path has no leading "/" to drop, and substr(1) would throw on it.
    const std::string_view path = cut.path.empty() ? cut.path : cut.path.substr(1);
    return HttpUrlParts{base::to_lower_ascii(cut.authority), std::string(path)};
}

std::optional<HttpUrlParts> split_http_url(std::string_view text) {
    auto parts = split_http_link(text);
    if (!parts || parts->host.find(':') != std::string::npos) return std::nullopt;
    return parts;
}

bool is_deezer_link(std::string_view text) {
    const auto parts = split_http_url(text);
    // The whole host must match, so other subdomains of a listed host are refused.
    return parts && std::find(kDeezerHosts.begin(), kDeezerHosts.end(), parts->host) != kDeezerHosts.end();
}

}  // namespace larkspin::text
