/*
 * Lists a batch of folders on one source with a bounded number of calls running at once, handing
 * the outcomes to a sink on the caller's thread. Call threads push (index, outcome) pairs onto a
 * shared queue. The caller's loop tops up the running set, sleeps until a pair arrives or the
 * earliest deadline passes, then settles one listing per turn. An index in the running set marks a
 * listing still awaited, which is how a late answer is told from a current one.
 */
#include "app/netlib/concurrent_listings.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "app/netlib/live_source.hpp"
#include "app/netlib/runtime.hpp"
#include "app/netlib/timed_calls.hpp"
#include "app/preferences/offline.hpp"

namespace larkspin::netlib {

namespace {

using Clock = std::chrono::steady_clock;
using Entries = std::vector<RemoteEntry>;

// What the call threads hand back; shared with them, so a listing abandoned by
// the caller still has somewhere to put its outcome.
struct FinishedListings {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::pair<std::size_t, NetResult<Entries>>> finished;  // (index, outcome), under mutex
};

struct Running {
    std::size_t index = 0;
    Clock::time_point deadline;
};

// An uncountable limit becomes time_point::max(), which the wait loop treats as no deadline. A
// negative limit that is countable is raised to 0, so it is due at once.
Clock::time_point listing_deadline(std::chrono::milliseconds limit) {
    const auto now = Clock::now();
    if (!detail::is_countable(limit)) return Clock::time_point::max();
    return now + std::max(limit, std::chrono::milliseconds(0));
}

void start_listing(const std::shared_ptr<LiveNetworkSource>& source, const std::shared_ptr<FinishedListings>& shared,
                   std::size_t index, const std::string& folder) {
    // The task owns copies of all it uses, because it can still be running after
    // list_folders_concurrently has returned.
    runtime::run_call([shared, backend = source->backend(), index, folder] {
        NetResult<Entries> outcome = [&]() -> NetResult<Entries> {
            // A thrown exception must become an outcome too: with nothing queued, the caller would
            // sleep until the deadline, or for good when there is none.
            try {
                return backend->list_folder(folder);
            } catch (const std::exception& e) {
                return tl::unexpected(NetError::protocol(std::string(kNetworkTaskFailed) + e.what()));
            }
        }();
        {
            std::lock_guard lock(shared->mutex);
            shared->finished.emplace_back(index, std::move(outcome));
        }
        shared->arrived.notify_all();
    });
}

}  // namespace

void list_folders_concurrently(const std::shared_ptr<LiveNetworkSource>& source,
                               const std::vector<std::string>& folders, std::size_t in_flight,
                               const ListingSink& sink) {
    // With 0 the top-up loop would start nothing, and the empty running set would end the call
    // with no folder listed.
    in_flight = std::max<std::size_t>(in_flight, 1);
    const auto limit = time_limits().list;
    auto shared = std::make_shared<FinishedListings>();
    std::vector<Running> running;
    std::size_t next = 0;
    for (;;) {
        // With five folders and a limit of 2, indexes 0 and 1 start now, and index 2 starts once
        // either has finished or timed out.
        while (running.size() < in_flight && next < folders.size()) {
            // Offline mode refuses a listing before it is sent, like every timed call.
            if (offline::is_offline()) {
                if (!sink(folders[next], tl::unexpected(NetError::offline()))) return;
                ++next;
                continue;
            }
            start_listing(source, shared, next, folders[next]);
            running.push_back({next, listing_deadline(limit)});
            ++next;
        }
        // Nothing running after the top-up means that next has reached the end, so each folder has
        // had its outcome.
        if (running.empty()) return;
        const auto earliest = std::min_element(running.begin(), running.end(), [](const Running& a, const Running& b) {
                                  return a.deadline < b.deadline;
                              })->deadline;
        std::optional<std::pair<std::size_t, NetResult<Entries>>> done;
        {
            std::unique_lock lock(shared->mutex);
            const auto ready = [&] { return !shared->finished.empty(); };
            if (earliest == Clock::time_point::max()) shared->arrived.wait(lock, ready);
            else shared->arrived.wait_until(lock, earliest, ready);
            // Testing the queue rather than the clock favours an answer that arrives right at the
            // deadline: a timeout is declared only when no outcome is waiting.
            if (!shared->finished.empty()) {
                done.emplace(std::move(shared->finished.front()));
                shared->finished.pop_front();
            }
        }
        if (!done) {
            // The oldest listing ran out of time: it is abandoned, and its
            // connection goes with it once the transport gives up.
            const auto late = std::min_element(running.begin(), running.end(), [](const Running& a, const Running& b) {
                return a.deadline < b.deadline;
            });
            // Copied out first, since the erase invalidates late.
            const std::size_t index = late->index;
            running.erase(late);
            NetResult<Entries> timed_out = tl::unexpected(NetError::unreachable(std::string(kNoAnswerInTime)));
            source->backend()->drop_connection();
            // Health is recorded before the sink runs, so a sink that looks at the source sees the
            // effect of this outcome.
            source->note_result(timed_out);
            if (!sink(folders[index], std::move(timed_out))) return;
            continue;
        }
        const auto it = std::find_if(running.begin(), running.end(),
                                     [&](const Running& r) { return r.index == done->first; });
        // An outcome of a listing already given up for lateness is dropped.
        if (it == running.end()) continue;
        running.erase(it);
        source->note_result(done->second);
        if (!sink(folders[done->first], std::move(done->second))) return;
    }
}

}  // namespace larkspin::netlib
