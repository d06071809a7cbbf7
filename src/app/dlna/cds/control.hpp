#pragma once
// The ContentDirectory control handler: the action is read from the request
// (parse_action), the three fixed actions are answered at once, Browse goes to the
// library. Failures are UPnP errors in a SOAP fault with HTTP status 500; the
// connection manager's control answers its faults with the same writer.
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/dlna/cds/didl.hpp"
#include "app/dlna/http/router.hpp"

namespace larkspin::dlna::cds {

// POST "/control/ContentDirectory". A body that is not UTF-8 answers 400.
http::Response control(const http::RouteCall& call);

// The same answer as control() for a Browse whose answer is kept, given without
// blocking; none for every other request.
std::optional<http::Response> control_at_once(const http::RouteCall& call);

// The envelope of a fixed action: the response element and its output on one line.
http::Response soap_ok(std::string_view action, std::string_view output);
// "u:<action>Response" with the Result, NumberReturned, TotalMatches, UpdateID 1;
// the result is in its escaped form (didl::Form::Escaped) already.
http::Response browse_response(std::string_view action, const BrowseResult& escaped);
// That answer's body alone.
std::string browse_body(std::string_view action, const BrowseResult& escaped);
// The same in two steps around a result written in place: the text before the
// result, then, after it, the rest from the result's counts.
std::string browse_body_head(std::string_view action);
void finish_browse_body(std::string& body, std::string_view action, const BrowseResult& counts);
// A UPnP error: its code and the standard description, written unescaped.
struct UpnpError {
    std::uint16_t code = 0;
    std::string_view description;
};
inline constexpr UpnpError kInvalidAction{401, "Invalid Action"};
inline constexpr UpnpError kActionFailed{501, "Action Failed"};

// Status 500. Only the fixed errors above go there.
http::Response soap_fault(const UpnpError& error);

}  // namespace larkspin::dlna::cds
