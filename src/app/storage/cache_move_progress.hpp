#pragma once
// The progress of a cache move's folder copy: one count per copied file, shown
// in the move's task entry without ever reaching the total before the move ends.
#include <atomic>
#include <cstdint>
#include <optional>

namespace larkspin {
class TaskHandle;
}

namespace larkspin::cache_move {

// Owned by the cache move for the time of the copy; the copy's thread calls
// copy_progress, nothing else touches it meanwhile.
struct CopyProgress {
    std::atomic<std::uint64_t> copied{0};  // across every folder of one move
    TaskHandle* task = nullptr;            // none without a task registry
    std::uint64_t total = 0;               // files the move will copy
};

// Reports 0 of total to the task, before the first file.
void report_start(const CopyProgress& progress);

// Adds one copied file and reports min(copied, total - 1) of total (0 of 0 when
// total is 0) to the task.
void copy_progress(CopyProgress& progress);

}  // namespace larkspin::cache_move
