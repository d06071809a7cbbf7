/*
 * Holds the record that tells the interface how a download stands, with the `describe` functions
 * that tie its members and states to their names on the wire.
 */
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

// The interface sees these words, not the numeric values, so a new state needs its own entry here.
constexpr auto describe(wire::Tag<DownloadState>) {
    return wire::enumeration<DownloadState>("DownloadState", {
                                                                 {DownloadState::Queued, "queued"},
                                                                 {DownloadState::Running, "running"},
                                                                 {DownloadState::Done, "done"},
                                                                 {DownloadState::Failed, "failed"},
                                                                 {DownloadState::Cancelled, "cancelled"},
                                                             });
}

struct EpisodeDownload {
    std::int64_t episode_id = 0;
    DownloadState state = DownloadState::Queued;
    // Counts up while the state is Running. The closing event carries the size only after a fresh
    // download, otherwise 0.
    std::uint64_t received_bytes = 0;
    // Empty when the server announced no length.
    std::optional<std::uint64_t> total_bytes;
    // In the worker's closing event, filled for Failed alone.
    std::optional<std::string> error_word;
};

// The keys are part of the event's format: renaming a member is harmless, renaming a key is not.
constexpr auto describe(wire::Tag<EpisodeDownload>) {
    return wire::record<EpisodeDownload>(
        "EpisodeDownload", wire::field("episodeId", &EpisodeDownload::episode_id),
        wire::field("state", &EpisodeDownload::state),
        wire::field("receivedBytes", &EpisodeDownload::received_bytes),
        wire::field("totalBytes", &EpisodeDownload::total_bytes),
        wire::field("errorWord", &EpisodeDownload::error_word));
}

}  // namespace larkspin::podcast
