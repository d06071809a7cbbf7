#include "core/lyrics_search/lrclib_records.hpp"

#include "core/wire/codec.hpp"

namespace larkspin::lyrics_search {

tl::expected<std::vector<SearchTrack>, std::string> read_search_tracks(std::string_view text) {
    return wire::from_json<std::vector<SearchTrack>>(text);
}

tl::expected<GetTrack, std::string> read_get_track(std::string_view text) { return wire::from_json<GetTrack>(text); }

tl::expected<LrclibResponse, std::string> LrclibResponse::from_json(std::string_view text) {
    return wire::from_json<LrclibResponse>(text);
}

}  // namespace larkspin::lyrics_search
