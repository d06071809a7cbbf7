#pragma once
// Measuring the cache folders for the storage view, and telling a claimed cache
// root by its marker file. Blocking (file system walks); any thread.
#include <cstdint>
#include <filesystem>

namespace larkspin::storage {

// Files in the tree (anything that is neither a folder nor a link). Links are
// neither followed nor counted; folders or entries that cannot be read are
// skipped; a missing folder counts 0. Walks with its own stack, so depth is free.
std::uint64_t count_files(const std::filesystem::path& folder);

// Total bytes of those files, saturating at the largest 64-bit value.
std::uint64_t folder_size(const std::filesystem::path& folder);

// Whether the folder holds an entry named ".larkspin-cache".
bool has_cache_marker(const std::filesystem::path& folder);

}  // namespace larkspin::storage
