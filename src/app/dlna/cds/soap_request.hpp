#pragma once
// Reading a ContentDirectory control request. Renderers differ in how they
// write their SOAP, so the action is found by plain text search in the body
// (case-sensitive) rather than by an XML parse, and the arguments by their
// element names; malformed arguments take their defaults and never fail.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace larkspin::dlna::cds {

struct BrowseRequest {
    std::string object_id = "0";
    std::string browse_flag = "BrowseDirectChildren";
    std::int64_t starting_index = 0;
    std::int64_t requested_count = 0;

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

// Browse when the body holds ":Browse>", "<Browse " or "<u:Browse"; else the
// first of the three fixed actions whose name it holds; else none.
std::optional<CdsAction> parse_action(std::string_view body);

// The text after the first "<name>" (with or without a prefix; not a start tag
// with attributes) up to the next "</", trimmed, with the five XML entities
// replaced. None when either mark is missing.
std::optional<std::string> soap_arg(std::string_view body, std::string_view name);

}  // namespace larkspin::dlna::cds
