#include "core/audio/notice.hpp"

#include <nlohmann/json.hpp>

namespace larkspin::audio {

std::string_view notice_code(PlaybackNoticeKind kind) {
    switch (kind) {
        case PlaybackNoticeKind::ExclusiveRefused: return "exclusive-refused";
        case PlaybackNoticeKind::ExclusiveRefusedBusy: return "exclusive-refused-busy";
        case PlaybackNoticeKind::ExclusiveRefusedNotAllowed: return "exclusive-refused-not-allowed";
        case PlaybackNoticeKind::ExclusiveRefusedFormat: return "exclusive-refused-format";
        case PlaybackNoticeKind::DopRefused: return "dop-refused";
        case PlaybackNoticeKind::PausedDeviceLost: return "paused-device-lost";
    }
    return "exclusive-refused";
}

void to_json(nlohmann::json& j, PlaybackNoticeKind kind) { j = std::string(notice_code(kind)); }

void to_json(nlohmann::json& j, const PlaybackNotice& notice) { j = nlohmann::json{{"kind", notice.kind}}; }

}  // namespace larkspin::audio
