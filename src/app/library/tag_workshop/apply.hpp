#pragma once
// Writing a batch of tag workshop changes, one file after the other: each file
// is checked against the values the preview showed, journalled with the old
// value of every field it changes, written, mirrored into the library, stamped
// on its track with its new size, time and content hash, and confirmed in the
// journal with that hash. A batch in which nothing was written is removed
// again; albums now tagged with the batch's release have their enrichment
// decisions reopened and may get the release's cover. Blocking for the whole
// batch: run it on the blocking pool.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

struct ApplyRequest {
    std::int64_t profile_id = 0;
    std::vector<TrackWrite> changes;  // in the order to write them
    std::string label;                // stored as given
    std::optional<std::string> release_mbid;
    std::optional<CoverRequest> cover;
};

// The steps of a file whose new tags are written, in the order they are taken.
// Each one's result is in the database (or the file) before the next begins.
enum class ApplyStep {
    Journalled,   // the file's row in the journal, pending
    FileWritten,  // the new tags in the file
    Confirmed,    // the journal row written, with the file's new content hash
    RowsSynced,   // the library's rows of the track in line with the file, and its new stamp
};

// Test seam, empty in the program: called after each step of a written file. An
// exception thrown from it ends the run there, leaving the journal, the file and
// the rows as a process killed at that point leaves them.
using ApplyStepHook = std::function<void(ApplyStep)>;

// Fails, having written nothing, only when another batch is being written or
// undone, when `profile_id` is not the active profile, or when the journal
// batch cannot be created; everything later is reported in the outcome. Runs as
// a "tag_workshop" task that can be cancelled between files. `engine` and `app`
// may be null (no pause, no task, no events, no cover).
tl::expected<WorkshopApplyResult, AppError> apply_batch(const AppState& state, audio::AudioEngine* engine,
                                                 const framework::AppHandle* app, const ApplyRequest& request,
                                                 const ApplyStepHook& after_step = {});

}  // namespace larkspin::tag_workshop
