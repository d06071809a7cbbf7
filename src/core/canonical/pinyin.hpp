#pragma once
// The pinyin reading of a title or name, so a listener can find a Chinese title by
// typing its pinyin or its initials on a Latin keyboard.
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::canonical {

// For each character with a Han reading, its plain reading (lower case, no tone
// marks, ü and ê kept) is appended to the syllables and its first letter to the
// initials; other characters contribute nothing. "中国人" gives "zhongguoren zgr".
// Nothing when no character was read. Invalid UTF-8 reads as U+FFFD (no reading).
// Any thread. This is the blob stored in the `pinyin` columns beside the
// canonical keys.
std::optional<std::string> pinyin_blob(std::string_view text);

}  // namespace larkspin::canonical
