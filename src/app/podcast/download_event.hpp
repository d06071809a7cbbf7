#pragma once
// The payload of "podcast:download": how one episode download stands.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/wire/describe.hpp"

namespace larkspin::podcast {

inline constexpr std::string_view kDownloadEvent = "podcast:download";

enum class DownloadState : std::uint8_t { Queued, Running, Done, Failed, Cancelled };

constexpr auto describe(wire::Tag<DownloadState>) {
    return wire::enumeration<DownloadState>("DownloadState", {
                                                                 {DownloadState::Queued, "queued"},
                                                                 {DownloadState::Running, "running"},
                                                                 {DownloadState::Done, "done"},
                                                                 {DownloadState::Failed, "failed"},
                                                                 {DownloadState::Cancelled, "cancelled"},
                                                             });
}

struct PodcastDownloadEvent {
    std::int64_t episode_id = 0;
    DownloadState state = DownloadState::Queued;
    std::int64_t received_bytes = 0;
    std::optional<std::int64_t> total_bytes;
    std::optional<std::string> error_word;
};

constexpr auto describe(wire::Tag<PodcastDownloadEvent>) {
    return wire::record<PodcastDownloadEvent>(
        "PodcastDownloadEvent", wire::field("episodeId", &PodcastDownloadEvent::episode_id),
        wire::field("state", &PodcastDownloadEvent::state),
        wire::field("receivedBytes", &PodcastDownloadEvent::received_bytes),
        wire::field("totalBytes", &PodcastDownloadEvent::total_bytes),
        wire::field("errorWord", &PodcastDownloadEvent::error_word));
}

}  // namespace larkspin::podcast
