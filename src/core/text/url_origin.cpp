#include "core/text/url_origin.hpp"

#include "core/text/url_parse.hpp"

namespace larkspin::text {

std::optional<std::string> url_origin(std::string_view url) {
    const auto parsed = parse_url(url);
    if (!parsed || !parsed->host || parsed->host->empty()) return std::nullopt;
    // A file URL's origin and any non-special one's are opaque.
    if (!parsed->special || parsed->scheme == "file") return std::string("null");
    std::string origin = parsed->scheme + "://" + *parsed->host;
    if (parsed->port) origin += ":" + std::to_string(*parsed->port);
    return origin;
}

}  // namespace larkspin::text
