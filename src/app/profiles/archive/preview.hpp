#pragma once
// What a profile archive holds, shown before it is imported: the manifest, the
// artwork counts, the main row counts of its database, its integrity and whether
// this build can take its schema. Touches nothing of the program's own data; the
// scratch copy of the database is gone before the answer. Blocking.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::profiles::archive {

// "compatible", "newerArchive", "unsupportedArchive", "newerSchema" (with the
// first version this build lacks), "differentBuild" (with the first version
// applied with other SQL).
struct ArchiveCompatibility {
    std::string kind;
    std::optional<std::int64_t> version;
    bool operator==(const ArchiveCompatibility&) const = default;
};

constexpr auto describe(wire::Tag<ArchiveCompatibility>) {
    return wire::record<ArchiveCompatibility>("ArchiveCompatibility", wire::field("kind", &ArchiveCompatibility::kind),
                                              wire::field("version", &ArchiveCompatibility::version).omitted_if_absent());
}

// Row counts; 0 for a table the database lacks, all 0 when it was not examined.
struct ArchiveContents {
    std::int64_t tracks = 0;
    std::int64_t playlists = 0;
    std::int64_t smart_playlists = 0;
    std::int64_t liked_tracks = 0;
    std::int64_t plays = 0;
    std::int64_t library_folders = 0;
    std::int64_t settings = 0;
    bool operator==(const ArchiveContents&) const = default;
};

constexpr auto describe(wire::Tag<ArchiveContents>) {
    return wire::record<ArchiveContents>(
        "ArchiveContents", wire::field("tracks", &ArchiveContents::tracks),
        wire::field("playlists", &ArchiveContents::playlists),
        wire::field("smartPlaylists", &ArchiveContents::smart_playlists),
        wire::field("likedTracks", &ArchiveContents::liked_tracks), wire::field("plays", &ArchiveContents::plays),
        wire::field("libraryFolders", &ArchiveContents::library_folders),
        wire::field("settings", &ArchiveContents::settings));
}

struct ArchivePreview {
    std::string profile_name;
    std::string app_version;
    std::string exported_at;
    std::uint32_t archive_version = 0;
    std::optional<std::int64_t> schema_version;
    std::int64_t local_schema_version = 0;
    ArchiveCompatibility compatibility;
    ArchiveContents contents;
    std::optional<std::uint64_t> artwork_files;
    std::optional<std::uint64_t> metadata_artwork_files;
    std::uint64_t size_bytes = 0;
};

constexpr auto describe(wire::Tag<ArchivePreview>) {
    return wire::record<ArchivePreview>(
        "ArchivePreview", wire::field("profileName", &ArchivePreview::profile_name),
        wire::field("appVersion", &ArchivePreview::app_version),
        wire::field("exportedAt", &ArchivePreview::exported_at),
        wire::field("archiveVersion", &ArchivePreview::archive_version),
        wire::field("schemaVersion", &ArchivePreview::schema_version),
        wire::field("localSchemaVersion", &ArchivePreview::local_schema_version),
        wire::field("compatibility", &ArchivePreview::compatibility),
        wire::field("contents", &ArchivePreview::contents),
        wire::field("artworkFiles", &ArchivePreview::artwork_files),
        wire::field("metadataArtworkFiles", &ArchivePreview::metadata_artwork_files),
        wire::field("sizeBytes", &ArchivePreview::size_bytes));
}

// The preview of the archive at `source`. Failures are logged ("profile archive
// preview failed") before they are returned; most read "archive: unreadable: ...".
tl::expected<ArchivePreview, AppError> preview_profile_archive(const std::filesystem::path& source);

}  // namespace larkspin::profiles::archive
