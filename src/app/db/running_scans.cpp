#include "app/db/running_scans.hpp"

#include <mutex>
#include <utility>

namespace larkspin::running_scans {
namespace {

// Set once by start-up (and by tests); read by every backfill between batches.
struct Installed {
    std::mutex mutex;
    std::function<bool()> any_running;
};

Installed& installed() {
    static Installed* const one = new Installed;  // never destroyed: a backfill may ask during exit
    return *one;
}

}  // namespace

void install(std::function<bool()> any_running) {
    auto& slot = installed();
    std::lock_guard lock(slot.mutex);
    slot.any_running = std::move(any_running);
}

bool any() {
    std::function<bool()> ask;
    {
        auto& slot = installed();
        std::lock_guard lock(slot.mutex);
        ask = slot.any_running;
    }
    return ask && ask();
}

}  // namespace larkspin::running_scans
