/*
 * Names import sources and turns parsed M3U lines into import entries, filling in missing titles
 * and absolute paths.
 */
#include "core/playlist_import/import_entry.hpp"

#include "core/base/utf8_lossy.hpp"

namespace larkspin::playlist_import {

std::string_view source_text(ImportSource source) {
    switch (source) {
        case ImportSource::M3u: return "m3u";
        case ImportSource::Csv: return "csv";
        case ImportSource::Json: return "json";
        case ImportSource::Deezer: break;
    }
    // Placed after the switch so that every path returns a value.
    return "deezer";
}

// The dot is looked for only after the last separator, so "live.v2/intro" gives "intro" and
// "C:\Music\01 - Intro.flac" gives "01 - Intro".
std::string title_from_entry_path(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    return std::string(name);
}

std::string join_to_folder(std::string_view folder, std::string_view path) {
    if ((!path.empty() && path.front() == '/') || folder.empty()) return base::utf8_lossy(path);
    std::string joined(folder);
    // A folder that already ends in "/", such as the root, gets no second one. back() is valid
    // because an empty folder has returned above.
    if (joined.back() != '/') joined += '/';
    joined += path;
    return base::utf8_lossy(joined);
}

std::pair<std::optional<std::string>, std::vector<ImportEntry>> entries_from_m3u(ParsedM3u parsed,
                                                                                 std::string_view folder) {
    std::vector<ImportEntry> entries;
    entries.reserve(parsed.entries.size());
    for (auto& entry : parsed.entries) {
        std::string title = entry.title ? std::move(*entry.title) : title_from_entry_path(entry.path);
        // The values follow the declaration order of ImportEntry, so reordering its fields means
        // changing this line; the two empty ones are album and isrc.
        entries.push_back(ImportEntry{entry.duration_ms, std::move(title), std::move(entry.artist), std::nullopt,
                                      std::nullopt, join_to_folder(folder, entry.path)});
    }
    return {std::move(parsed.name), std::move(entries)};
}

}  // namespace larkspin::playlist_import
