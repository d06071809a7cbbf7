#pragma once
// The origin of an absolute URL, parsed by the rules of the WHATWG URL Standard
// for everything that decides the origin: scheme, user information, host (IDNA,
// IPv4 numbers, IPv6) and port. Path, query and fragment are skipped, never
// looked at. Error texts use it to show where a request went without showing
// what it carried.
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::text {

// The ASCII serialisation of the URL's origin: scheme "://" host [":" port] for
// ftp, http, https, ws and wss (the port only when it is not the scheme's
// default), "null" for any other scheme. None when the text is not an absolute
// URL with an authority, or the URL has no host (an empty one included).
std::optional<std::string> url_origin(std::string_view url);

}  // namespace larkspin::text
