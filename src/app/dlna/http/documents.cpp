/*
 * Builds the XML that describes the server to control points and wraps it in responses. The device
 * description is put together anew for each request, because its base address depends on the
 * connection; the two service descriptions and the protocol answer are built on first use and kept
 * in function statics. The service descriptions are rendered from nested literal lists: actions
 * with their arguments, then the state variables those refer to. The route functions at the end do
 * little more than choose a text, and description is the one that reads its call.
 */
#include "app/dlna/http/documents.hpp"

#include <initializer_list>

#include "app/dlna/cds/didl.hpp"
#include "app/dlna/device_uuid.hpp"
#include "app/dlna/http/base_url.hpp"
#include "app/dlna/http/soap_envelope.hpp"
#include "app/dlna/server/dlna_state.hpp"
#include "core/metadata/http_base.hpp"

namespace larkspin::dlna::http {

namespace {

constexpr std::string_view kContentDirectoryType = kContentDirectoryService;
// Used twice: as the service type in the device description and as the XML namespace of the
// GetProtocolInfo answer. The two have to agree.
constexpr std::string_view kConnectionManagerType = kConnectionManagerService;
// The one action the connection manager offers.
constexpr std::string_view kGetProtocolInfo = "GetProtocolInfo";

struct Argument {
    std::string_view name;
    std::string_view direction;
    std::string_view variable;
};
// An initializer_list does not own its elements. The arrays behind a literal live until the end of
// the full expression, long enough for a call to scpd, but such a record must not be kept beyond
// it.
struct Action {
    std::string_view name;
    std::initializer_list<Argument> arguments;
};
struct StateVariable {
    std::string_view name;
    std::string_view type;
    std::string_view send_events;
    // Empty when the variable's value is not restricted to a list.
    std::initializer_list<std::string_view> allowed;
};

// The name ends the service id and goes into three paths: ContentDirectory gives
// /service/ContentDirectory.xml, /control/ContentDirectory and /event/ContentDirectory, and the
// routes have to use the same spelling. Nothing is escaped, so both arguments must be free of
// markup characters.
std::string service_entry(std::string_view type, std::string_view name) {
    std::string out = "      <service>\n";
    out += "        <serviceType>" + std::string(type) + "</serviceType>\n";
    out += "        <serviceId>urn:upnp-org:serviceId:" + std::string(name) + "</serviceId>\n";
    out += "        <SCPDURL>/service/" + std::string(name) + ".xml</SCPDURL>\n";
    out += "        <controlURL>/control/" + std::string(name) + "</controlURL>\n";
    out += "        <eventSubURL>/event/" + std::string(name) + "</eventSubURL>\n";
    out += "      </service>\n";
    return out;
}

// Text is inserted without escaping, which works because the callers pass literals free of markup
// characters. The variable an argument names must appear in the second list under the same
// spelling; nothing here checks it.
std::string scpd(std::initializer_list<Action> actions, std::initializer_list<StateVariable> variables) {
    constexpr std::string_view nl = "\r\n";
    std::string out;
    // Adds the line end in one place, so that the whole document keeps CR LF throughout.
    auto line = [&](std::string_view text) {
        out += text;
        out += nl;
    };
    line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    line("<scpd xmlns=\"urn:schemas-upnp-org:service-1-0\">");
    line("  <specVersion>");
    line("    <major>1</major>");
    line("    <minor>0</minor>");
    line("  </specVersion>");
    line("  <actionList>");
    for (const Action& action : actions) {
        line("    <action>");
        line("      <name>" + std::string(action.name) + "</name>");
        line("      <argumentList>");
        for (const Argument& arg : action.arguments) {
            line("        <argument>");
            line("          <name>" + std::string(arg.name) + "</name>");
            line("          <direction>" + std::string(arg.direction) + "</direction>");
            line("          <relatedStateVariable>" + std::string(arg.variable) + "</relatedStateVariable>");
            line("        </argument>");
        }
        line("      </argumentList>");
        line("    </action>");
    }
    line("  </actionList>");
    line("  <serviceStateTable>");
    for (const StateVariable& v : variables) {
        const std::string open = "    <stateVariable sendEvents=\"" + std::string(v.send_events) + "\">";
        const std::string fields =
            "<name>" + std::string(v.name) + "</name><dataType>" + std::string(v.type) + "</dataType>";
        // A_ARG_TYPE_Index has no allowed values, so its name and type share one line with the
        // element; A_ARG_TYPE_BrowseFlag has two and takes the longer form below.
        if (v.allowed.size() == 0) {
            line(open + fields + "</stateVariable>");
            continue;
        }
        line(open);
        line("      <name>" + std::string(v.name) + "</name>");
        line("      <dataType>" + std::string(v.type) + "</dataType>");
        line("      <allowedValueList>");
        for (std::string_view value : v.allowed) {
            line("        <allowedValue>" + std::string(value) + "</allowedValue>");
        }
        line("      </allowedValueList>");
        line("    </stateVariable>");
    }
    line("  </serviceStateTable>");
    line("</scpd>");
    return out;
}

}  // namespace

std::string description_xml(std::string_view server_name, std::string_view base_url) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<root xmlns=\"urn:schemas-upnp-org:device-1-0\">\n"
        "  <specVersion>\n"
        "    <major>1</major>\n"
        "    <minor>0</minor>\n"
        "  </specVersion>\n";
    // The base address has no trailing slash, and the paths in the service entries start with one,
    // so the two join without doubling it.
    out += "  <URLBase>" + std::string(base_url) + "</URLBase>\n";
    out += "  <device>\n";
    out += "    <deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType>\n";
    // The name is free text from the settings: an ampersand left as it is would make the document
    // malformed.
    out += "    <friendlyName>" + didl::escape_xml(server_name) + "</friendlyName>\n";
    out += "    <manufacturer>Larkspin</manufacturer>\n";
    out += "    <manufacturerURL>" + std::string(metadata::kProductHomepage) + "</manufacturerURL>\n";
    out += "    <modelDescription>Larkspin local music library</modelDescription>\n";
    out += "    <modelName>Larkspin</modelName>\n";
    out += "    <modelNumber>1</modelNumber>\n";
    // Hashes the name as given, not its escaped form, so the identity does not depend on how XML
    // spells it.
    out += "    <UDN>uuid:" + device_uuid(server_name) + "</UDN>\n";
    out += "    <serviceList>\n";
    out += service_entry(kContentDirectoryType, "ContentDirectory");
    out += service_entry(kConnectionManagerType, "ConnectionManager");
    out += "    </serviceList>\n";
    out += "  </device>\n";
    out += "</root>\n";
    return out;
}

// Arguments may share a variable, as RequestedCount, NumberReturned and TotalMatches share
// A_ARG_TYPE_Count. Within an action the input arguments stand before the output ones, as UPnP
// requires, so a new one has to go into its own group.
const std::string& content_directory_scpd_text() {
    // Built at the first call, which the language guards against concurrent callers; the returned
    // reference stays valid until the program exits.
    static const std::string text = scpd(
        {
            {"Browse",
             {{"ObjectID", "in", "A_ARG_TYPE_ObjectID"},
              {"BrowseFlag", "in", "A_ARG_TYPE_BrowseFlag"},
              {"Filter", "in", "A_ARG_TYPE_Filter"},
              {"StartingIndex", "in", "A_ARG_TYPE_Index"},
              {"RequestedCount", "in", "A_ARG_TYPE_Count"},
              {"SortCriteria", "in", "A_ARG_TYPE_SortCriteria"},
              {"Result", "out", "A_ARG_TYPE_Result"},
              {"NumberReturned", "out", "A_ARG_TYPE_Count"},
              {"TotalMatches", "out", "A_ARG_TYPE_Count"},
              {"UpdateID", "out", "A_ARG_TYPE_UpdateID"}}},
            {"GetSearchCapabilities", {{"SearchCaps", "out", "SearchCapabilities"}}},
            {"GetSortCapabilities", {{"SortCaps", "out", "SortCapabilities"}}},
            {"GetSystemUpdateID", {{"Id", "out", "SystemUpdateID"}}},
        },
        {
            {"A_ARG_TYPE_ObjectID", "string", "no", {}},
            {"A_ARG_TYPE_Result", "string", "no", {}},
            {"A_ARG_TYPE_BrowseFlag", "string", "no", {"BrowseMetadata", "BrowseDirectChildren"}},
            {"A_ARG_TYPE_Filter", "string", "no", {}},
            {"A_ARG_TYPE_SortCriteria", "string", "no", {}},
            {"A_ARG_TYPE_Index", "ui4", "no", {}},
            {"A_ARG_TYPE_Count", "ui4", "no", {}},
            {"A_ARG_TYPE_UpdateID", "ui4", "no", {}},
            {"SearchCapabilities", "string", "no", {}},
            {"SortCapabilities", "string", "no", {}},
            {"SystemUpdateID", "ui4", "yes", {}},
        });
    return text;
}

// The single action takes no input, and its two results refer to the two variables marked as
// sending events.
const std::string& connection_manager_scpd_text() {
    static const std::string text = scpd(
        {
            {kGetProtocolInfo, {{"Source", "out", "SourceProtocolInfo"}, {"Sink", "out", "SinkProtocolInfo"}}},
        },
        {
            {"SourceProtocolInfo", "string", "yes", {}},
            {"SinkProtocolInfo", "string", "yes", {}},
            {"A_ARG_TYPE_ProtocolInfo", "string", "no", {}},
            {"A_ARG_TYPE_ConnectionStatus", "string", "no", {}},
        });
    return text;
}

// Source lists the eight distinct types of the audio table in content_types.cpp, each as protocol,
// network, type and extra information: http-get:*:audio/flac:* covers the flac files. A type added
// to that table needs an entry here too, or renderers are not told of it. Sink is empty, as the
// answer offers no format for receiving.
const std::string& protocol_info_answer() {
    static const std::string text =
        std::string(kSoapOpening) + "    <u:GetProtocolInfoResponse xmlns:u=\"" + std::string(kConnectionManagerType) +
        "\">\n"
        "      <Source>http-get:*:audio/mpeg:*,http-get:*:audio/flac:*,http-get:*:audio/wav:*,"
        "http-get:*:audio/x-aiff:*,http-get:*:audio/ogg:*,http-get:*:audio/mp4:*,http-get:*:audio/x-wavpack:*,"
        "http-get:*:audio/x-ape:*</Source>\n"
        "      <Sink></Sink>\n"
        "    </u:GetProtocolInfoResponse>\n" +
        std::string(kSoapClosing);
    return text;
}

Response healthz(const RouteCall&) { return plain(200, "ok"); }

// Two renderers that reach the server on different interfaces get different base addresses but the
// same UDN, which depends on the name alone.
Response description(const RouteCall& call) {
    return xml(description_xml(call.state.server_name, base_url(call.state, call.local)));
}

// Takes the by-value overload of xml: the kept text is copied into the response, which then owns
// its body.
Response content_directory_scpd(const RouteCall&) { return xml(content_directory_scpd_text()); }

Response connection_manager_scpd(const RouteCall&) { return xml(connection_manager_scpd_text()); }

// The one answer this service has, whatever the request names.
Response connection_manager_control(const RouteCall&) { return xml(protocol_info_answer()); }

}  // namespace larkspin::dlna::http
