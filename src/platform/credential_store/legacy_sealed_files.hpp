#pragma once
// The store files of older versions: "credentials.store" (the entry list sealed
// with AES-256-GCM) under the key in "credentials.key" beside it. They are read
// once, to move their entries to the store's keeper, and then removed.
#include <filesystem>
#include <optional>
#include <string_view>

#include <tl/expected.hpp>

#include "platform/credential_store/credential_error.hpp"
#include "platform/credential_store/entry_list.hpp"

namespace larkspin::credential_store {

inline constexpr std::string_view kLegacyKeyFileName = "credentials.key";
inline constexpr std::string_view kLegacyStoreFileName = "credentials.store";

// The entries of the older store in `folder`; none when it has no store file. A
// store file that does not open (damaged, or its key gone) is an error of kind
// Unopenable and stays where it is: one damaged file must not silently cost the
// user their secrets.
tl::expected<std::optional<Entries>, CredentialError> read_legacy_entries(const std::filesystem::path& folder);

// Removes both files, the store before its key (an interruption leaves at most a
// key with nothing to open).
tl::expected<void, CredentialError> remove_legacy_files(const std::filesystem::path& folder);

}  // namespace larkspin::credential_store
