#pragma once
// The server write queue: every change of a server-held episode's bookmark runs
// here, one at a time and in hand-over order, so the server receives the changes
// in the order they were made. Handing over never waits; the submitter gets a
// future it may wait on as long as it likes.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote/podcast_requests.hpp"
#include "app/remote/remote_client.hpp"

namespace larkspin::podcast::server {

inline constexpr std::string_view kWriteQueueThreadName = "ls-podcast-bookmarks";

struct PositionWrite {
    remote::RemoteAccess access;
    remote::podcasts::ServerScope scope;
    std::string episode_id;
    std::uint64_t position_ms = 0;
    std::uint64_t duration_ms = 0;  // 0: unknown
    bool ended = false;
};

struct PositionClear {
    remote::RemoteAccess access;
    remote::podcasts::ServerScope scope;
    std::string episode_id;
};

// Whether a saved position counts as finished: the podcast player's one rule.
using FinishedRule = bool (*)(std::uint64_t position_ms, std::uint64_t duration_ms, bool ended) noexcept;

// The body of a write job: the bookmark written, or deleted once the episode
// counts as finished; every failure is only logged (debug). Blocking.
void push_position(const PositionWrite& job, FinishedRule finished);
// The body of a clear job: nothing, or "podcast: <code>". Blocking.
tl::expected<void, AppError> clear_position(const PositionClear& job);

// Owned by start-up's managed state (one per process); its worker thread runs
// the jobs. Jobs still waiting when it ends are dropped: their futures report a
// broken promise, and the bookmarks keep their last written values.
class ServerWriteQueue {
public:
    explicit ServerWriteQueue(FinishedRule finished);
    ~ServerWriteQueue();
    ServerWriteQueue(const ServerWriteQueue&) = delete;
    ServerWriteQueue& operator=(const ServerWriteQueue&) = delete;

    // Ready once the job has run. Any thread; never waits.
    std::future<void> enqueue_position_write(PositionWrite job);
    std::future<tl::expected<void, AppError>> enqueue_position_clear(PositionClear job);

private:
    void hand_over(std::function<void()> job);
    void run(const std::stop_token& stop);

    FinishedRule finished_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<std::function<void()>> jobs_;  // under mutex_
    std::jthread worker_;
};

}  // namespace larkspin::podcast::server
