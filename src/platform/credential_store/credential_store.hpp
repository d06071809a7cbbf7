#pragma once
// The per-user credential store: named secrets (the MPD password, the value
// seal's key) kept where the session offers the best place for them.
//
// - With a desktop Secret Service on the session bus (GNOME Keyring, KeePassXC,
//   KWallet's bridge), the secrets live there: encrypted under the user's login
//   and handed out only while the keyring is unlocked (see secret_service.hpp).
// - Without one (a headless session, a test run), they live in
//   "credentials.plain" in the data folder, readable and writable by its owner
//   alone (0600) and NOT encrypted: anyone who can read the user's files reads
//   them (see owner_only_file.hpp).
//
// Entries move once to where the store keeps them, on first open: those of the
// sealed files of older versions ("credentials.store" with "credentials.key"),
// and those of the owner-only file once a Secret Service is there. The old files
// are removed after the move. Once secrets went to the Secret Service, the file
// "credentials.in-secret-service" says so: a later session without one then
// reports the secrets as kept elsewhere instead of reading none (an MPD server
// must not come up without the password it had).
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "platform/credential_store/credential_error.hpp"

namespace larkspin::credential_store {

inline constexpr std::string_view kSecretServiceMarkerFileName = "credentials.in-secret-service";

enum class Keeper { SecretService, OwnerOnlyFile };

class SecretServiceKeeper;
class OwnerOnlyFile;

// One store per data folder per process; every member is safe to call from any
// thread (one lock serialises them). Blocking: file I/O, or D-Bus calls that may
// wait for the desktop's unlock prompt.
class CredentialStore {
public:
    // The store of the data folder `folder`, in the Secret Service when the
    // session bus offers one, else in the owner-only file. Moves older entries
    // over (above); a move that fails is reported by each call until it succeeds.
    static std::unique_ptr<CredentialStore> open(std::filesystem::path folder);
    // The owner-only file whatever the session offers, for runs that must not
    // touch the desktop's keyring.
    static std::unique_ptr<CredentialStore> open_owner_only(std::filesystem::path folder);
    ~CredentialStore();
    CredentialStore(const CredentialStore&) = delete;
    CredentialStore& operator=(const CredentialStore&) = delete;

    Keeper keeper() const;
    const std::filesystem::path& folder() const { return folder_; }

    // The secret stored under `name`; none when there is no such entry.
    tl::expected<std::optional<std::string>, CredentialError> read(std::string_view name);
    // Stores `secret` under `name`, replacing an earlier one.
    tl::expected<void, CredentialError> write(std::string_view name, std::string_view secret);
    // Removes the entry; removing a missing entry succeeds.
    tl::expected<void, CredentialError> remove(std::string_view name);

private:
    CredentialStore(std::filesystem::path folder, std::unique_ptr<SecretServiceKeeper> secret_service);
    // Finishes the one-time move; every call runs it first. Under mutex_.
    tl::expected<void, CredentialError> settle();
    // The first settle, whose failure is logged (each call reports it again).
    void settle_at_open();
    tl::expected<void, CredentialError> mark_secret_service();

    std::filesystem::path folder_;
    std::unique_ptr<SecretServiceKeeper> secret_service_;  // null: the owner-only file keeps the secrets
    std::unique_ptr<OwnerOnlyFile> file_;                  // the keeper, or the source of a move
    std::mutex mutex_;
    bool settled_ = false;  // under mutex_
};

}  // namespace larkspin::credential_store
