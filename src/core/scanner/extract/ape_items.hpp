#pragma once
// The items of a file's APEv2 tag read straight from its bytes (the tag at the
// file's end, before an ID3v1 tag), without the tag reader's interpretation:
// keys as written and binary values whole.
#include <cstdint>
#include <string>
#include <vector>

#include "core/media/read_seek.hpp"

namespace larkspin::scanner::extract {

struct ApeItem {
    enum class Kind : std::uint8_t { Text, Binary, Locator };
    Kind kind = Kind::Text;
    std::string key;
    std::vector<std::uint8_t> value;
};

// None (an empty list) when the file has no APEv2 tag; I/O errors and a tag
// that does not fit the file are errors.
media::Result<std::vector<ApeItem>> read_ape_items(media::ReadSeek& source);

}  // namespace larkspin::scanner::extract
