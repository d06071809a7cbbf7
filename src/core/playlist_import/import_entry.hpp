#pragma once
// One entry of an imported playlist, where the entries came from, and the
// entries an M3U playlist gives.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace larkspin::playlist_import {

struct ImportEntry {
    std::optional<std::int64_t> duration_ms;  // above 0 when present
    std::string title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::string> isrc;     // normalised
    std::optional<std::string> locator;  // M3U only: the line's path, made absolute
    bool operator==(const ImportEntry&) const = default;
};

// The origin of an import; its text is stored with every placeholder.
enum class ImportSource : std::uint8_t { M3u, Csv, Json, Deezer };

// "m3u", "csv", "json" or "deezer".
std::string_view source_text(ImportSource source);

// A playlist file as read: its entries (1 to 10,000) in file order and the name
// the file itself gives, if any.
struct ParsedPlaylist {
    ImportSource source = ImportSource::M3u;
    std::vector<ImportEntry> entries;
    std::optional<std::string> name;
    // Entries past the limit that the reader counted but did not keep.
    std::size_t left_out = 0;
};

// Every reader keeps at most this many entries and counts the rest in left_out.
inline constexpr std::size_t kMaxImportEntries = 10'000;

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
    std::size_t left_out = 0;  // path lines past the limit
};

// The title an untitled entry takes: the last part of the path as written (after
// its last "/" or "\") without its last extension.
std::string title_from_entry_path(std::string_view path);

// `path` when it is absolute (starts with "/"), else `folder` and `path` joined
// with "/" (just `path` when the folder is empty). The folder's name need not be
// valid text; bytes of the result that are not become U+FFFD.
std::string join_to_folder(std::string_view folder, std::string_view path);

// The parsed entries as import entries, in order: relative paths are joined to
// `folder` (the playlist file's folder, empty when it has none), untitled entries
// are named after their file, and album and ISRC stay empty. The caller reports an
// empty playlist.
std::pair<std::optional<std::string>, std::vector<ImportEntry>> entries_from_m3u(ParsedM3u parsed,
                                                                                 std::string_view folder);

}  // namespace larkspin::playlist_import
