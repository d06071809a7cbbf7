// Station playlists from anywhere: any text parses to a non-empty list of trimmed,
// non-empty addresses or to one of the two refusals.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/radio_playlist/radio_playlist.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace larkspin::radio_playlist;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = parse(text);
    if (parsed) {
        if (parsed->empty()) std::abort();
        for (const PlaylistFileEntry& entry : *parsed) {
            if (entry.url.empty()) std::abort();
            if (entry.title && entry.title->empty()) std::abort();
        }
    } else if (error_text(parsed.error()).empty()) {
        std::abort();
    }
    (void)looks_like_playlist_url(text);
    (void)numbered_key(text, "file");
    return 0;
}
