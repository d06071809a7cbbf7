/*
 * Matches a requested path against a single snapshot of the queue, first as a path and then as
 * plain text.
 */
#include "app/external_playback/resolve_path.hpp"

namespace larkspin::external_playback::external_queue {

std::optional<std::filesystem::path> resolve_path(const FileSession* files, std::string_view requested) {
    if (files == nullptr) return std::nullopt;
    const auto snapshot = files->snapshot();
    if (!snapshot) return std::nullopt;
    const std::filesystem::path wanted{std::string(requested)};
    // Equality by components ignores doubled separators, so a request for /m//a.flac finds the
    // item /m/a.flac; the item's own spelling is returned.
    for (const auto& item : snapshot->items)
        if (item == wanted) return item;
    std::optional<std::filesystem::path> textual;
    for (const auto& item : snapshot->items) {
        if (item.native() != requested) continue;
        if (textual) return std::nullopt;
        textual = item;
    }
    return textual;
}

}  // namespace larkspin::external_playback::external_queue
