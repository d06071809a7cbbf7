#pragma once
// The library folder a path belongs to: the folder that relates best to it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace larkspin::scanner::library_paths {

struct RootMatch {
    // 0 the path is the folder, 1 the path lies inside it, 2 the folder lies
    // inside the path.
    std::uint8_t relation = 0;
    std::string root;
    bool operator==(const RootMatch&) const = default;
};

// The first folder with the lowest relation value (a later folder replaces it
// only with a strictly lower one); none when no folder relates.
std::optional<RootMatch> best_root_for(std::string_view path,
                                       std::span<const std::pair<std::int64_t, std::string>> folders);

// The same for the drop import's form: the folders, then one more folder.
std::optional<RootMatch> best_root_for(std::string_view path, std::span<const std::string> folders,
                                       std::string_view extra_folder);

// Folders as they were given and as the file system resolves them, so that a
// folder reached through a link, or spelt with "." and ".." parts, still relates
// to the library folder it is.
struct ResolvedFolders {
    std::vector<std::string> given;
    std::vector<std::string> resolved;  // one per given folder, in the same order
};

// `path` made canonical by the file system when it is absolute: links followed
// and "." and ".." parts taken out as far as it exists, the rest joined as
// written. Otherwise as given: a relative path is never resolved against the
// working folder, and a network location is no path on this disk. Blocking.
std::string resolved_path_text(std::string_view path);

// Each folder with its resolved text. Blocking.
ResolvedFolders resolve_folders(std::span<const std::string> folders);

struct FolderMatch {
    std::uint8_t relation = 0;  // as RootMatch's
    std::size_t index = 0;      // the folder's place in the list
    bool operator==(const FolderMatch&) const = default;
};

// The folder closest to `path`, comparing the texts as given and then as
// resolved: the lower relation wins (the first folder on a tie, the texts as
// given before the resolved ones); none when no folder relates either way.
// Blocking.
std::optional<FolderMatch> closest_folder(std::string_view path, const ResolvedFolders& folders);

}  // namespace larkspin::scanner::library_paths
