// OPML bytes from anywhere: parsing either refuses or gives at most 2,000
// distinct, checked feed addresses.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <span>

#include "core/podcast/feed/feed_link.hpp"
#include "core/podcast/opml_read.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace larkspin;
    const auto entries = opml::parse(std::span(data, size));
    if (!entries) return 0;
    if (entries->size() > opml::kMaxOpmlEntries) std::abort();
    std::set<std::string> seen;
    for (const auto& e : *entries) {
        if (podcast_link::parse(e.url) != e.url || !seen.insert(e.url).second) std::abort();
        if (e.title && e.title->empty()) std::abort();
    }
    return 0;
}
