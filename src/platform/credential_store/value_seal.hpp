#pragma once
// The one seal for secrets that live in database columns: network-source
// passwords, service tokens, plug-in options declared sensitive. A sealed value
// is text (it fits a TEXT or BLOB column and a JSON file), and a copy of the
// database (a backup, an exported profile) does not carry the secret readable.
//
// The key is one entry of the credential store, "value-seal.key". With a Secret
// Service it lives in the user's keyring, apart from the database. Without one it
// lives in the owner-only file of the data folder: then the seal keeps secrets
// out of copies of the database, not from anyone who can read the data folder.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "platform/credential_store/credential_error.hpp"

namespace larkspin::credential_store {

class CredentialStore;

inline constexpr std::string_view kValueSealKeyName = "value-seal.key";
inline constexpr std::string_view kSealedPrefix = "sealed:v1:";

// Shared by every caller; safe from any thread. Blocking on first use (the key
// is read from, or made in, the credential store); the key is then kept in memory.
class ValueSeal {
public:
    explicit ValueSeal(std::shared_ptr<CredentialStore> store) : store_(std::move(store)) {}

    // "sealed:v1:" + base64(nonce | AES-256-GCM ciphertext | tag), under a fresh
    // nonce each time. The key is made on first use, only when the store holds
    // none: a key it cannot read now fails the seal instead of being replaced.
    tl::expected<std::string, CredentialError> seal(std::string_view text);
    // The text of a stored value. Text without the prefix was stored before
    // sealing and comes back as it stands, so older rows stay readable (their next
    // write seals them). A sealed value that does not open (its key gone, the
    // text changed) fails with kind Unopenable; a caller that treats such a value
    // as missing checks that kind. A key that is there but cannot be read now (a
    // locked keyring, one not on the bus) fails with the store's own kind: the
    // value is not missing, and its caller fails too.
    tl::expected<std::string, CredentialError> open(std::string_view stored);

    static bool is_sealed(std::string_view stored) { return stored.starts_with(kSealedPrefix); }

private:
    // The key, made and stored when `make` and none exists yet. Under mutex_.
    tl::expected<std::optional<std::vector<std::uint8_t>>, CredentialError> key(bool make);

    std::shared_ptr<CredentialStore> store_;
    std::mutex mutex_;
    std::optional<std::vector<std::uint8_t>> key_;  // under mutex_
};

}  // namespace larkspin::credential_store
