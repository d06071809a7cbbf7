#pragma once
// The failures a user sees when adding a station of their own: a label, then
// ": " and the detail. Every one is a plain message, shown unchanged.
#include <string>
#include <string_view>

#include "app/base/error.hpp"
#include "core/playback/hls/playlist.hpp"
#include "core/radio_playlist/radio_playlist.hpp"

namespace larkspin::radio {

inline constexpr std::string_view kNoStreamLabel = "radio: no stream";
inline constexpr std::string_view kNotStationFile = ": not a station playlist file";
inline constexpr std::string_view kFileTooLarge = ": the file is too large to be a station playlist";
inline constexpr std::string_view kNoHttpStream = ": the playlist names no http(s) stream";
inline constexpr std::string_view kHlsLabel = "radio: hls";
inline constexpr std::string_view kNotHttpUrlLabel = "radio: not an http(s) url";
inline constexpr std::string_view kOfflineText = "radio: offline";
inline constexpr std::string_view kClientBuildPrefix = "http client build: ";
inline constexpr std::string_view kUnreachableLabel = "radio: unreachable";
inline constexpr std::string_view kTimedOut = ": timed out";
inline constexpr std::string_view kNotAudioLabel = "radio: not an audio stream";
inline constexpr std::string_view kPlaylistOfPlaylists = ": the playlist names another playlist";

// The label, then the detail, with ": " between them unless the detail begins
// with ": " already.
inline AppError station_failure(std::string_view label, std::string_view detail) {
    std::string text(label);
    if (!detail.starts_with(": ")) text += ": ";
    text += detail;
    return AppError::other(std::move(text));
}

// A playlist that names no stream the player could follow.
inline AppError no_stream_error() { return station_failure(kNoStreamLabel, kNoHttpStream); }

// A station playlist's own refusal: "radio: hls: …" or "radio: no stream: …".
inline AppError playlist_error(radio_playlist::RadioPlaylistError error) {
    const bool hls = error == radio_playlist::RadioPlaylistError::HlsNotStation;
    return station_failure(hls ? kHlsLabel : kNoStreamLabel, radio_playlist::error_text(error));
}

inline AppError hls_failure(hls::HlsError error) { return station_failure(kHlsLabel, hls::error_text(error)); }

}  // namespace larkspin::radio
