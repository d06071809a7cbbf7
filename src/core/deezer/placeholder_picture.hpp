#pragma once
// Deezer answers an artist without a picture with a picture address anyway: one
// whose image hash is empty or is the MD5 of empty content. Showing or caching
// such an address gives a grey silhouette, so every reader of artist pictures
// tests for it.
#include <string_view>

namespace larkspin::deezer {

// True when the address holds "/artist//" or the artist path of the empty-content
// hash, anywhere and with exactly that case.
bool is_placeholder_picture(std::string_view address);

}  // namespace larkspin::deezer
