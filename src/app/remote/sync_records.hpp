#pragma once
// The records in which the companion server states the account's user data: the
// journal page with its changes, the full snapshot with its items, and the song
// object inside both. The player only reads them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire/describe.hpp"
#include "core/wire/value.hpp"

namespace larkspin::remote {

// The three answers a song's "clip" can give: nothing said (missing, or a value
// that is neither null nor an object), no clip (null), or a clip (an object).
struct SongClip {
    enum class State : std::uint8_t { NotStated, None, Present };
    State state = State::NotStated;
    std::optional<std::string> format;
    std::optional<std::int64_t> byte_size;

    void write_json(wire::JsonWriter& w) const;
    static bool read_json(wire::JsonReader& r, SongClip& out);
    bool operator==(const SongClip&) const = default;
};

struct SongItem {
    std::string id;
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> artist_id;
    std::optional<std::string> album;
    std::optional<std::string> album_id;
    std::optional<std::int64_t> duration_ms;
    std::optional<std::int64_t> track;
    std::optional<std::int64_t> disc;
    std::optional<std::int64_t> year;
    std::optional<std::string> genre;
    std::optional<std::string> suffix;
    std::optional<std::int64_t> bitrate;
    std::optional<std::int64_t> size;
    std::optional<std::string> artwork_hash;
    std::optional<std::string> library_id;
    std::optional<std::string> full_hash;
    SongClip clip;
};

struct SyncChange {
    std::int64_t cursor = 0;
    std::string entity_type;
    std::string entity_id;
    std::string action;
    wire::Value payload;
    std::optional<std::string> origin_device_id;
    std::int64_t changed_at = 0;
};

struct SyncPage {
    std::vector<SyncChange> changes;
    bool has_more = false;
    std::int64_t next_cursor = 0;
};

struct PlaylistItem {
    std::string id;
    std::string name;
    std::optional<std::string> comment;
    bool is_public = false;
    std::vector<SongItem> songs;
    std::optional<std::int64_t> created_at;
    std::optional<std::int64_t> updated_at;
};

struct StarredEntry {
    std::string entity_type;
    std::string entity_id;
    std::int64_t starred_at = 0;
};

struct RatingItem {
    std::string entity_type;
    std::string entity_id;
    std::int64_t rating = 0;
    std::int64_t updated_at = 0;
};

struct QueueItem {
    std::vector<SongItem> songs;
    std::optional<std::string> current;
    std::int64_t position_ms = 0;
    std::optional<std::string> changed_by;
    std::int64_t updated_at = 0;
};

struct HistoryItem {
    std::string track_id;
    bool submission = false;
    std::int64_t played_at = 0;
};

struct ShareItem {
    std::string id;
    std::optional<std::string> description;
    std::optional<std::int64_t> expires_at;
    std::vector<std::string> track_ids;
    std::int64_t visit_count = 0;
    std::optional<std::string> url;
    std::optional<std::int64_t> created_at;
};

struct SyncSnapshot {
    std::int64_t cursor = 0;
    std::vector<PlaylistItem> playlists;
    std::vector<StarredEntry> favorites;
    std::vector<RatingItem> ratings;
    std::optional<QueueItem> queue;
    std::vector<HistoryItem> history;
    std::vector<ShareItem> shares;
};

constexpr auto describe(wire::Tag<SongItem>) {
    using T = SongItem;
    return wire::record<T>(
        "SongItem", wire::field("id", &T::id), wire::field("title", &T::title), wire::field("artist", &T::artist),
        wire::field("artist_id", &T::artist_id), wire::field("album", &T::album),
        wire::field("album_id", &T::album_id), wire::field("duration_ms", &T::duration_ms),
        wire::field("track", &T::track), wire::field("disc", &T::disc), wire::field("year", &T::year),
        wire::field("genre", &T::genre), wire::field("suffix", &T::suffix), wire::field("bitrate", &T::bitrate),
        wire::field("size", &T::size), wire::field("artwork_hash", &T::artwork_hash),
        wire::field("library_id", &T::library_id), wire::field("full_hash", &T::full_hash),
        wire::field("clip", &T::clip).default_init());
}
constexpr auto describe(wire::Tag<SyncChange>) {
    using T = SyncChange;
    return wire::record<T>("SyncChange", wire::field("cursor", &T::cursor),
                           wire::field("entity_type", &T::entity_type), wire::field("entity_id", &T::entity_id),
                           wire::field("action", &T::action), wire::field("payload", &T::payload).default_init(),
                           wire::field("origin_device_id", &T::origin_device_id),
                           wire::field("changed_at", &T::changed_at).default_init());
}
constexpr auto describe(wire::Tag<SyncPage>) {
    using T = SyncPage;
    return wire::record<T>("SyncPage", wire::field("changes", &T::changes).default_init(),
                           wire::field("has_more", &T::has_more).default_init(),
                           wire::field("next_cursor", &T::next_cursor));
}
constexpr auto describe(wire::Tag<PlaylistItem>) {
    using T = PlaylistItem;
    return wire::record<T>("PlaylistItem", wire::field("id", &T::id), wire::field("name", &T::name),
                           wire::field("comment", &T::comment), wire::field("public", &T::is_public).default_init(),
                           wire::field("songs", &T::songs).default_init(), wire::field("created_at", &T::created_at),
                           wire::field("updated_at", &T::updated_at));
}
constexpr auto describe(wire::Tag<StarredEntry>) {
    using T = StarredEntry;
    return wire::record<T>("StarredEntry", wire::field("entity_type", &T::entity_type),
                           wire::field("entity_id", &T::entity_id), wire::field("starred_at", &T::starred_at));
}
constexpr auto describe(wire::Tag<RatingItem>) {
    using T = RatingItem;
    return wire::record<T>("RatingItem", wire::field("entity_type", &T::entity_type),
                           wire::field("entity_id", &T::entity_id), wire::field("rating", &T::rating),
                           wire::field("updated_at", &T::updated_at));
}
constexpr auto describe(wire::Tag<QueueItem>) {
    using T = QueueItem;
    return wire::record<T>("QueueItem", wire::field("songs", &T::songs).default_init(),
                           wire::field("current", &T::current),
                           wire::field("position_ms", &T::position_ms).default_init(),
                           wire::field("changed_by", &T::changed_by),
                           wire::field("updated_at", &T::updated_at).default_init());
}
constexpr auto describe(wire::Tag<HistoryItem>) {
    using T = HistoryItem;
    return wire::record<T>("HistoryItem", wire::field("track_id", &T::track_id),
                           wire::field("submission", &T::submission).default_init(),
                           wire::field("played_at", &T::played_at));
}
constexpr auto describe(wire::Tag<ShareItem>) {
    using T = ShareItem;
    return wire::record<T>("ShareItem", wire::field("id", &T::id), wire::field("description", &T::description),
                           wire::field("expires_at", &T::expires_at),
                           wire::field("track_ids", &T::track_ids).default_init(),
                           wire::field("visit_count", &T::visit_count).default_init(), wire::field("url", &T::url),
                           wire::field("created_at", &T::created_at));
}
constexpr auto describe(wire::Tag<SyncSnapshot>) {
    using T = SyncSnapshot;
    return wire::record<T>("SyncSnapshot", wire::field("cursor", &T::cursor),
                           wire::field("playlists", &T::playlists).default_init(),
                           wire::field("favorites", &T::favorites).default_init(),
                           wire::field("ratings", &T::ratings).default_init(), wire::field("queue", &T::queue),
                           wire::field("history", &T::history).default_init(),
                           wire::field("shares", &T::shares).default_init());
}

}  // namespace larkspin::remote
