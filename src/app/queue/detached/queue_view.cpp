#include "app/queue/detached/queue_view.hpp"

#include <string>

namespace larkspin::queue {

// Bytes that are not UTF-8 stay in the texts here: the JSON writer replaces each
// of them with U+FFFD, so the answer is always valid text.
DetachedQueueEntry external_file_entry(const std::filesystem::path& file) {
    DetachedQueueEntry entry;
    entry.id = file.string();
    // The last component without its last dot and what follows; a leading dot
    // does not count, and a bare root has no last component.
    entry.title = file.filename().stem().string();
    return entry;
}

namespace {

template <class Item, class Entry>
std::optional<DetachedQueueView> view_of(const std::optional<DetachedState<Item>>& snapshot, Entry&& entry_of) {
    if (!snapshot) return std::nullopt;
    DetachedQueueView view;
    view.entries.reserve(snapshot->items.size());
    for (const auto& item : snapshot->items) view.entries.push_back(entry_of(item));
    view.index = snapshot->index;
    return view;
}

}  // namespace

std::optional<DetachedQueueView> external_queue_view(
    const std::optional<DetachedState<std::filesystem::path>>& snapshot) {
    return view_of(snapshot, external_file_entry);
}

DetachedQueueEntry podcast_queue_entry(const PodcastQueueItem& item) {
    DetachedQueueEntry entry;
    if (const auto* local = item.home.local())
        entry.id = std::to_string(local->episode_id);
    else if (const auto* server = item.home.server())
        entry.id = server->episode_id;
    entry.title = item.title;
    if (!item.channel_title.empty()) entry.artist = item.channel_title;
    entry.duration_ms = item.duration_ms;
    return entry;
}

std::optional<DetachedQueueView> podcast_queue_view(const std::optional<DetachedState<PodcastQueueItem>>& snapshot) {
    return view_of(snapshot, podcast_queue_entry);
}

}  // namespace larkspin::queue
