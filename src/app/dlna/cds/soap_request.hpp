#pragma once
// Reading a ContentDirectory control request from its SOAP text: which of the
// four actions it asks for and, for Browse, its arguments. Renderers write their
// SOAP in many ways, so the text is searched rather than parsed as XML, and a
// missing or malformed argument takes its default instead of failing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace larkspin::dlna::cds {

// Only the exact text "BrowseMetadata" asks for one object's metadata; any other
// text (a misspelling, the empty one) asks for the direct children.
enum class BrowseFlag : std::uint8_t { DirectChildren, Metadata };

struct BrowseRequest {
    std::string object_id = "0";
    BrowseFlag browse_flag = BrowseFlag::DirectChildren;
    std::int64_t starting_index = 0;
    std::int64_t requested_count = 0;  // 0 asks for all

    bool operator==(const BrowseRequest&) const = default;
};

struct GetSearchCapabilities {
    bool operator==(const GetSearchCapabilities&) const = default;
};
struct GetSortCapabilities {
    bool operator==(const GetSortCapabilities&) const = default;
};
struct GetSystemUpdateID {
    bool operator==(const GetSystemUpdateID&) const = default;
};

using CdsAction = std::variant<BrowseRequest, GetSearchCapabilities, GetSortCapabilities, GetSystemUpdateID>;

// The action of `body`: Browse when the body holds ":Browse>", "<Browse " or
// "<u:Browse"; else the first of GetSearchCapabilities, GetSortCapabilities and
// GetSystemUpdateID whose name it holds; else none. Browse arguments: "ObjectID"
// (absent: "0"), "BrowseFlag" (absent: "BrowseDirectChildren"), "StartingIndex"
// and "RequestedCount" (a signed 64-bit decimal with an optional sign; 0 when
// absent or anything else). Case-sensitive; never fails.
std::optional<CdsAction> parse_action(std::string_view body);

// The text after the first occurrence of the name directly followed by ">" (so
// not a start tag with attributes, nor a self-closing one, but an end tag too)
// up to the next "</", trimmed, with the five XML entities replaced. None when
// the name or the "</" is missing.
std::optional<std::string> soap_arg(std::string_view body, std::string_view name);

}  // namespace larkspin::dlna::cds
