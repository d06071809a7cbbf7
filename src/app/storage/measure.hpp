#pragma once
// Measuring the cache folders for the storage view, and telling a claimed cache
// root by its marker file. Blocking (file system walks); any thread.
#include <cstdint>
#include <filesystem>
#include <functional>

namespace larkspin::storage {

struct FolderSize {
    std::uint64_t bytes = 0;  // saturates at the largest 64-bit value instead of wrapping
    std::uint64_t files = 0;
    bool complete = true;     // every folder and entry could be read (missing ones excepted)
};

// Counts, below `root`, the files (anything that is neither a folder nor a link)
// that `accept` takes (every file when it is empty), by their size as the
// entry's own metadata gives it (statx, links not followed); no file is opened.
// Links are neither followed nor counted; subfolders are entered only when
// `recursive`. What cannot be read clears
// `complete` (a missing root or entry excepted) and the walk goes on. Walks with
// its own stack, so depth is free.
FolderSize folder_size(const std::filesystem::path& root, bool recursive = true,
                       const std::function<bool(const std::filesystem::path&)>& accept = {});

// The number of files below `folder`, counted as folder_size counts them (links
// neither followed nor counted, unreadable folders add nothing). Never fails.
std::uint64_t count_files(const std::filesystem::path& folder);

// Adds the result of another root of the same group: saturating bytes, files,
// complete only if both are.
void add_folder_size(FolderSize& total, const FolderSize& more) noexcept;

// Whether the folder holds an entry named ".larkspin-cache".
bool has_cache_marker(const std::filesystem::path& folder);

}  // namespace larkspin::storage
