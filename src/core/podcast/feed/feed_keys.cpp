/*
 * Hashes the text exactly as given, so two spellings of one address get two different keys.
 */
#include "core/podcast/feed/feed_keys.hpp"

#include "core/hash/blake3.hpp"

namespace larkspin::keys {

std::string feed_key(std::string_view feed_link) { return blake3::hex(blake3::hash(feed_link)); }

std::string item_key(std::string_view key_text) { return blake3::hex(blake3::hash(key_text)); }

}  // namespace larkspin::keys
