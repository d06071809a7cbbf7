#pragma once
// A pass that a profile open starts in the background (the pinyin backfill, the
// MP4 bit-depth mend). Nobody waits for it to finish, but it never outlives its
// owner: dropping the handle asks it to stop at its next look at the stop token
// and joins it, so a profile closing or the process exiting never leaves it
// writing to a database or using state that is being torn down.
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

namespace larkspin {

namespace db {
class Pool;
}

class BackgroundTask {
public:
    BackgroundTask() = default;
    explicit BackgroundTask(std::jthread thread) : thread_(std::move(thread)) {}
    BackgroundTask(BackgroundTask&&) noexcept = default;
    BackgroundTask& operator=(BackgroundTask&&) noexcept = default;
    ~BackgroundTask() = default;  // std::jthread requests the stop and joins

    bool running() const { return thread_.joinable(); }
    void stop_and_wait() {
        if (!thread_.joinable()) return;
        thread_.request_stop();
        thread_.join();
    }

private:
    std::jthread thread_;
};

// True while some folder scan runs; background passes give way to scans, which
// write the same rows in long transactions.
using ScansRunning = std::function<bool()>;

// Starts `pass` on a thread named `thread_name`, with the stop token of the
// task it returns; the pool and the scan check ride along with the thread.
BackgroundTask start_profile_pass(
    std::string thread_name, std::shared_ptr<db::Pool> pool, ScansRunning scans_running,
    std::function<void(db::Pool&, const ScansRunning&, std::stop_token)> pass);

// Sleeps up to `pause`, waking early when a stop is requested.
void pause_unless_stopped(const std::stop_token& stop, std::chrono::milliseconds pause);

// Waits in steps of `pause` while `scans_running` says so, until a stop is requested.
void wait_while_scans_run(const std::stop_token& stop, const ScansRunning& scans_running,
                          std::chrono::milliseconds pause);

}  // namespace larkspin
