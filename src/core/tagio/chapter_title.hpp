#pragma once
// The title and start of an ID3v2 chapter ("CHAP" frame), as podcast chapter
// lists show them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace larkspin::id3 {

struct ChapterTitle {
    std::string title;  // plain text, white space folded, at most 300 characters
    std::uint32_t start_ms = 0;
    bool operator==(const ChapterTitle&) const = default;
};

// From the body of a "CHAP" frame (`v24`: the tag is version 2.4): the first
// embedded "TIT2" frame that is neither compressed nor encrypted and gives a
// non-empty text, with the chapter's start time. None for malformed data or
// without such a title.
std::optional<ChapterTitle> chapter_title(std::span<const std::uint8_t> body, bool v24);

}  // namespace larkspin::id3
