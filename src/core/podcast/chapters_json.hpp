#pragma once
// The JSON chapters document that a podcast feed links to an episode: an object
// whose "chapters" array holds entries with a "startTime" in seconds and a
// "title". Read leniently entry by entry; entries that do not fit are skipped.
#include <optional>
#include <string_view>
#include <vector>

#include "core/podcast/chapter.hpp"

namespace larkspin::wire {
class Value;
}

namespace larkspin::podcast {

// Documents longer than this are not read at all.
inline constexpr std::size_t kChaptersDocumentLimit = 1'048'576;

// The document's chapters in normal form (possibly none); none when the bytes are
// not such a document. Pure; never fails.
std::optional<std::vector<Chapter>> parse_json_chapters(std::string_view bytes);

// One entry of the "chapters" array; none when its start or title is unusable.
// The title is cleaned but may come out empty (normalising drops it).
std::optional<Chapter> json_chapter(const wire::Value& entry);

}  // namespace larkspin::podcast
