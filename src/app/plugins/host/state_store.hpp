#pragma once
// A plug-in's own small key-value storage: one file per key in its data folder,
// named by the SHA-256 of the key so that no key ever becomes part of a path,
// under one quota for all of a plug-in's values. A value is replaced by a rename,
// so a reader sees the old or the new value, never part of one; writers of one
// folder take turns on its lock file (flock), so the quota sum and the
// replacement are one step, whichever process or thread writes. Blocking.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/plugins/host/host_error.hpp"

namespace larkspin::plugins::host {

// The bytes all of a plug-in's stored values may take together.
inline constexpr std::uint64_t kStateQuotaBytes = 10'485'760;
inline constexpr std::string_view kWriteLockFileName = ".write-lock";

struct StateStore {
    std::filesystem::path folder;  // the plug-in's data folder
    std::uint64_t cap = kStateQuotaBytes;
};

// The file that holds `key`'s value: 64 lower-case hex digits, no extension.
std::filesystem::path state_file(const StateStore& store, std::string_view key);

// Whether `name` is what a write killed halfway leaves in a plug-in's data
// folder: a value's file or the options' file with ".tmp" appended.
bool is_unfinished_write(std::string_view name);

// None when nothing was stored under `key`. Takes no lock.
tl::expected<std::optional<std::vector<std::uint8_t>>, HostError> read_state(const StateStore& store,
                                                                            std::string_view key);

// Stores `value` under `key`, replacing any earlier value, unless the values of
// the other keys and this one would pass the cap. Waits for as long as another
// writer of the folder holds its lock.
tl::expected<void, HostError> write_state(const StateStore& store, std::string_view key,
                                          std::span<const std::uint8_t> value);

}  // namespace larkspin::plugins::host
