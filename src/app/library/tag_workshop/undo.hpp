#pragma once
// Undoing a journalled tag workshop batch file by file: a file is restored only
// when it is exactly as the batch left it (its content hash), then marked undone
// and its track's rows brought back in line with it; the batch counts as undone
// once no file of it is left written or pending. Blocking for the whole batch:
// run it on the blocking pool.
#include <cstdint>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/tag_workshop/write_records.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::audio {
class AudioEngine;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::tag_workshop {

// Fails, having restored nothing, only when another batch is being written or
// undone, when `profile_id` is not the active profile, or when the journal
// cannot be read; everything later is reported in the outcome. Runs as a
// "tag_workshop" task that can be cancelled between files. `engine` and `app`
// may be null (no pause, no task, no events).
tl::expected<WorkshopUndoResult, AppError> undo_batch(const AppState& state, audio::AudioEngine* engine,
                                               const framework::AppHandle* app, std::int64_t profile_id,
                                               std::int64_t batch_id);

}  // namespace larkspin::tag_workshop
