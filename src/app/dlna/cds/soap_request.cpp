#include "app/dlna/cds/soap_request.hpp"

#include <algorithm>
#include <array>

#include "app/dlna/http/soap_action.hpp"
#include "core/base/decimal.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::dlna::cds {

namespace {

constexpr std::string_view kMetadataFlag = "BrowseMetadata";
constexpr std::string_view kChildrenFlag = "BrowseDirectChildren";

struct Entity {
    std::string_view written;
    char decoded;
};
constexpr std::array<Entity, 5> kXmlEntities{{{"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''},
                                              {"&amp;", '&'}}};

// The five predefined entities in one pass, so that the work stays linear
// however many a hostile value holds. What a decoded "&" starts is not read
// again: "&amp;lt;" gives "&lt;". Numeric references stay as written.
std::string decode_xml_entities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', at)) {
        out.append(text.substr(at, amp - at));
        const std::string_view rest = text.substr(amp);
        const auto* entity = std::find_if(kXmlEntities.begin(), kXmlEntities.end(),
                                          [&](const Entity& e) { return rest.starts_with(e.written); });
        if (entity == kXmlEntities.end()) {
            out.push_back('&');
            at = amp + 1;
        } else {
            out.push_back(entity->decoded);
            at = amp + entity->written.size();
        }
    }
    out.append(text.substr(at));
    return out;
}

tl::expected<BrowseFlag, RequestFault> flag_arg(std::string_view body) {
    const auto value = soap_arg(body, "BrowseFlag");
    if (!value || *value == kChildrenFlag) return BrowseFlag::DirectChildren;
    if (*value == kMetadataFlag) return BrowseFlag::Metadata;
    return tl::unexpected(RequestFault::InvalidArgs);
}

// A ui4 argument: a value that does not fit is refused, never cut or wrapped.
tl::expected<std::uint32_t, RequestFault> ui4_arg(std::string_view body, std::string_view name) {
    const auto value = soap_arg(body, name);
    if (!value) return 0U;
    const auto number = base::parse_unsigned_decimal<std::uint32_t>(*value);
    if (!number) return tl::unexpected(RequestFault::InvalidArgs);
    return *number;
}

tl::expected<CdsAction, RequestFault> browse_request(std::string_view body) {
    BrowseRequest request;
    if (auto id = soap_arg(body, "ObjectID")) request.object_id = std::move(*id);
    auto flag = flag_arg(body);
    if (!flag) return tl::unexpected(flag.error());
    request.browse_flag = *flag;
    auto start = ui4_arg(body, "StartingIndex");
    if (!start) return tl::unexpected(start.error());
    request.starting_index = *start;
    auto count = ui4_arg(body, "RequestedCount");
    if (!count) return tl::unexpected(count.error());
    request.requested_count = *count;
    return request;
}

}  // namespace

std::optional<std::string> soap_arg(std::string_view body, std::string_view name) {
    const auto element = http::find_element(body, name);
    if (!element) return std::nullopt;
    if (element->self_closing) return std::string();
    const std::size_t end = body.find("</", element->content);
    if (end == std::string_view::npos) return std::nullopt;
    return decode_xml_entities(text::trim_white_space(body.substr(element->content, end - element->content)));
}

tl::expected<CdsAction, RequestFault> parse_action(std::string_view body,
                                                   std::optional<std::string_view> soap_action_header) {
    const auto action = http::requested_action(body, soap_action_header);
    if (!action) return tl::unexpected(RequestFault::InvalidAction);
    if (*action == "Browse") return browse_request(body);
    if (*action == "GetSearchCapabilities") return GetSearchCapabilities{};
    if (*action == "GetSortCapabilities") return GetSortCapabilities{};
    if (*action == "GetSystemUpdateID") return GetSystemUpdateID{};
    return tl::unexpected(RequestFault::InvalidAction);
}

}  // namespace larkspin::dlna::cds
