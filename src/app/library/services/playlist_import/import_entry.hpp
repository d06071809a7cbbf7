#pragma once
// One entry of an imported playlist, and the entries an M3U playlist gives.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace larkspin::library::playlist_import {

struct ImportEntry {
    std::optional<std::int64_t> duration_ms;
    std::string title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::string> isrc;
    std::optional<std::string> locator;  // M3U only: the line's path, made absolute
    bool operator==(const ImportEntry&) const = default;
};

// One entry as the M3U parser reads it.
struct M3uEntry {
    std::string path;  // as the playlist wrote it
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::int64_t> duration_ms;
};

struct ParsedM3u {
    std::optional<std::string> name;  // from a "#PLAYLIST:" line
    std::vector<M3uEntry> entries;
};

// The title an untitled entry takes: the last part of the path as written (after
// its last "/" or "\") without its last extension.
std::string title_from_entry_path(std::string_view path);

// The parsed entries as import entries, in order: relative paths are joined to
// `folder` (the playlist file's folder, empty when it has none), untitled entries
// are named after their file, and album and ISRC stay empty. The caller reports an
// empty playlist.
std::pair<std::optional<std::string>, std::vector<ImportEntry>> entries_from_m3u(ParsedM3u parsed,
                                                                                 const std::filesystem::path& folder);

}  // namespace larkspin::library::playlist_import
