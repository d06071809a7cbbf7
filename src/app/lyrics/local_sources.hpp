#pragma once
// The lyrics a user already has: tag lyrics, a sidecar file, a long description
// field; and the cache read that fills a recorded miss from a sidecar file that
// appeared later. No network. Blocking (file and database work): callers are
// blocking-pool tasks.
#include <cstdint>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/lyrics/lyrics_result.hpp"
#include "app/lyrics/track_context.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::lyrics::sidecar {
class FolderListings;
}

namespace larkspin::lyrics::lyrics_local {

enum class LocalOrigin : std::uint8_t { Tags, Sidecar, Description };

struct LocalText {
    std::string text;
    LyricsSource source = LyricsSource::Embedded;  // embedded (tags, description) or lrc_file
    LocalOrigin origin = LocalOrigin::Tags;
};

// Tag lyrics, then the sidecar file, then the description field: the first text
// found, stored nowhere. A reader that fails counts as nothing found. A walk
// over many tracks lends `folders`, through which their folders are listed.
std::optional<LocalText> read_local_lyrics(const std::string& file_path,
                                           sidecar::FolderListings* folders = nullptr);

// The same, with the text found stored in the cache and answered. Errors are
// the cache's.
tl::expected<std::optional<LyricsResult>, AppError> find_local_lyrics(db::Pool& pool,
                                                                      const LyricsTrackContext& context);

// The sidecar text of a local file; none for network files. Never fails.
std::optional<std::string> find_sidecar_lyrics(const std::string& file_path,
                                               sidecar::FolderListings* folders = nullptr);

// The cached answer of a track (none without a row); a recorded miss is filled
// from a sidecar file when one exists now.
tl::expected<std::optional<LyricsResult>, AppError> cached_or_sidecar(db::Pool& pool, std::int64_t track_id);

}  // namespace larkspin::lyrics::lyrics_local
