/*
 * Two plain substring searches decide the answer, so an empty address is never a placeholder.
 */
#include "core/deezer/placeholder_picture.hpp"

namespace larkspin::deezer {

bool is_placeholder_picture(std::string_view address) {
    return address.find("/artist//") != std::string_view::npos ||
           address.find("/artist/d41d8cd98f00b204e9800998ecf8427e/") != std::string_view::npos;
}

}  // namespace larkspin::deezer
