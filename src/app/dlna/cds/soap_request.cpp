/*
 * Turns the body of a control request into a CdsAction by substring search. parse_action picks the
 * action from marker texts; for Browse, browse_request fetches each argument through soap_arg,
 * which cuts out the text, trims it and decodes its entities. No state is kept between calls.
 */
#include "app/dlna/cds/soap_request.hpp"

#include <algorithm>
#include <array>

#include "core/base/decimal.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::dlna::cds {

namespace {

constexpr std::string_view kMetadataFlag = "BrowseMetadata";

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
    // Every entity is longer than its character, so the result never outgrows this room.
    out.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', at)) {
        // `at` is the first byte not yet copied; both branches below move it past `amp`, so the
        // loop ends.
        out.append(text.substr(at, amp - at));
        const std::string_view rest = text.substr(amp);
        const auto* entity = std::find_if(kXmlEntities.begin(), kXmlEntities.end(),
                                          [&](const Entity& e) { return rest.starts_with(e.written); });
        // Only the "&" is consumed: in "&&lt;" the second one is still decoded, giving "&<".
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

// A missing argument, and one that is not a signed 64-bit decimal, reads as 0.
std::int64_t number_arg(std::string_view body, std::string_view name) {
    const auto value = soap_arg(body, name);
    if (!value) return 0;
    // A negative number passes through, so users of the request can't assume an index or count of
    // at least 0.
    return base::parse_signed_decimal<std::int64_t>(*value).value_or(0);
}

BrowseRequest browse_request(std::string_view body) {
    BrowseRequest request;
    // An element that is present but empty replaces the default "0" with "".
    if (auto id = soap_arg(body, "ObjectID")) request.object_id = std::move(*id);
    // An absent flag is an empty optional, which equals no text, so the default stays.
    if (soap_arg(body, "BrowseFlag") == kMetadataFlag) request.browse_flag = BrowseFlag::Metadata;
    request.starting_index = number_arg(body, "StartingIndex");
    request.requested_count = number_arg(body, "RequestedCount");
    return request;
}

bool holds(std::string_view body, std::string_view text) { return body.find(text) != std::string_view::npos; }

}  // namespace

std::optional<std::string> soap_arg(std::string_view body, std::string_view name) {
    const std::string start_tag = std::string(name) + ">";
    const std::size_t at = body.find(start_tag);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t content = at + start_tag.size();
    // In "<ObjectID>0/albums</ObjectID>" the name is found at 1, the content starts at 10 and ends
    // at 18. The search runs before decoding, so "&lt;/" inside a value doesn't end it.
    const std::size_t end = body.find("</", content);
    if (end == std::string_view::npos) return std::nullopt;
    return decode_xml_entities(text::trim_white_space(body.substr(content, end - content)));
}

std::optional<CdsAction> parse_action(std::string_view body) {
    // ":Browse>" matches end tags too, so "<m:Browse xmlns:m=...>" is recognised by its
    // "</m:Browse>".
    if (holds(body, ":Browse>") || holds(body, "<Browse ") || holds(body, "<u:Browse")) return browse_request(body);
    if (holds(body, "GetSearchCapabilities")) return GetSearchCapabilities{};
    if (holds(body, "GetSortCapabilities")) return GetSortCapabilities{};
    if (holds(body, "GetSystemUpdateID")) return GetSystemUpdateID{};
    return std::nullopt;
}

}  // namespace larkspin::dlna::cds
