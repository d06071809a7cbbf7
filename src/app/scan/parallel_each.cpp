/*
 * Shares an index range among threads through one atomic counter, from which each worker claims
 * the next block until the range is used up, the caller's check fails or a call throws.
 */
#include "app/scan/parallel_each.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace larkspin::scan {

std::size_t scan_parallelism() {
    const unsigned cpus = std::thread::hardware_concurrency();
    // The standard lets the core count be 0 when it is unknown.
    return cpus == 0 ? 4 : std::max(2u, cpus);
}

void parallel_each(std::size_t count, std::size_t workers, std::size_t turn, const std::function<bool()>& keep_going,
                   const std::function<void(std::size_t)>& each) {
    // A turn of 0 would never advance the counter and would divide by zero below.
    turn = std::max<std::size_t>(turn, 1);
    std::atomic<std::size_t> next{0};
    std::mutex failure_mutex;
    std::exception_ptr failure;  // the first thrown by `each`, guarded by failure_mutex
    const auto work = [&] {
        try {
            for (;;) {
                const std::size_t first = next.fetch_add(turn);
                if (first >= count || (keep_going && !keep_going())) return;
                for (std::size_t i = first; i < std::min(count, first + turn); ++i) each(i);
            }
        } catch (...) {
            next.store(count);  // no further turn starts
            const std::lock_guard lock(failure_mutex);
            if (!failure) failure = std::current_exception();
        }
    };
    // Rounded up: 10 indices in turns of 4 make 3 turns, so at most 2 helpers join the calling
    // thread.
    const std::size_t turns = (count + turn - 1) / turn;
    {
        // Joined at the end of this block, so the failure can be read afterwards without the lock.
        std::vector<std::jthread> helpers;
        try {
            for (std::size_t t = 1; t < std::min(workers, turns); ++t) helpers.emplace_back(work);
        } catch (const std::system_error&) {
            // Fewer workers: those started and this thread share the turns.
        }
        work();
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace larkspin::scan
