#pragma once
// What the companion server sends of the account's data: one change of its
// journal (`SyncChange`) and the elements of the snapshot's lists (playlists,
// favourites, ratings, plays and shares), the snapshot itself and the journal's
// pages. Server identifiers stay opaque text.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include <tl/expected.hpp>

#include "app/remote/song_records.hpp"
#include "core/wire/describe.hpp"
#include "core/wire/value.hpp"

namespace larkspin::remote {

// `entity_type` and `action` are any text; the sync acts on the ones it knows.
struct SyncChange {
    std::int64_t cursor = 0;
    std::string entity_type;
    std::string entity_id;
    std::string action;
    wire::Value payload;  // as sent; null when missing
    std::optional<std::string> origin_device_id;
    std::int64_t changed_at = 0;  // epoch ms; 0 when missing, null refused
    bool operator==(const SyncChange&) const = default;
};
constexpr auto describe(wire::Tag<SyncChange>) {
    using T = SyncChange;
    return wire::record<T>("SyncChange", wire::field("cursor", &T::cursor),
                           wire::field("entity_type", &T::entity_type), wire::field("entity_id", &T::entity_id),
                           wire::field("action", &T::action), wire::field("payload", &T::payload).default_init(),
                           wire::field("origin_device_id", &T::origin_device_id).default_init(),
                           wire::field("changed_at", &T::changed_at).default_value(std::int64_t{0}));
}

struct PlaylistItem {
    std::string id;
    std::string name;
    std::optional<std::string> comment;
    bool is_public = false;
    std::vector<SongItem> songs;
    std::optional<std::int64_t> created_at;
    std::optional<std::int64_t> updated_at;
    bool operator==(const PlaylistItem&) const = default;
};
constexpr auto describe(wire::Tag<PlaylistItem>) {
    using T = PlaylistItem;
    return wire::record<T>("PlaylistItem", wire::field("id", &T::id), wire::field("name", &T::name),
                           wire::field("comment", &T::comment).default_init(),
                           wire::field("public", &T::is_public).default_value(false),
                           wire::field("songs", &T::songs).default_init(),
                           wire::field("created_at", &T::created_at).default_init(),
                           wire::field("updated_at", &T::updated_at).default_init());
}

struct StarredEntry {
    std::string entity_type;
    std::string entity_id;
    std::int64_t starred_at = 0;
    bool operator==(const StarredEntry&) const = default;
};
constexpr auto describe(wire::Tag<StarredEntry>) {
    using T = StarredEntry;
    return wire::record<T>("StarredEntry", wire::field("entity_type", &T::entity_type),
                           wire::field("entity_id", &T::entity_id), wire::field("starred_at", &T::starred_at));
}

// `rating` as sent: the limits 1 to 5 belong to whoever stores it.
struct RatingItem {
    std::string entity_type;
    std::string entity_id;
    std::int64_t rating = 0;
    std::int64_t updated_at = 0;
    bool operator==(const RatingItem&) const = default;
};
constexpr auto describe(wire::Tag<RatingItem>) {
    using T = RatingItem;
    return wire::record<T>("RatingItem", wire::field("entity_type", &T::entity_type),
                           wire::field("entity_id", &T::entity_id), wire::field("rating", &T::rating),
                           wire::field("updated_at", &T::updated_at));
}

struct HistoryItem {
    std::string track_id;
    bool submission = false;
    std::int64_t played_at = 0;
    bool operator==(const HistoryItem&) const = default;
};
constexpr auto describe(wire::Tag<HistoryItem>) {
    using T = HistoryItem;
    return wire::record<T>("HistoryItem", wire::field("track_id", &T::track_id),
                           wire::field("submission", &T::submission).default_value(false),
                           wire::field("played_at", &T::played_at));
}

struct ShareItem {
    std::string id;
    std::optional<std::string> description;
    std::optional<std::int64_t> expires_at;
    std::vector<std::string> track_ids;
    std::int64_t visit_count = 0;
    std::optional<std::string> url;
    std::optional<std::int64_t> created_at;
    bool operator==(const ShareItem&) const = default;
};
constexpr auto describe(wire::Tag<ShareItem>) {
    using T = ShareItem;
    return wire::record<T>("ShareItem", wire::field("id", &T::id),
                           wire::field("description", &T::description).default_init(),
                           wire::field("expires_at", &T::expires_at).default_init(),
                           wire::field("track_ids", &T::track_ids).default_init(),
                           wire::field("visit_count", &T::visit_count).default_value(std::int64_t{0}),
                           wire::field("url", &T::url).default_init(),
                           wire::field("created_at", &T::created_at).default_init());
}

// The saved play queue as the snapshot states it; every key may be missing.
struct QueueItem {
    std::vector<SongItem> songs;
    std::optional<std::string> current;
    std::int64_t position_ms = 0;
    std::optional<std::string> changed_by;
    std::int64_t updated_at = 0;
    bool operator==(const QueueItem&) const = default;
};
constexpr auto describe(wire::Tag<QueueItem>) {
    using T = QueueItem;
    return wire::record<T>("QueueItem", wire::field("songs", &T::songs).default_init(),
                           wire::field("current", &T::current).default_init(),
                           wire::field("position_ms", &T::position_ms).default_value(std::int64_t{0}),
                           wire::field("changed_by", &T::changed_by).default_init(),
                           wire::field("updated_at", &T::updated_at).default_value(std::int64_t{0}));
}

// The whole of the account's user data at one journal position.
struct SyncSnapshot {
    std::int64_t cursor = 0;
    std::vector<PlaylistItem> playlists;
    std::vector<StarredEntry> favorites;
    std::vector<RatingItem> ratings;
    std::optional<QueueItem> queue;
    std::vector<HistoryItem> history;
    std::vector<ShareItem> shares;
    // The whole answer text as one SyncSnapshot; white space only may follow.
    static tl::expected<SyncSnapshot, std::string> from_json(std::string_view text);
};
constexpr auto describe(wire::Tag<SyncSnapshot>) {
    using T = SyncSnapshot;
    return wire::record<T>("SyncSnapshot", wire::field("cursor", &T::cursor),
                           wire::field("playlists", &T::playlists).default_init(),
                           wire::field("favorites", &T::favorites).default_init(),
                           wire::field("ratings", &T::ratings).default_init(),
                           wire::field("queue", &T::queue).default_init(),
                           wire::field("history", &T::history).default_init(),
                           wire::field("shares", &T::shares).default_init());
}

// One page of the journal: its changes in order, and where the next one starts.
struct SyncPage {
    std::vector<SyncChange> changes;
    bool has_more = false;
    std::int64_t next_cursor = 0;
    // The whole answer text as one SyncPage; white space only may follow.
    static tl::expected<SyncPage, std::string> from_json(std::string_view text);
};
constexpr auto describe(wire::Tag<SyncPage>) {
    using T = SyncPage;
    return wire::record<T>("SyncPage", wire::field("changes", &T::changes).default_init(),
                           wire::field("has_more", &T::has_more).default_value(false),
                           wire::field("next_cursor", &T::next_cursor));
}

}  // namespace larkspin::remote
