#pragma once
// Replacing a library track's file by another copy while the track keeps its
// row, id, history and playlist places: check again, stage both files, point the
// row at the new path, put the new file in place, let the scan read it, confirm
// that the library took it, drop the old analysis and send the old file to the
// recycle bin. Every step before the confirmation that fails is undone in
// reverse order. Blocking: call on the blocking pool.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/services/replace/replace_plan.hpp"
#include "app/library/services/replace/replace_records.hpp"
#include "app/library/services/replace/stage_files.hpp"
#include "core/base/error.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::audio {
class AudioEngine;
}
namespace larkspin::db {
class Pool;
class SqliteConnection;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::library::replace {

inline constexpr std::chrono::milliseconds kReplaceScanWait{120'000};

// Rescans one library folder (not deep) with the profile's artwork folder.
using RescanFolder = std::function<tl::expected<void, AppError>(
    db::Pool& pool, const std::filesystem::path& artwork_folder, std::int64_t folder_id,
    const framework::AppHandle* app)>;

// The outside steps a replacement takes; the defaults are the real ones, and a
// test swaps one to make that step fail.
struct ReplaceSteps {
    std::chrono::milliseconds scan_wait = kReplaceScanWait;  // longest wait for running scans to end
    StagingOps staging;
    RescanFolder rescan;
};

ReplaceSteps real_replace_steps();

// On `tx`, the write transaction the replacement opened before staging: with
// `adopts`, deletes the other rows that point at the destination (the proposed
// file is theirs), then points the track at it with file_modified 0 so that the
// next scan reads it again. Committing is the caller's.
tl::expected<void, DatabaseError> relink_track(db::SqliteConnection& tx, std::int64_t track_id,
                                               const std::string& destination, bool adopts);

// Points the track at `path` again (file_modified 0), one statement.
tl::expected<void, DatabaseError> point_track_at(db::Pool& pool, const std::string& path, std::int64_t track_id);

// Fails with the active profile's error, "a library scan is running; try again
// when it is done" (after `steps.scan_wait`), the check's errors, or one message
// saying what failed and what was put back. A refusal is an answer. `engine`
// and `app` may be null.
tl::expected<ReplacementOutcome, AppError> replace_track_file(const AppState& state, const audio::AudioEngine* engine,
                                                          const framework::AppHandle* app, std::int64_t track_id,
                                                          const std::string& source_path,
                                                          const ReplaceSteps& steps = real_replace_steps());

}  // namespace larkspin::library::replace
