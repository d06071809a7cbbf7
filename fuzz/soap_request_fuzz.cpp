// Control requests from anyone on the network: any body reads as one of the
// four actions or as none, and its arguments are read without failing.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/dlna/cds/soap_request.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace larkspin::dlna;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    if (const auto action = cds::parse_action(body)) {
        if (const auto* browse = std::get_if<cds::BrowseRequest>(&*action)) {
            if (browse->object_id.size() > body.size()) std::abort();
        }
    }
    if (const auto value = cds::soap_arg(body, "ObjectID")) {
        if (value->size() > body.size()) std::abort();
    }
    return 0;
}
