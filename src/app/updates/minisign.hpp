#pragma once
// Checking a release file against its minisign signature before anything is
// installed: the key ids must match, the signature must hold over the file
// (prehashed with BLAKE2b-512 for "ED", the raw bytes for the legacy "Ed"), and
// the global signature over the signature and its trusted comment must hold too.
// Ed25519 and BLAKE2b come from OpenSSL. Blocking (reads the file).
#include <filesystem>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace larkspin::updater {

// `public_key_file` and `signature_file` are the two minisign files' texts (the
// key file's comment line is optional). Error: why the file is refused.
tl::expected<void, std::string> verify_minisign(const std::filesystem::path& file, std::string_view signature_file,
                                                std::string_view public_key_file);

// The same with both files as base64 of their text, as the release manifest and
// the compiled-in settings carry them.
tl::expected<void, std::string> verify_minisign_base64(const std::filesystem::path& file,
                                                       std::string_view signature_base64,
                                                       std::string_view public_key_base64);

}  // namespace larkspin::updater
