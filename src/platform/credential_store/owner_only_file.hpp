#pragma once
// The keeper used when the session offers no Secret Service: every entry in one
// file of the data folder, "credentials.plain", readable and writable by its
// owner alone (0600). Its content is NOT encrypted: whoever can read the user's
// files (the user's own programs, root, a copy of the home folder) reads the
// secrets. A key stored beside the file would protect nothing more.
#include <filesystem>

#include "platform/credential_store/entry_list.hpp"

#include "platform/credential_store/secret_keeper.hpp"

namespace larkspin::credential_store {

inline constexpr std::string_view kPlainFileName = "credentials.plain";

class OwnerOnlyFile final : public SecretKeeper {
public:
    explicit OwnerOnlyFile(std::filesystem::path folder) : path_(std::move(folder) / kPlainFileName) {}

    tl::expected<std::optional<std::string>, CredentialError> read(std::string_view name) override;
    tl::expected<void, CredentialError> write(std::string_view name, std::string_view secret) override;
    tl::expected<void, CredentialError> remove(std::string_view name) override;

    // Every entry, to move them to the Secret Service.
    tl::expected<Entries, CredentialError> read_all();
    // Removes the file itself, after its entries went elsewhere.
    tl::expected<void, CredentialError> discard();

private:
    tl::expected<void, CredentialError> save(const Entries& entries);

    std::filesystem::path path_;
};

}  // namespace larkspin::credential_store
