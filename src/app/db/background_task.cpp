/*
 * Runs background passes on their own thread and gives them waits that a stop request can cut
 * short. The stop token comes from the jthread inside the returned task, so stopping that task
 * also ends a pause that was given the token.
 */
#include "app/db/background_task.hpp"

#include <condition_variable>
#include <mutex>

#include "core/base/thread_name.hpp"

namespace larkspin {

BackgroundTask start_profile_pass(
    std::string thread_name, std::shared_ptr<db::Pool> pool, ScansRunning scans_running,
    std::function<void(db::Pool&, const ScansRunning&, std::stop_token)> pass) {
    // The thread owns its captures; the shared pointer keeps the pool object alive until the pass
    // returns.
    return BackgroundTask(std::jthread([name = std::move(thread_name), pool = std::move(pool),
                                        scans_running = std::move(scans_running),
                                        pass = std::move(pass)](std::stop_token stop) {
        base::set_current_thread_name(name);
        pass(*pool, scans_running, std::move(stop));
    }));
}

void pause_unless_stopped(const std::stop_token& stop, std::chrono::milliseconds pause) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate stays false, so a spurious wake-up does not end the pause; only the timeout or
    // a stop does. The mutex guards no data and exists because the wait requires a lock.
    wake.wait_for(lock, stop, pause, [] { return false; });
}

void wait_while_scans_run(const std::stop_token& stop, const ScansRunning& scans_running,
                          std::chrono::milliseconds pause) {
    while (!stop.stop_requested() && scans_running && scans_running()) pause_unless_stopped(stop, pause);
}

}  // namespace larkspin
