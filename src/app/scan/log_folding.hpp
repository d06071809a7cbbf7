#pragma once
// Folds the write-ahead log into the main file on a thread of its own while a
// long writer goes on writing. The writer's own fold (at its widened interval)
// then finds most frames already copied and copies only the last few batches'
// frames: the log still starts again from its first frame after each of the
// writer's folds, but the copying and the syncs are mostly off its thread.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace larkspin::db {
class Pool;
}

namespace larkspin::scan {

inline constexpr std::chrono::milliseconds kFoldSpacing{100};

class BackgroundLogFolding {
public:
    explicit BackgroundLogFolding(db::Pool& pool);
    // Stops and joins; a fold under way finishes first.
    ~BackgroundLogFolding();
    BackgroundLogFolding(const BackgroundLogFolding&) = delete;
    BackgroundLogFolding& operator=(const BackgroundLogFolding&) = delete;

    // After a commit: folds what the log holds now, once the fold under way
    // (if any) ends. Never waits.
    void after_commit();

private:
    void run();

    db::Pool& pool_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool pending_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace larkspin::scan
