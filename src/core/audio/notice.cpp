#include "core/audio/notice.hpp"

namespace larkspin::audio {

std::string_view notice_code(PlaybackNoticeKind kind) {
    constexpr auto codes = describe(wire::Tag<PlaybackNoticeKind>{}).entries;
    for (const auto& entry : codes)
        if (entry.value == kind) return entry.name;
    return codes.front().name;  // a value outside the enumeration reads as the general refusal
}

}  // namespace larkspin::audio
