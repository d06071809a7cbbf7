/*
 * Keeps the entries as one encoded list that is loaded whole for each read and replaced whole for
 * each change. Nothing is cached between calls, and no lock spans the load and the save, so two
 * overlapping changes could lose one of them; callers must take turns.
 */
#include "platform/credential_store/owner_only_file.hpp"

#include "platform/credential_store/file_io.hpp"

namespace larkspin::credential_store {

tl::expected<Entries, CredentialError> OwnerOnlyFile::read_all() {
    auto bytes = read_whole(path_);
    if (!bytes) return tl::unexpected(bytes.error());
    // A missing file is an empty list, so the first write creates it.
    if (!*bytes) return Entries{};
    auto entries = decode_entries(**bytes);
    if (!entries) return tl::unexpected(store_error(path_.string() + " is malformed"));
    return std::move(*entries);
}

tl::expected<std::optional<std::string>, CredentialError> OwnerOnlyFile::read(std::string_view name) {
    auto entries = read_all();
    if (!entries) return tl::unexpected(entries.error());
    const auto found = entries->find(name);
    if (found == entries->end()) return std::nullopt;
    return found->second;
}

tl::expected<void, CredentialError> OwnerOnlyFile::write(std::string_view name, std::string_view secret) {
    auto entries = read_all();
    // A file that cannot be read or decoded stops the change here, so it is never overwritten by a
    // list holding just the new entry.
    if (!entries) return tl::unexpected(entries.error());
    entries->insert_or_assign(std::string(name), std::string(secret));
    return save(*entries);
}

tl::expected<void, CredentialError> OwnerOnlyFile::remove(std::string_view name) {
    auto entries = read_all();
    if (!entries) return tl::unexpected(entries.error());
    const auto found = entries->find(name);
    // Nothing to remove, so the file is neither rewritten nor created.
    if (found == entries->end()) return {};
    entries->erase(found);
    return save(*entries);
}

tl::expected<void, CredentialError> OwnerOnlyFile::discard() { return remove_file(path_); }

tl::expected<void, CredentialError> OwnerOnlyFile::save(const Entries& entries) {
    return replace_owner_only(path_, encode_entries(entries));
}

}  // namespace larkspin::credential_store
