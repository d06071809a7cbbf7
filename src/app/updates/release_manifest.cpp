/*
 * Reads a release manifest from JSON through the field description below and refuses one whose
 * release address is not https.
 */
#include "app/updates/release_manifest.hpp"

#include "core/wire/codec.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::updater {

constexpr auto describe(wire::Tag<ReleaseManifest>) {
    return wire::record<ReleaseManifest>(
        "ReleaseManifest", wire::field("version", &ReleaseManifest::version),
        wire::field("notes", &ReleaseManifest::notes), wire::field("url", &ReleaseManifest::url),
        wire::field("signature", &ReleaseManifest::signature));
}

// A reader error is passed on with a prefix; the address is tested only after the text has been
// read as a manifest.
tl::expected<ReleaseManifest, std::string> parse_release_manifest(std::string_view text) {
    auto manifest = wire::from_json<ReleaseManifest>(text);
    if (!manifest) return tl::unexpected("invalid release manifest: " + manifest.error());
    // The release file is fetched only over a verified connection, as the manifest was.
    if (!manifest->url.starts_with("https://")) {
        return tl::unexpected(std::string("the release manifest names a release file that is not https"));
    }
    return manifest;
}

}  // namespace larkspin::updater
