/*
 * Looks up headers by name and builds the common responses; the factories set a content type and
 * leave the length to the server.
 */
#include "app/dlna/http/http_message.hpp"

namespace larkspin::dlna::http {

namespace {

// Compares names byte for byte, so callers pass lower case, and on duplicates the first wins. The
// returned view points into the vector and must not outlive a change to it.
std::optional<std::string_view> first_header(const std::vector<std::pair<std::string, std::string>>& headers,
                                             std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (key == name) return std::string_view(value);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string_view> Request::header(std::string_view name) const { return first_header(headers, name); }

std::optional<std::string_view> Response::header(std::string_view name) const {
    return first_header(headers, name);
}

Response plain(unsigned status, std::string_view body) {
    Response r;
    r.status = status;
    r.headers.emplace_back("content-type", kPlainText);
    r.body = body;
    return r;
}

Response xml(std::string body) {
    Response r;
    r.headers.emplace_back("content-type", kXmlContentType);
    r.body = std::move(body);
    return r;
}

// Holds a share of the text instead of a copy: it stays alive until the last response using it is
// gone.
Response xml(std::shared_ptr<const std::string> kept_body) {
    Response r;
    r.headers.emplace_back("content-type", kXmlContentType);
    r.kept_body = std::move(kept_body);
    return r;
}

}  // namespace larkspin::dlna::http
