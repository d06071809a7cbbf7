#pragma once
// Which local tracks the companion server lacks: every available, unlinked
// track outside network shares, sorted by its digest into linked at once (the
// mirror knows a server track with that digest), unreadable, unsupported, or a
// candidate for upload. Blocking (whole-file digests): run on the blocking pool.
#include <optional>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote_library/upload/upload_records.hpp"
#include "app/remote_library/upload/upload_switches.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::remote_library::upload {

// Holds the sweep switch for its whole run ("an upload sweep is already
// running" while a survey or sweep holds it); stops at the cancel request.
// Progress goes out through `app` (when set) as "remote:upload-survey": every
// 25th track and once at the end.
tl::expected<UploadSurvey, AppError> survey(const framework::AppHandle* app, const AppState& state);

// survey under `run`, the switch taken when it was asked for (none: another
// survey or sweep held it then).
tl::expected<UploadSurvey, AppError> survey(const framework::AppHandle* app, const AppState& state,
                                            std::optional<SweepRun> run);

}  // namespace larkspin::remote_library::upload
