#pragma once
// Whole-file reads and owner-only (0600) replacements for the store's files.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include <tl/expected.hpp>

#include "platform/credential_store/credential_error.hpp"

namespace larkspin::credential_store {

// None when the file does not exist.
tl::expected<std::optional<std::vector<std::uint8_t>>, CredentialError> read_whole(const std::filesystem::path& path);

// Writes a new owner-only file beside `target`, flushed, and renames it over the
// target, so a reader sees the old content or the new, never a mix. The folder
// is made when missing.
tl::expected<void, CredentialError> replace_owner_only(const std::filesystem::path& target,
                                                       std::span<const std::uint8_t> bytes);

// Removes the file; a missing file is no error.
tl::expected<void, CredentialError> remove_file(const std::filesystem::path& path);

}  // namespace larkspin::credential_store
