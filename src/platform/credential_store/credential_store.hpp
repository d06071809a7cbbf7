#pragma once
// The program's own per-user credential store: named secrets kept encrypted in
// one file of the data folder, under a key kept in a second file. Both files are
// readable by their owner alone (0600). It stands in for the desktop keyring,
// which a headless session or a test run does not have.
//
// Layout in the folder:
//   "credentials.key"   32 random bytes, created on the first write;
//   "credentials.store" nonce, AES-256-GCM ciphertext of every entry, tag.
// A store file that does not open under the key is reported, never replaced, so
// one damaged file cannot silently cost the user every other secret.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace larkspin::credential_store {

inline constexpr std::string_view kKeyFileName = "credentials.key";
inline constexpr std::string_view kStoreFileName = "credentials.store";

struct CredentialError {
    std::string message;  // "credential store: ..." with the cause; never holds a secret
};

// One store per folder per process; every member is safe to call from any
// thread (one lock serialises them). Blocking file I/O.
class CredentialStore {
public:
    explicit CredentialStore(std::filesystem::path folder) : folder_(std::move(folder)) {}
    CredentialStore(const CredentialStore&) = delete;
    CredentialStore& operator=(const CredentialStore&) = delete;

    // The secret stored under `name`; none when there is no such entry (or no
    // store yet).
    tl::expected<std::optional<std::string>, CredentialError> read(std::string_view name);
    // Stores `secret` under `name`, replacing an earlier one.
    tl::expected<void, CredentialError> write(std::string_view name, std::string_view secret);
    // Removes the entry; removing a missing entry succeeds.
    tl::expected<void, CredentialError> remove(std::string_view name);

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::mutex mutex_;
};

}  // namespace larkspin::credential_store
