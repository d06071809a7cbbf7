#pragma once
// The program's cache folders under one cache root, as the storage view lists
// them and a cache move copies them, and their total size. Blocking; any thread.
#include <cstdint>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/paths.hpp"
#include "app/storage/cleanup.hpp"
#include "core/base/error.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::storage::sizes {

// One cache folder: its place under the root with "/" as separator (the label a
// move uses to put the folder under another root) and its path. The same list
// names the folders a move leaves behind.
using CacheFolder = cleanup::LeftBehind;

// "SELECT id FROM profile ORDER BY id" of app.db.
tl::expected<std::vector<std::int64_t>, DatabaseError> profile_ids(db::Pool& app_pool);

// The three shared caches of `paths`' cache root, then the four folders of each
// profile in id order, whether or not they exist. Fails only when the profile
// list cannot be read.
tl::expected<std::vector<CacheFolder>, DatabaseError> cache_breakdown(const AppPaths& paths, db::Pool& app_pool);

// The bytes of every file below the folders (links neither followed nor counted,
// unreadable or missing parts count nothing), saturating. Never fails.
std::uint64_t total_bytes(const std::vector<CacheFolder>& folders);

}  // namespace larkspin::storage::sizes
