#pragma once
// How a WebDAV answer or an HTTP failure becomes a NetError.
#include <cstdint>
#include <span>

#include "core/http/client.hpp"
#include "core/netlib/net_error.hpp"

namespace larkspin::netlib::webdav {

// An answer the transport does not handle itself: 200, 405 and 501 "this address
// does not speak WebDAV"; 401 access refused, "the server only accepts Digest
// authentication" when the first WWW-Authenticate value (printable ASCII) offers
// Digest and not Basic, else "wrong user name or password"; 403 "this account has
// no access here"; 404 and 410 not found; other 5xx unreachable "server error N";
// anything else "unexpected answer N".
NetError status_error(std::uint16_t status, std::span<const http::Header> headers);

// A failure to send or receive: certificate refused when the client says so or its
// text names a certificate, else unreachable; the text is the failure's display.
NetError describe_error(const http::Error& error);

}  // namespace larkspin::netlib::webdav
