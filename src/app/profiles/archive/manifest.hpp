#pragma once
// The manifest of a profile archive (entry "manifest.json"): what the archive
// holds and who wrote it. Written indented by two spaces, keys in the order
// below, no newline at the end.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/wire/describe.hpp"

namespace larkspin::profiles::archive {

// The entries of an archive, as its writer names them and its readers match them.
inline constexpr std::string_view kManifestEntry = "manifest.json";
inline constexpr std::string_view kDatabaseEntry = "data.db";
inline constexpr std::string_view kAvatarEntry = "avatar.png";
inline constexpr std::string_view kArtworkPrefix = "artwork/";
inline constexpr std::string_view kMetadataArtworkPrefix = "metadata_artwork/";

// The only format version written and the only one read in full.
inline constexpr std::uint32_t kArchiveVersion = 1;

struct ArchiveManifest {
    std::uint32_t archive_version = kArchiveVersion;
    std::string app_version;
    std::string profile_name;
    std::int64_t source_profile_id = 0;
    std::string exported_at;  // RFC 3339 in UTC, "+00:00"

    bool operator==(const ArchiveManifest&) const = default;
};

constexpr auto describe(wire::Tag<ArchiveManifest>) {
    return wire::record<ArchiveManifest>("ArchiveManifest",
                                         wire::field("archive_version", &ArchiveManifest::archive_version),
                                         wire::field("app_version", &ArchiveManifest::app_version),
                                         wire::field("profile_name", &ArchiveManifest::profile_name),
                                         wire::field("source_profile_id", &ArchiveManifest::source_profile_id),
                                         wire::field("exported_at", &ArchiveManifest::exported_at));
}

// This build's version text ("2.4.0"), which every archive it writes names.
std::string_view app_version_text();

// A version 1 manifest of this build for the profile, stamped `now_ms`.
ArchiveManifest manifest_for(std::string profile_name, std::int64_t profile_id, std::int64_t now_ms);

// The entry's text: the manifest pretty-printed.
std::string manifest_text(const ArchiveManifest& manifest);

}  // namespace larkspin::profiles::archive
