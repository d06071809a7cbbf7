#include "core/netlib/webdav_errors.hpp"

#include <string>

#include "core/base/strings.hpp"

namespace larkspin::netlib::webdav {
namespace {

bool is_printable_header(std::string_view value) {
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (u != '\t' && (u < 0x20 || u > 0x7E)) return false;
    }
    return true;
}

std::string_view first_authenticate(std::span<const http::Header> headers) {
    for (const auto& h : headers)
        if (base::equals_ignore_ascii_case(h.name, "WWW-Authenticate")) return h.value;
    return {};
}

bool offers_only_digest(std::span<const http::Header> headers) {
    const std::string_view value = first_authenticate(headers);
    if (value.empty() || !is_printable_header(value)) return false;
    const std::string lower = base::to_lower_ascii(value);
    return lower.find("digest") != std::string::npos && lower.find("basic") == std::string::npos;
}

}  // namespace

NetError status_error(std::uint16_t status, std::span<const http::Header> headers) {
    switch (status) {
        case 200:
        case 405:
        case 501: return NetError::protocol("this address does not speak WebDAV");
        case 401:
            return NetError::auth(offers_only_digest(headers)
                                                ? "the server only accepts Digest authentication"
                                                : "wrong user name or password");
        case 403: return NetError::auth("this account has no access here");
        case 404:
        case 410: return NetError::not_found();
        default: break;
    }
    if (status >= 500 && status <= 599) return NetError::unreachable("server error " + std::to_string(status));
    return NetError::protocol("unexpected answer " + std::to_string(status));
}

NetError describe_error(const http::Error& error) {
    std::string text = error.display();
    const bool certificate = error.kind == http::Error::Kind::Certificate ||
                             base::to_lower_ascii(text).find("certificate") != std::string::npos;
    return certificate ? NetError::tls(std::move(text)) : NetError::unreachable(std::move(text));
}

}  // namespace larkspin::netlib::webdav
