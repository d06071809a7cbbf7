#pragma once
// What the import commands answer: the new playlist and its counts, and the
// placeholders of a playlist as the interface lists them.
#include <cstdint>
#include <optional>
#include <string>

#include "core/repository/placeholders.hpp"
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

// A stored placeholder as the interface lists it: the stored row, then where it
// stands among the playlist's tracks.
struct PlaylistPlaceholder : playlist_placeholder::PlaceholderRow {
    // The first available track at or after the placeholder; none at the tail,
    // and none from a query that does not compute it (the filling after a scan).
    std::optional<std::int64_t> before_track_id;
};

constexpr auto describe(wire::Tag<PlaylistPlaceholder>) {
    using R = PlaylistPlaceholder;
    return wire::record<R>("PlaylistPlaceholder", wire::embed<playlist_placeholder::PlaceholderRow>(),
                           wire::field("before_track_id", &R::before_track_id).default_init());
}
constexpr bool null_reads_zero(wire::Tag<PlaylistPlaceholder>) { return true; }

}  // namespace larkspin::playlists
