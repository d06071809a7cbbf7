#pragma once
// Sends one library track to a library of the companion server and links the
// two copies: an offer by digest, the server's verdict, the chunks from where
// the server's session stands, the commit and its digest check. Blocking
// (files, network): run on the blocking pool.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote_library/upload/upload_records.hpp"
#include "core/db/pool.hpp"

namespace larkspin::framework {
struct AppHandle;
}
namespace larkspin::remote {
struct RemoteAccess;
}

namespace larkspin::remote_library::upload {

struct TrackUploaded {
    std::string remote_track_id;  // from the commit
    std::string full_hash;        // the local digest
};
struct TrackSkipped {
    UploadSkipReason reason = UploadSkipReason::Failed;
};
struct TrackCancelled {};
using TrackUploadOutcome = std::variant<TrackUploaded, TrackSkipped, TrackCancelled>;

// The session of an "accepted" verdict, or "upload: accepted without a session".
tl::expected<WireSession, AppError> require_session(std::optional<WireSession> session);

// Progress goes out through `app` (when set) after every chunk. Every failure
// ends the track with an error; nothing is retried here: the next offer of the
// same file resumes at the server's chunk.
tl::expected<TrackUploadOutcome, AppError> upload_track(const framework::AppHandle* app,
                                                        const remote::RemoteAccess& access, db::Pool& pool,
                                                        std::int64_t profile_id, std::string_view library_id,
                                                        std::int64_t track_id);

}  // namespace larkspin::remote_library::upload
