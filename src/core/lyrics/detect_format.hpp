#pragma once
// The format of a raw lyrics text, judged from its head: XML markers for TTML,
// then LRC line stamps among the first 40 lines (word stamps make it enhanced).
#include <string_view>

#include "core/lyrics/format.hpp"

namespace larkspin::lyrics {

// Never fails; a text without any marker is plain.
Format detect_format(std::string_view text);

}  // namespace larkspin::lyrics
