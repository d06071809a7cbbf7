#pragma once
// Checking a release file against its minisign signature before anything is
// installed: the key ids must match, the signature must hold over the file
// (prehashed with BLAKE2b-512 for "ED", the raw bytes for the legacy "Ed"), and
// the global signature over the signature and its trusted comment must hold too.
// Ed25519 and BLAKE2b come from OpenSSL. Blocking (reads the file).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace larkspin::updater {

// `public_key_file` and `signature_file` are the two minisign files' texts (the
// key file's comment line is optional). Answers the signature's trusted comment,
// which the global signature has then proven. Error: why the file is refused.
tl::expected<std::string, std::string> verify_minisign(const std::filesystem::path& file,
                                                       std::string_view signature_file,
                                                       std::string_view public_key_file);

// The same with both files as base64 of their text, as the release manifest and
// the compiled-in settings carry them.
tl::expected<std::string, std::string> verify_minisign_base64(const std::filesystem::path& file,
                                                              std::string_view signature_base64,
                                                              std::string_view public_key_base64);

// The version a release was signed for: the "version:" field of the trusted
// comment, whose fields ("timestamp:...", "file:...") are separated by tabs or
// blanks. Nothing when the comment names none.
std::optional<std::string> signed_version(std::string_view trusted_comment);

}  // namespace larkspin::updater
