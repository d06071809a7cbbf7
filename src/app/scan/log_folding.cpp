#include "app/scan/log_folding.hpp"

#include "core/base/thread_name.hpp"
#include "core/db/checkpoint_interval.hpp"
#include "core/db/pool.hpp"

namespace larkspin::scan {

BackgroundLogFolding::BackgroundLogFolding(db::Pool& pool) : pool_(pool), thread_([this] { run(); }) {}

BackgroundLogFolding::~BackgroundLogFolding() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void BackgroundLogFolding::after_commit() {
    {
        const std::lock_guard lock(mutex_);
        pending_ = true;
    }
    wake_.notify_one();
}

// A fold that fails (the pool is closing, a reader holds the log) is only
// skipped: the writer's own fold still keeps the log bounded. Each fold ends
// with two syncs (the log, then the main file), so folds start at most
// kFoldSpacing apart: a fast writer commits many batches in that time, and a
// slow disk is not asked for a sync at every one of them.
void BackgroundLogFolding::run() {
    base::set_current_thread_name("larkspin-scan-log-fold");
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return pending_ || stopping_; });
        if (stopping_) return;
        pending_ = false;
        const auto started = std::chrono::steady_clock::now();
        lock.unlock();
        if (auto conn = pool_.acquire(); conn) (void)db::checkpoint_passive(**conn);
        lock.lock();
        if (wake_.wait_until(lock, started + kFoldSpacing, [this] { return stopping_; })) return;
    }
}

}  // namespace larkspin::scan
