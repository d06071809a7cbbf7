#pragma once
// The cover step after a MusicBrainz release was applied to an album that still
// has no cover: the release's front image from the Cover Art Archive, else its
// release group's, stored in the profile's artwork folder under its content hash
// and linked to the album. Called by the accept command, the tag workshop and the
// background pass; it announces nothing (its callers do). Blocking.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/enrichment/engine_context.hpp"
#include "core/metadata/cover_art_archive.hpp"

namespace larkspin::enrichment::engine {

struct WrittenCover {
    std::string hash;  // BLAKE3, 64 lower-case hex digits
    std::filesystem::path path;
};

// Writes the image as "<hash>.<format>" into `folder` (made when missing),
// atomically; an existing file of the same size is kept.
tl::expected<WrittenCover, AppError> write_cover_file(const std::filesystem::path& folder, std::string_view bytes,
                                                      std::string_view format);

// Nothing in offline mode. With `has_front_cover` the release's front image is
// asked for, else (or when it has none in a kept format) the release group's;
// when no image comes and the claim was made, the decision stops claiming one.
// A download failure ends the step with its "cover art archive: " text. True
// when an image was linked to the album (it still had no cover).
tl::expected<bool, AppError> fill_album_cover(const EngineContext& context,
                                              const metadata::coverartarchive::CoverArtArchiveClient& client,
                                              std::int64_t album_id, std::string_view release_mbid,
                                              const std::optional<std::string>& release_group_mbid,
                                              bool has_front_cover, const std::filesystem::path& artwork_folder);

}  // namespace larkspin::enrichment::engine
