#pragma once
// The release manifest every update endpoint answers: the offered version, its
// notes, the release file's address and the file's minisign signature (base64 of
// the .minisig file's text).
//
//   {"version": "2.5.0", "notes": "...", "url": "https://...", "signature": "..."}
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace larkspin::updater {

struct ReleaseManifest {
    std::string version;
    std::optional<std::string> notes;
    std::string url;
    std::string signature;
};

// Error: the reader's message, or why the manifest cannot be used (a release
// address that is not https).
tl::expected<ReleaseManifest, std::string> parse_release_manifest(std::string_view text);

}  // namespace larkspin::updater
