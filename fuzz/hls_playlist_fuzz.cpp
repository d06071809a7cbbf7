// HLS playlists from anywhere: the parse agrees with the quick playlist test, a
// multivariant playlist always yields a choice, and attribute lookup stays inside
// its list.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/playback/hls/playlist.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace larkspin::hls;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = parse_playlist(text);
    // Only NotHls has to match the quick test. Any other refusal may concern text that does begin
    // as a playlist, and it passes here.
    if (!parsed && parsed.error() == HlsError::NotHls && is_hls_playlist(text)) std::abort();
    if (parsed && !is_hls_playlist(text)) std::abort();
    if (parsed) {
        if (const auto* master = std::get_if<Master>(&*parsed)) {
            if (!pick_variant(*master)) std::abort();
        } else {
            const Media& media = std::get<Media>(*parsed);
            // Written as a negated range so that NaN aborts too: every comparison with NaN is
            // false, which `<= 0.0 || > 3600.0` would let through.
            if (!(media.target_duration > 0.0 && media.target_duration <= 3600.0)) std::abort();
            for (const HlsSegment& segment : media.segments)
                if (segment.uri.empty() || !(segment.duration > 0.0 && segment.duration <= 3600.0)) std::abort();
        }
    }
    // The whole input stands in for an attribute list, and the empty name checks that a lookup
    // without a name keeps to the same bounds.
    for (const std::string_view name : {"BANDWIDTH", "CODECS", "URI", ""}) {
        const auto value = attribute_value(text, name);
        if (value && (value->data() < text.data() || value->data() + value->size() > text.data() + text.size()))
            std::abort();
    }
    return 0;
}
