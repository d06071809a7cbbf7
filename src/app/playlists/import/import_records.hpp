#pragma once
// What the import commands answer: the new playlist and its counts, and the
// placeholders of a playlist as the interface lists them.
#include <cstdint>
#include <optional>
#include <string>

#include "core/wire/describe.hpp"

namespace larkspin::playlists {

struct PlaylistImportResult {
    std::int64_t playlist_id = 0;
    std::string name;
    std::uint32_t imported = 0;      // tracks added
    std::uint32_t placeholders = 0;  // entries left waiting
    std::uint32_t duplicates = 0;    // matched entries whose track the playlist already held
    bool operator==(const PlaylistImportResult&) const = default;
};

constexpr auto describe(wire::Tag<PlaylistImportResult>) {
    return wire::record<PlaylistImportResult>(
        "PlaylistImportResult", wire::field("playlist_id", &PlaylistImportResult::playlist_id),
        wire::field("name", &PlaylistImportResult::name), wire::field("imported", &PlaylistImportResult::imported),
        wire::field("placeholders", &PlaylistImportResult::placeholders),
        wire::field("duplicates", &PlaylistImportResult::duplicates));
}

struct PlaylistPlaceholderRow {
    std::int64_t id = 0;
    std::int64_t playlist_id = 0;
    std::int64_t position = 0;
    std::int64_t ordinal = 0;
    std::string title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::int64_t> duration_ms;
    std::optional<std::string> isrc;
    std::optional<std::string> locator;
    std::string source;
    std::int64_t added_at = 0;
    // The first available track at or after the placeholder; none at the tail.
    std::optional<std::int64_t> before_track_id;
};

constexpr auto describe(wire::Tag<PlaylistPlaceholderRow>) {
    using R = PlaylistPlaceholderRow;
    return wire::record<R>(
        "PlaylistPlaceholderRow", wire::field("id", &R::id), wire::field("playlist_id", &R::playlist_id),
        wire::field("position", &R::position), wire::field("ordinal", &R::ordinal), wire::field("title", &R::title),
        wire::field("artist", &R::artist), wire::field("album", &R::album),
        wire::field("duration_ms", &R::duration_ms), wire::field("isrc", &R::isrc),
        wire::field("locator", &R::locator), wire::field("source", &R::source),
        wire::field("added_at", &R::added_at), wire::field("before_track_id", &R::before_track_id));
}

}  // namespace larkspin::playlists
