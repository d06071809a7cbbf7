#pragma once
// The live sync socket: while the active profile is signed in to our own
// companion server, one WebSocket stays open to it; each burst of change notices
// on it is answered by one sync pass, and "remote:synced" announces a pass that
// changed the mirror. The socket carries no data of its own.
//
// One supervisor, `run`, is a task on the shared runtime that opens one
// connection after another with a back-off between them. It holds no thread
// while it waits: its waits are timers on the program's clock, and its database
// reads, name lookups and sync passes go to the blocking pool one at a time, the
// task awaiting each.
#include <chrono>
#include <cstdint>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::remote::socket {

inline constexpr std::chrono::milliseconds kFirstBackoff{5'000};
inline constexpr std::chrono::milliseconds kBackoffLimit{300'000};
inline constexpr std::chrono::milliseconds kIdleLimit{120'000};
inline constexpr std::chrono::milliseconds kNoticeQuiet{250};
inline constexpr std::chrono::milliseconds kNoticeLongestDelay{2'000};

// How a connection run ended: with a notice (true), without one (false), or failed.
using RunResult = tl::expected<bool, AppError>;

// The wait before the next run: back to the first back-off after a notice,
// doubled (at most to the limit) after a failure, unchanged otherwise.
std::chrono::milliseconds next_backoff(std::chrono::milliseconds current, const RunResult& result) noexcept;

// One sync pass for `profile_id` if it is still the active profile (false
// otherwise), emitting "remote:synced" with the cursor when the pass applied
// changes or took a snapshot. Blocking.
tl::expected<bool, AppError> sync_for_profile(const framework::AppHandle& app, std::int64_t profile_id);

// Starts the supervisor on `app`'s runtime (nothing without one); its first
// connection is tried at once. It never ends on its own: the runtime's shutdown
// at exit drops it with its open connection (no close frame is sent), and a sync
// pass under way finishes on the blocking pool, its answer dropped. Never blocks.
void run(const framework::AppHandle& app);

}  // namespace larkspin::remote::socket
