#pragma once
// Reading a ContentDirectory control request: which of the four actions it asks
// for (http::requested_action) and, for Browse, its arguments by their element
// names. An argument left out takes its default; one that is there must be valid,
// or the request is refused with the UPnP error for invalid arguments, as control
// points expect of a typed service. The action is the body's first element by its
// exact name, never a name found anywhere in the text: a DestroyObject that
// mentions Browse must be refused as an action the service lacks, not browsed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <tl/expected.hpp>

namespace larkspin::dlna::cds {

enum class BrowseFlag : std::uint8_t { DirectChildren, Metadata };

struct BrowseRequest {
    std::string object_id = "0";
    BrowseFlag browse_flag = BrowseFlag::DirectChildren;
    std::uint32_t starting_index = 0;   // ui4 on the wire
    std::uint32_t requested_count = 0;  // ui4 on the wire; 0 asks for all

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

// Why a request gets no answer of its action.
enum class RequestFault : std::uint8_t {
    InvalidAction,  // no action, one the service does not have, or a SOAPACTION header naming another
    InvalidArgs,    // a BrowseFlag other than the two values, an index or count that is not a ui4
};

// The action of `body`, matched exactly by name, with the request's SOAPACTION
// header when it has one. Browse arguments: "ObjectID" (absent: "0"),
// "BrowseFlag" ("BrowseMetadata" or "BrowseDirectChildren"; absent: the latter),
// "StartingIndex" and "RequestedCount" (decimal digits with an optional "+",
// within 0..4294967295; absent: 0).
tl::expected<CdsAction, RequestFault> parse_action(std::string_view body,
                                                   std::optional<std::string_view> soap_action_header = std::nullopt);

// The text of the first element of that local name (its start tag may carry a
// prefix and attributes; a self-closing one is empty) up to the next "</",
// trimmed, with the five XML entities replaced. None when the element or the
// "</" is missing.
std::optional<std::string> soap_arg(std::string_view body, std::string_view name);

}  // namespace larkspin::dlna::cds
