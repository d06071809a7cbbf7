#pragma once
// The copy of fetched lyrics into sidecar files, when the user chose sidecars as
// the default destination. Runs after a cache store has committed; it never fails
// the store (its failures are logged at debug level). Blocking.
#include <string_view>

#include "core/lyrics/format.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::lyrics::lyrics_cache {

// Only online answers (source api) with text are exported, next to every local
// file of the recording in the active profile's library, one after the other.
void export_sidecar(db::Pool& pool, std::string_view file_hash, std::string_view content, Format format,
                    LyricsSource source);

}  // namespace larkspin::lyrics::lyrics_cache
