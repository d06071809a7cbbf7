#pragma once
// The picture of a similar artist that Last.fm names: which of its sizes to show,
// and the grey star Last.fm hands out for an artist it has no picture of. Pure
// functions; any thread.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/metadata/lastfm_records.hpp"

namespace larkspin::metadata::lastfm {

// The address of the first picture of size "mega" whose address is not empty,
// else the first such of size "extralarge", else of size "large"; none otherwise
// (small and medium pictures are too coarse to show).
std::optional<std::string> best_image_url(std::span<const LastfmImage> images);

// Whether the address is Last.fm's default picture: it names the image
// "2a96cbd8b46e442fc41c2b86b821562f" anywhere in it.
bool is_placeholder_image(std::string_view address);

}  // namespace larkspin::metadata::lastfm
