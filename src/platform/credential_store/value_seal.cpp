/*
 * Seals text with AES-GCM under one key and opens it again; the credential store holds that key as
 * base64. Sealing and opening both take the mutex and then ask key(), which goes to the store
 * until it has a key and answers from memory after that. Only sealing lets key() make a key, so
 * opening a value never writes to the store.
 */
#include "platform/credential_store/value_seal.hpp"

#include "core/text/base64.hpp"
#include "platform/credential_store/aes_gcm.hpp"
#include "platform/credential_store/credential_store.hpp"

namespace larkspin::credential_store {

namespace {

// Binds a sealed value to this use: nothing sealed elsewhere opens as a value.
constexpr std::string_view kValueAssociatedData = "larkspin value seal v1";

std::span<const std::uint8_t> text_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

tl::expected<std::optional<std::vector<std::uint8_t>>, CredentialError> ValueSeal::key(bool make) {
    if (key_) return key_;
    auto stored = store_->read(kValueSealKeyName);
    if (!stored) return tl::unexpected(stored.error());
    // An entry that is present but does not decode to kSealKeyBytes bytes is an error and is left
    // in place; a new key written over it could not open values sealed before.
    if (*stored) {
        auto decoded = text::base64_decode(**stored);
        if (!decoded || decoded->size() != kSealKeyBytes)
            return tl::unexpected(store_error("the value seal's key is malformed", CredentialError::Kind::Unopenable));
        return key_ = std::move(*decoded);
    }
    // Neither a missing key nor a failed read is remembered, so the next call asks the store
    // again.
    if (!make) return std::nullopt;
    auto fresh = random_bytes(kSealKeyBytes);
    if (!fresh) return tl::unexpected(store_error(fresh.error()));
    // The key is stored before it is kept in key_: if the write fails, nothing gets sealed under a
    // key that would be gone when the process ends.
    if (auto written = store_->write(kValueSealKeyName, text::base64_encode(*fresh)); !written)
        return tl::unexpected(written.error());
    return key_ = std::move(*fresh);
}

tl::expected<std::string, CredentialError> ValueSeal::seal(std::string_view text) {
    std::lock_guard lock(mutex_);
    auto current = key(true);
    if (!current) return tl::unexpected(current.error());
    // key(true) ends in an error or a key, never in an empty optional, so the second dereference
    // needs no check.
    auto sealed = credential_store::seal(**current, text_bytes(text), kValueAssociatedData);
    if (!sealed) return tl::unexpected(store_error("value seal: " + sealed.error()));
    return std::string(kSealedPrefix) + text::base64_encode(*sealed);
}

tl::expected<std::string, CredentialError> ValueSeal::open(std::string_view stored) {
    using Kind = CredentialError::Kind;
    // Unsealed text returns before the lock, so it needs neither the key nor a working store.
    if (!is_sealed(stored)) return std::string(stored);
    std::lock_guard lock(mutex_);
    auto current = key(false);
    if (!current) return tl::unexpected(current.error());
    if (!*current) return tl::unexpected(store_error("the value seal's key is missing", Kind::Unopenable));
    const auto sealed = text::base64_decode(stored.substr(kSealedPrefix.size()));
    if (!sealed) return tl::unexpected(store_error("a sealed value is malformed", Kind::Unopenable));
    auto plain = open_sealed(**current, *sealed, kValueAssociatedData);
    if (!plain) return tl::unexpected(store_error("a sealed value " + plain.error(), Kind::Unopenable));
    return std::string(plain->begin(), plain->end());
}

}  // namespace larkspin::credential_store
