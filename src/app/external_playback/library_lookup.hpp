#pragma once
// Whether files handed in from outside are library tracks after all.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace larkspin::db {
class Pool;
}

namespace larkspin::external_playback {

// The ids of the available library tracks of `files`, one per file in order, only
// when every file is one; none as soon as a file has no available track or its
// lookup fails (a failed lookup is not reported). An empty list gives an empty list.
std::optional<std::vector<std::int64_t>> library_track_for_path(db::Pool& pool,
                                                                const std::vector<std::filesystem::path>& files);

}  // namespace larkspin::external_playback
