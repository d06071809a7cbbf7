#pragma once
// Answers one request of a page on the interface origin from the asset table:
// URI -> key, fallbacks, content type, and the page's policy amended with fresh
// nonces and the table's hash sources. Pure apart from drawing nonces.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/assets/asset_table.hpp"
#include "platform/context/security.hpp"

namespace larkspin::assets {

struct HttpResponse {
    unsigned status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // in sending order
    std::string body;

    // The first header of that name (case-insensitive), or empty.
    std::string_view header(std::string_view name) const;
};

struct ServeOptions {
    // The interface origin, e.g. "http://127.0.0.1:41234": the prefix removed from
    // request URIs and the value of "Access-Control-Allow-Origin".
    std::string origin;
    // The configured policy; null: pages go out unchanged and without the header.
    const context::Csp* policy = nullptr;
    context::CspAmendment amendment;
};

// `uri` is the whole request URI: origin, path and any query or fragment.
HttpResponse serve_interface_file(const AssetTable& table, std::string_view uri, const ServeOptions& options);

// The request path of a URI: cut at "?" or "#", origin removed, one trailing "/"
// removed, percent-decoded (invalid UTF-8 becomes U+FFFD), "" -> "index.html",
// one leading "/" removed.
std::string request_path_from_uri(std::string_view uri, std::string_view origin);

// "/" + the path's segments joined by "/"; "/" and "\" separate, empty and "."
// segments are dropped, ".." stays literal (lookups never leave the table).
std::string asset_key_from_path(std::string_view path);

// By the request path's extension, then by content (fonts and common images),
// otherwise "text/html".
std::string content_type_for(std::string_view request_path, std::string_view content);

}  // namespace larkspin::assets
