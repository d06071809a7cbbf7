/*
 * Reads and writes the cached list as JSON, both directions relying on the one field description
 * of RawSimilar in the header.
 */
#include "app/discovery/similar/raw_similar.hpp"

#include "core/wire/codec.hpp"

namespace larkspin::similar {

tl::expected<std::vector<RawSimilar>, std::string> RawSimilar::list_from_json(std::string_view payload) {
    return wire::from_json<std::vector<RawSimilar>>(payload);
}

std::string list_to_json(const std::vector<RawSimilar>& list) { return wire::to_json(list); }

}  // namespace larkspin::similar
