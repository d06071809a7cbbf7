/*
 * Decodes a release-group search body through the descriptions declared with its records,
 * returning failures as text.
 */
#include "core/metadata/release_group_search.hpp"

#include "core/wire/codec.hpp"

namespace larkspin::metadata::release_group_search {

tl::expected<SearchResponse, std::string> SearchResponse::from_json(std::string_view body) {
    return wire::from_json<SearchResponse>(body);
}

}  // namespace larkspin::metadata::release_group_search
