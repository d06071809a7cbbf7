#pragma once
// The scan's file system steps that touch every file or folder once (sizes and
// times, folder covers) spread over the cores: the calls are independent, and a
// rescan of an unchanged library is mostly made of them.
#include <cstddef>
#include <functional>
#include <vector>

namespace larkspin::scan {

// How many workers the scan's parallel steps use: one per core, at least two.
std::size_t scan_parallelism();

// Runs each(i) for every i < count on up to `workers` threads, the caller's
// among them, which take turns of `turn` indices in rising order; a turn starts
// only while keep_going() holds (an empty one always does), so a stop leaves
// the later indices undone. Returns once every started turn has ended. Threads
// that cannot be started leave their share to the others. `each` must be safe
// to run on several threads at once for different indices; the first exception
// it throws stops further turns and is thrown again here once all have ended.
void parallel_each(std::size_t count, std::size_t workers, std::size_t turn, const std::function<bool()>& keep_going,
                   const std::function<void(std::size_t)>& each);

// each(i) for every i < count on the scan's workers, turns of `turn` indices
// started only while keep_going() holds (an empty one always does), its results
// in index order: the scan's steps that look at many files and then decide in
// their order. A stop leaves the results of the later indices as made by
// Result's default constructor.
template <class Result, class Each>
std::vector<Result> parallel_results(std::size_t count, std::size_t turn, const std::function<bool()>& keep_going,
                                     Each&& each) {
    std::vector<Result> results(count);
    parallel_each(count, scan_parallelism(), turn, keep_going, [&](std::size_t i) { results[i] = each(i); });
    return results;
}

}  // namespace larkspin::scan
