// Control requests from anyone on the network: any body, with or without a
// SOAPACTION header, names at most one action found inside it, and reads as an
// action or one of the two refusals.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/dlna/cds/soap_request.hpp"
#include "app/dlna/http/soap_action.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace larkspin::dlna;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first line, when there is one, stands for the header.
    const auto newline = input.find('\n');
    const std::optional<std::string_view> header =
        newline == std::string_view::npos ? std::nullopt : std::optional(input.substr(0, newline));
    const std::string_view body = header ? input.substr(newline + 1) : input;

    if (const auto action = http::requested_action(body, header)) {
        if (action->data() < body.data() || action->data() + action->size() > body.data() + body.size()) std::abort();
    }
    if (const auto element = http::find_element(body, "ObjectID")) {
        if (element->content > body.size()) std::abort();
    }
    const auto parsed = cds::parse_action(body, header);
    if (!parsed && parsed.error() != cds::RequestFault::InvalidAction &&
        parsed.error() != cds::RequestFault::InvalidArgs)
        std::abort();
    (void)cds::soap_arg(body, "BrowseFlag");
    return 0;
}
