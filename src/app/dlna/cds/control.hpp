#pragma once
// The ContentDirectory control handler: the action is recognised from the body
// text, the three fixed actions are answered at once, Browse goes to the
// library. Failures are UPnP errors in a SOAP fault with HTTP status 500.
#include <cstdint>
#include <string_view>

#include "app/dlna/cds/didl.hpp"
#include "app/dlna/http/router.hpp"

namespace larkspin::dlna::cds {

// POST "/control/ContentDirectory". A body that is not UTF-8 answers 400.
http::Response control(const http::RouteCall& call);

// The envelope of a fixed action: the response element and its output on one line.
http::Response soap_ok(std::string_view action, std::string_view output);
// "u:<action>Response" with the Result, NumberReturned, TotalMatches, UpdateID 1;
// the result is in its escaped form (didl::Form::Escaped) already.
http::Response browse_response(std::string_view action, const BrowseResult& escaped);
// Status 500. The description is written as it stands: only fixed texts go there.
http::Response soap_fault(std::uint16_t code, std::string_view description);

}  // namespace larkspin::dlna::cds
