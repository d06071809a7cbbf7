/*
 * Opens the sealed store file of older versions with the key beside it and decodes its entries,
 * and deletes both files on request. Reading changes nothing on disk, so the caller can move the
 * entries elsewhere before it calls for the removal.
 */
#include "platform/credential_store/legacy_sealed_files.hpp"

#include "platform/credential_store/aes_gcm.hpp"
#include "platform/credential_store/file_io.hpp"

namespace larkspin::credential_store {

namespace {

// What the older versions bound their ciphertext to.
constexpr std::string_view kLegacyAssociatedData = "larkspin credential store v1";

}  // namespace

tl::expected<std::optional<Entries>, CredentialError> read_legacy_entries(const std::filesystem::path& folder) {
    using Kind = CredentialError::Kind;
    auto sealed = read_whole(folder / kLegacyStoreFileName);
    if (!sealed) return tl::unexpected(sealed.error());
    // Checked before the key is read: a key left alone by an interrupted removal counts as no old
    // store, not as an error.
    if (!*sealed) return std::nullopt;
    auto key = read_whole(folder / kLegacyKeyFileName);
    if (!key) return tl::unexpected(key.error());
    if (!*key) return tl::unexpected(store_error("the old store file's key is missing", Kind::Unopenable));
    if ((*key)->size() != kSealKeyBytes)
        return tl::unexpected(store_error("the old store file's key has the wrong size", Kind::Unopenable));
    auto plain = open_sealed(**key, **sealed, kLegacyAssociatedData);
    if (!plain) return tl::unexpected(store_error("the old store file " + plain.error(), Kind::Unopenable));
    auto entries = decode_entries(*plain);
    if (!entries) return tl::unexpected(store_error("the old store file is malformed", Kind::Unopenable));
    return std::move(*entries);
}

tl::expected<void, CredentialError> remove_legacy_files(const std::filesystem::path& folder) {
    // A failure here returns with the key untouched, so the store file can still be opened.
    // Missing files are no error, so an interrupted removal can be repeated.
    if (auto removed = remove_file(folder / kLegacyStoreFileName); !removed) return removed;
    return remove_file(folder / kLegacyKeyFileName);
}

}  // namespace larkspin::credential_store
