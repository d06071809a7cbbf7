/*
 * Delegates the UTF-8 repair of decoded text to the base library.
 */
#include "platform/assets/url_text.hpp"

#include "core/base/utf8_lossy.hpp"

namespace larkspin::assets {

std::string to_valid_utf8(std::string_view bytes) { return base::utf8_lossy(bytes); }

}  // namespace larkspin::assets
