/*
 * Converts parsed M3U entries into import entries, moving their texts over, resolving relative
 * paths against the playlist's folder and naming untitled entries after their file.
 */
#include "app/library/services/playlist_import/import_entry.hpp"

#include "core/artwork/thumbnails.hpp"

namespace larkspin::library::playlist_import {

std::string title_from_entry_path(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Searched only in the last part, so a dot in a folder name does no harm: "v1.0/a.b.flac"
    // gives "a.b". A name such as ".flac" gives an empty title.
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    return std::string(name);
}

std::pair<std::optional<std::string>, std::vector<ImportEntry>> entries_from_m3u(ParsedM3u parsed,
                                                                                 const std::filesystem::path& folder) {
    std::vector<ImportEntry> entries;
    entries.reserve(parsed.entries.size());
    for (auto& entry : parsed.entries) {
        std::filesystem::path path(entry.path);
        if (!path.is_absolute()) path = folder / path;
        // Only a missing title is replaced; a present but empty one is kept. The fallback uses the
        // path as written, not the joined one.
        std::string title = entry.title ? std::move(*entry.title) : title_from_entry_path(entry.path);
        entries.push_back(ImportEntry{entry.duration_ms, std::move(title), std::move(entry.artist), std::nullopt,
                                      std::nullopt, thumbnails::path_text(path)});
    }
    return {std::move(parsed.name), std::move(entries)};
}

}  // namespace larkspin::library::playlist_import
