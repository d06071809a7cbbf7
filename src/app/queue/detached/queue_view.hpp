#pragma once
// What the interface is answered about a detached queue: its entries in queue
// order and the current position as the queue holds it. Written with exactly
// these keys in this order; absent values are written as null.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/queue/detached/podcast_queue_item.hpp"
#include "app/queue/detached_session.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::queue {

struct DetachedQueueEntry {
    std::string id;  // the entry's identity in its queue
    std::string title;
    std::optional<std::string> artist;
    std::optional<std::string> artist_id;
    std::optional<std::string> artwork_hash;
    std::optional<std::int64_t> duration_ms;

    bool operator==(const DetachedQueueEntry&) const = default;
};

struct DetachedQueueView {
    std::vector<DetachedQueueEntry> entries;
    std::uint64_t index = 0;

    bool operator==(const DetachedQueueView&) const = default;
};

constexpr auto describe(wire::Tag<DetachedQueueEntry>) {
    using E = DetachedQueueEntry;
    return wire::record<E>("DetachedQueueEntry", wire::field("id", &E::id), wire::field("title", &E::title),
                           wire::field("artist", &E::artist), wire::field("artist_id", &E::artist_id),
                           wire::field("artwork_hash", &E::artwork_hash), wire::field("duration_ms", &E::duration_ms));
}

constexpr auto describe(wire::Tag<DetachedQueueView>) {
    using V = DetachedQueueView;
    return wire::record<V>("DetachedQueueView", wire::field("entries", &V::entries), wire::field("index", &V::index));
}

// The entry of one outside file: its path as text (bytes that are not UTF-8
// become U+FFFD) as the id and its file stem as the title; nothing else is known.
DetachedQueueEntry external_file_entry(const std::filesystem::path& file);

// The view of the external-files queue; none while no queue is installed.
std::optional<DetachedQueueView> external_queue_view(
    const std::optional<DetachedState<std::filesystem::path>>& snapshot);

// The entry of one podcast episode: a local episode's id in decimal or the server
// episode's id text, its display title, its channel as the artist (none when the
// channel has no title) and its declared length.
DetachedQueueEntry podcast_queue_entry(const PodcastQueueItem& item);

// The view of the podcast queue; none while no queue is installed.
std::optional<DetachedQueueView> podcast_queue_view(const std::optional<DetachedState<PodcastQueueItem>>& snapshot);

}  // namespace larkspin::queue
