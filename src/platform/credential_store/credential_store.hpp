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
//
// The store follows the keyring while it lives: when a Secret Service appears on
// the session bus after the store opened (a keyring daemon that starts after the
// program, at a login that races it), the secrets go there from then on, and the
// owner-only file moves in; when a locked collection unlocks, a move that waited
// for it is done. Whoever waited on the keyring asks to hear of it
// (on_keyring_change) and tries again.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "platform/credential_store/credential_error.hpp"

namespace larkspin::credential_store {

inline constexpr std::string_view kSecretServiceMarkerFileName = "credentials.in-secret-service";

enum class Keeper { SecretService, OwnerOnlyFile };

class SecretServiceKeeper;
class OwnerOnlyFile;
class KeyringWatch;
enum class KeyringChange;

// One store per data folder per process; every member is safe to call from any
// thread (one lock serialises them). Blocking: file I/O, or D-Bus calls that may
// wait for the desktop's unlock prompt.
class CredentialStore {
public:
    // The store of the data folder `folder`, in the Secret Service when the
    // session bus offers one, else in the owner-only file. Moves older entries
    // over (above); a move that fails is reported by each call until it succeeds.
    // With a session bus, the store follows the keyring (above) on a thread of
    // its own, joined by the destructor.
    static std::unique_ptr<CredentialStore> open(std::filesystem::path folder);
    // The owner-only file whatever the session offers, for runs that must not
    // touch the desktop's keyring.
    static std::unique_ptr<CredentialStore> open_owner_only(std::filesystem::path folder);
    ~CredentialStore();
    CredentialStore(const CredentialStore&) = delete;
    CredentialStore& operator=(const CredentialStore&) = delete;

    Keeper keeper() const;
    const std::filesystem::path& folder() const { return folder_; }

    // The secret stored under `name`; none only when there is no such entry. An
    // entry that is there but cannot be read now is an error, never none: kind
    // Locked in a locked keyring, Elsewhere while the Secret Service that keeps
    // the secrets is not on the bus, Failed when it does not answer.
    tl::expected<std::optional<std::string>, CredentialError> read(std::string_view name);
    // Stores `secret` under `name`, replacing an earlier one.
    tl::expected<void, CredentialError> write(std::string_view name, std::string_view secret);
    // Removes the entry; removing a missing entry succeeds, one in a locked
    // keyring fails (kind Locked).
    tl::expected<void, CredentialError> remove(std::string_view name);

    // Calls `listener` each time the keyring may give what it could not before
    // (a Secret Service appeared, a collection unlocked), once the store has
    // taken the change in. It runs on the store's watch thread and may read the
    // store; it must not hold up that thread for long, nor outlive what it uses
    // (it stays for the store's life), nor keep the store alive (a shared
    // pointer to it or to a seal over it): the store would then end on the very
    // thread its destructor joins.
    void on_keyring_change(std::function<void()> listener);

private:
    explicit CredentialStore(std::filesystem::path folder);
    // Takes a change of the keyring in (a new Secret Service is opened; the move
    // runs again), then tells the listeners. On the watch thread.
    void follow_keyring(KeyringChange change);
    // Finishes the one-time move; every call runs it first. Under mutex_.
    tl::expected<void, CredentialError> settle();
    // The first settle, whose failure is logged (each call reports it again).
    void settle_at_open();
    tl::expected<void, CredentialError> mark_secret_service();

    std::filesystem::path folder_;
    std::unique_ptr<SecretServiceKeeper> secret_service_;  // under mutex_; null: the owner-only file keeps the secrets
    std::unique_ptr<OwnerOnlyFile> file_;                  // the keeper, or the source of a move
    mutable std::mutex mutex_;
    bool settled_ = false;  // under mutex_
    std::mutex listeners_mutex_;
    std::vector<std::function<void()>> listeners_;  // under listeners_mutex_
    std::unique_ptr<KeyringWatch> watch_;           // last: its thread is joined before the rest goes
};

}  // namespace larkspin::credential_store
