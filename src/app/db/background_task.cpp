#include "app/db/background_task.hpp"

#include <condition_variable>
#include <mutex>

namespace larkspin {

void pause_unless_stopped(const std::stop_token& stop, std::chrono::milliseconds pause) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, pause, [] { return false; });
}

void wait_while_scans_run(const std::stop_token& stop, const ScansRunning& scans_running,
                          std::chrono::milliseconds pause) {
    while (!stop.stop_requested() && scans_running && scans_running()) pause_unless_stopped(stop, pause);
}

}  // namespace larkspin
