#pragma once
// The stable keys of a feed address and of an episode: BLAKE3 of the text's
// UTF-8 bytes as 64 lower-case hexadecimal digits. Only the keys are stored for
// episodes, since a guid is often the enclosure's address and may hold a token.
#include <string>
#include <string_view>

namespace larkspin::keys {

std::string feed_key(std::string_view feed_link);
std::string item_key(std::string_view key_text);

}  // namespace larkspin::keys
