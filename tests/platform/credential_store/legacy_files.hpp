/*
 * Puts an old-style store into a folder: a fresh random key in one file and the encoded entries
 * sealed under it in another, so that tests can check how a newer store takes them in.
 */
#pragma once
// Writes the sealed store files that older versions kept in the data folder.
#include <filesystem>
#include <fstream>

#include "platform/credential_store/aes_gcm.hpp"
#include "platform/credential_store/entry_list.hpp"
#include "platform/credential_store/legacy_sealed_files.hpp"

namespace larkspin::test {

inline void write_legacy_store(const std::filesystem::path& folder, const credential_store::Entries& entries) {
    using namespace credential_store;
    std::filesystem::create_directories(folder);
    // Each call makes a new key and rewrites both files, so key and sealed entries match even when
    // the folder already held a pair.
    const auto key = random_bytes(kSealKeyBytes).value();
    const auto sealed = seal(key, encode_entries(entries), "larkspin credential store v1").value();
    std::ofstream(folder / kLegacyKeyFileName, std::ios::binary)
        .write(reinterpret_cast<const char*>(key.data()), static_cast<std::streamsize>(key.size()));
    std::ofstream(folder / kLegacyStoreFileName, std::ios::binary)
        .write(reinterpret_cast<const char*>(sealed.data()), static_cast<std::streamsize>(sealed.size()));
}

}  // namespace larkspin::test
