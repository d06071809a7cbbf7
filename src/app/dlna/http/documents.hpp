#pragma once
// The fixed documents of the server's HTTP side: the liveness probe, the device
// description (its base address, name and identity filled in per request), the
// two service descriptions and the connection manager's one answer.
#include <string>
#include <string_view>

#include "app/dlna/http/router.hpp"

namespace larkspin::dlna::http {

// The device description for `server_name` reached at `base_url` (line feeds).
std::string description_xml(std::string_view server_name, std::string_view base_url);
// The service descriptions (CR LF line ends).
const std::string& content_directory_scpd_text();
const std::string& connection_manager_scpd_text();
// The GetProtocolInfo answer: the audio types the stream route sends.
const std::string& protocol_info_answer();

Response healthz(const RouteCall& call);
Response description(const RouteCall& call);
Response content_directory_scpd(const RouteCall& call);
Response connection_manager_scpd(const RouteCall& call);
// The GetProtocolInfo answer to every POST: the service offers no other action,
// so neither the body nor the SOAPACTION header is read.
Response connection_manager_control(const RouteCall& call);

}  // namespace larkspin::dlna::http
