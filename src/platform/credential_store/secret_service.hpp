#pragma once
// The keeper on the desktop's Secret Service (org.freedesktop.secrets on the
// session bus: GNOME Keyring, KeePassXC, KWallet's bridge), through libsecret.
// Items go to the default collection under the schema "app.larkspin.Credential",
// with the data folder and the entry's name as attributes, so two data folders
// never share a secret. The keyring encrypts them under the user's login and
// hands them out only while unlocked; a locked collection is unlocked through the
// desktop's own prompt.
//
// An item of a locked collection is never taken for a missing one: reading or
// removing it fails with kind Locked when the unlock was refused.
//
// Calls block on D-Bus (GDBus's default time-out of 25 s, longer while a prompt
// waits for the user). GLib and libsecret headers stay in the .cpp.
#include <filesystem>
#include <memory>

#include "platform/credential_store/secret_keeper.hpp"

namespace larkspin::credential_store {

// The Secret Service's name on the session bus.
inline constexpr const char* kSecretServiceBusName = "org.freedesktop.secrets";

// True when the session bus is there (DBUS_SESSION_BUS_ADDRESS, else
// $XDG_RUNTIME_DIR/bus; no bus is ever launched for the question) and a Secret
// Service owns, or can be started for, org.freedesktop.secrets.
bool secret_service_offered();

class SecretServiceKeeper final : public SecretKeeper {
public:
    // Connects to the Secret Service; fails when it does not answer.
    static tl::expected<std::unique_ptr<SecretServiceKeeper>, CredentialError> open(
        const std::filesystem::path& folder);
    ~SecretServiceKeeper() override;

    tl::expected<std::optional<std::string>, CredentialError> read(std::string_view name) override;
    tl::expected<void, CredentialError> write(std::string_view name, std::string_view secret) override;
    tl::expected<void, CredentialError> remove(std::string_view name) override;

    // Whether any item of this data folder is stored (locked ones count too).
    tl::expected<bool, CredentialError> holds_any();

private:
    struct Impl;
    explicit SecretServiceKeeper(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace larkspin::credential_store
