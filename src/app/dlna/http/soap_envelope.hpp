#pragma once
// The SOAP 1.1 envelope every control answer is written in: line feeds between
// lines, two spaces per level, no line end after the closing tag.
#include <string>
#include <string_view>

namespace larkspin::dlna::http {

inline constexpr std::string_view kContentDirectoryService = "urn:schemas-upnp-org:service:ContentDirectory:1";
inline constexpr std::string_view kConnectionManagerService = "urn:schemas-upnp-org:service:ConnectionManager:1";

// The declaration, the envelope's start tag and "  <s:Body>", each line ended.
inline constexpr std::string_view kSoapOpening =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\n"
    "  <s:Body>\n";
// The end of the body and of the envelope, after a line end.
inline constexpr std::string_view kSoapClosing =
    "  </s:Body>\n"
    "</s:Envelope>";

}  // namespace larkspin::dlna::http
