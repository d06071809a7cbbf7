#include "app/queue/detached/queue_view.hpp"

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

std::optional<DetachedQueueView> external_queue_view(
    const std::optional<DetachedState<std::filesystem::path>>& snapshot) {
    if (!snapshot) return std::nullopt;
    DetachedQueueView view;
    view.entries.reserve(snapshot->items.size());
    for (const auto& file : snapshot->items) view.entries.push_back(external_file_entry(file));
    view.index = snapshot->index;
    return view;
}

}  // namespace larkspin::queue
