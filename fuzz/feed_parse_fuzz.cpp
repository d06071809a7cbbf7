// Feed bytes from anywhere: parsing either refuses or gives a bounded feed whose
// links all passed the link check.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/podcast/feed/feed_link.hpp"
#include "core/podcast/feed/feed_parse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace larkspin;
    const auto feed = feed::parse_feed(std::span(data, size), "https://pod.example.com/feed.xml");
    if (!feed) return 0;
    if (feed->items.size() > feed::kItemsKept) std::abort();
    for (const auto& item : feed->items) {
        if (podcast_link::parse(item.enclosure_url) != item.enclosure_url) std::abort();
        if (item.transcripts.size() > 16 || item.inline_chapters.size() > 2000) std::abort();
    }
    return 0;
}
