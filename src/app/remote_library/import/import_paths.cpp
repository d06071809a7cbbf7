/*
 * Builds a partial file's path from two hashes, so no character of the server's id reaches the
 * file name.
 */
#include "app/remote_library/import/import_paths.hpp"

#include <chrono>
#include <string>

#include <fmt/format.h>

#include "app/drop_import/safe_copy.hpp"
#include "core/hash/blake3.hpp"

namespace larkspin::remote_library::import {

std::filesystem::path partial_path(const std::filesystem::path& folder, std::string_view track_id) {
    // The time is hashed as decimal nanoseconds; two attempts at one track get different names
    // because their clock readings differ.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto stamp = std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    const std::string nonce = blake3::hex(blake3::hash(stamp)).substr(0, 16);
    return folder / fmt::format("{}.{}{}", blake3::hex(blake3::hash(track_id)), nonce, drop_import::kPartSuffix);
}

}  // namespace larkspin::remote_library::import
