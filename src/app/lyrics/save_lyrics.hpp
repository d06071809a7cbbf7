#pragma once
// Saving the lyrics a user typed, pasted or edited for one library track: into
// the file's tags, a sidecar file or only the lyrics cache; always recorded in
// the cache as manual lyrics. Blocking: file writes, hashing and statements.
#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/tracks/file_hash_refresh.hpp"
#include "app/lyrics/lyrics_result.hpp"
#include "core/lyrics/lyrics_inputs.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::audio {
class AudioEngine;
}
namespace larkspin::db {
class Pool;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::lyrics {

inline constexpr const char* kLyricsUpdatedEvent = "lyrics:updated";

}  // namespace larkspin::lyrics

namespace larkspin::lyrics::save {

// What a tag save answers when the rewritten file cannot be read back for its new
// fingerprint, its size cannot be read, or the reading throws.
inline constexpr library::update::RehashTexts kRehashTexts{"read for hash: ", "io error: ", "rehash panicked: "};

// The lyrics a tag save wrote into the file, as the cache keeps them.
struct SavedLyrics {
    std::string_view content;
    Format format = Format::Plain;
};

// After a tag write, on `tx` (the write lock taken before the write): the file
// read again whole for its BLAKE3 fingerprint and its size, stored on the track
// with the old fingerprint's cache row dropped and `lyrics` cached as manual
// under the new fingerprint, in that one transaction: a process ended at any
// point leaves the old fingerprint (which the next scan reads again) or all of
// it. Answers the new fingerprint. Fails with kRehashTexts' words and nothing
// stored.
tl::expected<std::string, AppError> rehash_file(db::Pool& pool, db::Transaction tx, const std::string& path,
                                                std::int64_t track_id, const std::string& old_hash,
                                                const SavedLyrics& lyrics);

// The content without trailing line feeds, carriage returns and spaces; the
// format as detected for LRC kinds, as sent for plain and TTML. Files on network
// shares are never written. A tag write pauses the track when it is loaded,
// takes the write lock before it touches the file, and commits the new
// fingerprint with the lyrics' cache row (rehash_file). "lyrics:updated" with the track id follows a successful save.
// `engine` and `app` may be null.
tl::expected<LyricsResult, AppError> save_lyrics(db::Pool& pool, audio::AudioEngine* engine,
                                                 const framework::AppHandle* app, std::int64_t track_id,
                                                 const SaveLyricsPayload& payload);

}  // namespace larkspin::lyrics::save
