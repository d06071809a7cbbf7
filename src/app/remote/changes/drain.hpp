#pragma once
// The push pass: replays the active profile's queued changes to the companion
// server, oldest first, at most 100 a pass, one request at a time, and settles
// each by the server's answer. Passes run one at a time in the whole process
// behind `drain_lock`; none is ever skipped.
#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::framework {
struct AppHandle;
}
namespace larkspin::runtime {
class AsyncMutex;
}

namespace larkspin::remote {
struct RemoteAccess;
}

namespace larkspin::remote::drain {

// Changes sent by one pass at most.
inline constexpr std::int64_t kBatchLimit = 100;

// The one process-wide lock of push passes.
runtime::AsyncMutex& drain_lock();

// One pass; blocks on the server and the database. Answers of the server are
// recorded on the rows and never fail the pass: only a missing profile, loading
// the client and the database do.
tl::expected<void, AppError> push_pending(const RemoteAccess& access);

// One pass in the background after a local change; returns at once and only
// logs a failure.
void spawn_drain(const framework::AppHandle& app);

// The body of that background pass: a pass on the application's state whose
// failure is only logged at debug level. Runs in the turn of drain_lock that
// spawn_drain queues it for.
void drain_task(const RemoteAccess& access);

}  // namespace larkspin::remote::drain
