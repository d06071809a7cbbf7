/*
 * Turns a ContentDirectory control request into an HTTP response. control() validates the body as
 * UTF-8, parses the action, gives the fixed actions constant bodies, and sends Browse to the kept
 * answers when the state has them, otherwise straight to browse(). control_at_once() takes the
 * same first steps but gives none wherever it has no kept body, leaving the request to control().
 * A Browse body is built in strict order: the head, the escaped result, then the counts and
 * closing tags.
 */
#include "app/dlna/cds/control.hpp"

#include "app/dlna/cds/browse.hpp"
#include "app/dlna/cds/browse_answers.hpp"
#include "app/dlna/cds/soap_request.hpp"
#include "app/dlna/http/base_url.hpp"
#include "app/dlna/http/soap_envelope.hpp"
#include "app/dlna/server/dlna_state.hpp"
#include "core/base/utf8_valid.hpp"
#include "core/logging/log.hpp"

namespace larkspin::dlna::cds {

namespace {

constexpr std::string_view kCdsLogTarget = "larkspin_lib::dlna::cds";
constexpr std::string_view kServiceNamespace = http::kContentDirectoryService;

http::Response soap(unsigned status, std::string body) {
    http::Response r = http::xml(std::move(body));
    r.status = status;
    return r;
}

// The action name is written into the tag unescaped, so it must be a valid XML name;
// response_close() has to be given the same one for the element to balance.
std::string response_open(std::string_view action) {
    return "    <u:" + std::string(action) + "Response xmlns:u=\"" + std::string(kServiceNamespace) + "\">";
}

std::string response_close(std::string_view action) { return "</u:" + std::string(action) + "Response>"; }

}  // namespace

// The output is inserted as markup, not as text: the caller passes well-formed XML with its values
// already escaped.
http::Response soap_ok(std::string_view action, std::string_view output) {
    return soap(200, std::string(http::kSoapOpening) + response_open(action) + std::string(output) +
                         response_close(action) + "\n" + std::string(http::kSoapClosing));
}

http::Response browse_response(std::string_view action, const BrowseResult& escaped) {
    return soap(200, browse_body(action, escaped));
}

std::string browse_body(std::string_view action, const BrowseResult& escaped) {
    std::string body = browse_body_head(action);
    // Growing once here leaves 512 bytes for the counts and closing tags, so a large result is not
    // copied again when they are appended.
    body.reserve(body.size() + escaped.result.size() + 512);
    body += escaped.result;
    finish_browse_body(body, action, escaped);
    return body;
}

std::string browse_body_head(std::string_view action) {
    std::string head(http::kSoapOpening);
    head += response_open(action);
    head += "\n      <Result>";
    return head;
}

// Expects a body begun by browse_body_head() for the same action and already holding the result;
// only the two counts are read, and counts.result is ignored.
void finish_browse_body(std::string& body, std::string_view action, const BrowseResult& counts) {
    body += "</Result>\n      <NumberReturned>";
    body += std::to_string(counts.number_returned);
    body += "</NumberReturned>\n      <TotalMatches>";
    body += std::to_string(counts.total_matches);
    body += "</TotalMatches>\n      <UpdateID>1</UpdateID>\n    ";
    body += response_close(action);
    body += '\n';
    body += http::kSoapClosing;
}

http::Response soap_fault(const UpnpError& error) {
    std::string body(http::kSoapOpening);
    body += "    <s:Fault>\n";
    body += "      <faultcode>s:Client</faultcode>\n";
    body += "      <faultstring>UPnPError</faultstring>\n";
    body += "      <detail>\n";
    body += "        <UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\">\n";
    body += "          <errorCode>" + std::to_string(error.code) + "</errorCode>\n";
    body += "          <errorDescription>" + std::string(error.description) + "</errorDescription>\n";
    body += "        </UPnPError>\n";
    body += "      </detail>\n";
    body += "    </s:Fault>\n";
    body += http::kSoapClosing;
    return soap(500, std::move(body));
}

namespace {

// The database's message goes to the log alone; the renderer sees just the general 501 fault.
http::Response browse_failed(const DatabaseError& error) {
    log::warn(kCdsLogTarget, "Browse failed", {{"err", error.message}});
    return soap_fault(kActionFailed);
}

}  // namespace

std::optional<http::Response> control_at_once(const http::RouteCall& call) {
    // Malformed input gives none rather than an error, so that control() remains the one place
    // that words the 400 and the faults.
    if (!call.state.answers || !base::is_valid_utf8(call.request.body)) return std::nullopt;
    const auto action = parse_action(call.request.body);
    if (!action || !std::holds_alternative<BrowseRequest>(*action)) return std::nullopt;
    auto kept = call.state.answers->kept(call.state, std::get<BrowseRequest>(*action),
                                          http::base_url(call.state, call.local));
    if (!kept) return std::nullopt;
    return http::xml(std::move(kept));
}

http::Response control(const http::RouteCall& call) {
    if (!base::is_valid_utf8(call.request.body)) return http::plain(400, "request body is not UTF-8");
    const auto action = parse_action(call.request.body);
    if (!action) return soap_fault(kInvalidAction);
    if (std::holds_alternative<GetSearchCapabilities>(*action)) {
        return soap_ok("GetSearchCapabilities", "<SearchCaps></SearchCaps>");
    }
    if (std::holds_alternative<GetSortCapabilities>(*action)) {
        return soap_ok("GetSortCapabilities", "<SortCaps>dc:title</SortCaps>");
    }
    if (std::holds_alternative<GetSystemUpdateID>(*action)) return soap_ok("GetSystemUpdateID", "<Id>1</Id>");
    // With the three fixed actions returned above, Browse is what remains. A further action in the
    // variant needs its own branch before this line, since std::get throws on any other
    // alternative.
    const auto& request = std::get<BrowseRequest>(*action);
    const std::string base = http::base_url(call.state, call.local);
    if (call.state.answers) {
        auto kept = call.state.answers->answer(call.state, request, base);
        if (!kept) return browse_failed(kept.error());
        return http::xml(std::move(*kept));
    }
    // The escaped form is required because browse_body() copies the result into the envelope as it
    // stands.
    auto result = browse(call.state, request, base, didl::Form::Escaped);
    if (!result) return browse_failed(result.error());
    return browse_response("Browse", *result);
}

}  // namespace larkspin::dlna::cds
