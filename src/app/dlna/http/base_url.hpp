#pragma once
// The base address a request reached: the URLs written into an answer point at
// the address on which the renderer found the server, whichever interface that is.
#include <optional>
#include <string>

#include "app/dlna/http/http_message.hpp"

namespace larkspin::dlna {
struct DlnaState;
}

namespace larkspin::dlna::http {

// "http://host:port" without a trailing slash; the server's own base address
// when the local address is unknown or unspecified (0.0.0.0, ::). An IPv4-mapped
// address is written in its IPv4 form, other IPv6 ones in brackets.
std::string base_url(const DlnaState& state, const std::optional<LocalAddr>& local);

}  // namespace larkspin::dlna::http
