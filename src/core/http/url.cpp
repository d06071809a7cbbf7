/*
 * Splits absolute URLs into parts and resolves references through libcurl's URL parser, so both
 * follow the rules of the library that sends the requests. Each call builds its own handle, sets
 * text on it and copies parts out; no state outlives the call.
 */
#include "core/http/url.hpp"

#include <curl/curl.h>

#include <memory>

namespace larkspin::http {
namespace {

struct UrlDeleter {
    void operator()(CURLU* h) const noexcept { curl_url_cleanup(h); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::optional<std::string> part(CURLU* h, CURLUPart which, unsigned flags) {
    char* text = nullptr;
    // Asking for a part the URL lacks is an error to curl, so a missing part and a failed read
    // both come back as none.
    if (curl_url_get(h, which, &text, flags) != CURLUE_OK || !text) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
}

constexpr unsigned kParseFlags = CURLU_NON_SUPPORT_SCHEME;

}  // namespace

std::optional<UrlParts> parse_url(std::string_view text) {
    UrlHandle h(curl_url());
    if (!h) return std::nullopt;
    // curl needs a null-terminated string, which a view does not promise.
    const std::string owned(text);
    if (curl_url_set(h.get(), CURLUPART_URL, owned.c_str(), kParseFlags) != CURLUE_OK) return std::nullopt;
    UrlParts out;
    auto scheme = part(h.get(), CURLUPART_SCHEME, 0);
    if (!scheme) return std::nullopt;
    out.scheme = std::move(*scheme);
    out.host = part(h.get(), CURLUPART_HOST, 0).value_or("");
    // Host names do not depend on case; web addresses are compared and shown in
    // lower case.
    if (out.scheme == "http" || out.scheme == "https")
        for (char& c : out.host)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out.port = part(h.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT);
    out.path = part(h.get(), CURLUPART_PATH, 0).value_or("");
    return out;
}

std::optional<std::string> join_url(std::string_view base, std::string_view reference) {
    UrlHandle h(curl_url());
    if (!h) return std::nullopt;
    const std::string b(base);
    const std::string r(reference);
    if (curl_url_set(h.get(), CURLUPART_URL, b.c_str(), kParseFlags) != CURLUE_OK) return std::nullopt;
    if (curl_url_set(h.get(), CURLUPART_URL, r.c_str(), kParseFlags) != CURLUE_OK) return std::nullopt;
    return part(h.get(), CURLUPART_URL, 0);
}

}  // namespace larkspin::http
