#include "core/text/http_url.hpp"

#include <algorithm>
#include <array>

#include "core/text/unicode_space.hpp"
#include "core/base/strings.hpp"

namespace larkspin::text {
namespace {

constexpr std::array<std::string_view, 4> kDeezerHosts = {"deezer.com", "www.deezer.com", "link.deezer.com",
                                                          "deezer.page.link"};


bool starts_with_lower_ascii(std::string_view text, std::string_view lower_prefix) {
    if (text.size() < lower_prefix.size()) return false;
    for (std::size_t i = 0; i < lower_prefix.size(); ++i)
        if (base::to_lower_ascii(text[i]) != lower_prefix[i]) return false;
    return true;
}

}  // namespace

bool is_http_url(std::string_view text) {
    const std::string_view t = trim_white_space(text);
    return starts_with_lower_ascii(t, "http://") || starts_with_lower_ascii(t, "https://");
}

std::optional<HttpUrlParts> split_http_url(std::string_view text) {
    if (text.starts_with("https://")) {
        text.remove_prefix(8);
    } else if (text.starts_with("http://")) {
        text.remove_prefix(7);
    }
    text = text.substr(0, text.find_first_of("?#"));
    const std::size_t slash = text.find('/');
    const std::string_view host = text.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? std::string_view{} : text.substr(slash + 1);
    if (host.empty() || host.find_first_of("@:") != std::string_view::npos) return std::nullopt;
    return HttpUrlParts{base::to_lower_ascii(host), std::string(path)};
}

bool is_deezer_link(std::string_view text) {
    const auto parts = split_http_url(text);
    return parts && std::find(kDeezerHosts.begin(), kDeezerHosts.end(), parts->host) != kDeezerHosts.end();
}

}  // namespace larkspin::text
