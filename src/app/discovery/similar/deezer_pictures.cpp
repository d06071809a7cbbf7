/*
 * Runs a batch of artist searches on a few worker threads and hands the results to the caller one
 * by one. Workers claim names through a shared atomic index and push each result into a queue
 * under a mutex; the calling thread pops exactly one result per name and runs the callback itself.
 * The callback therefore needs no locking of its own against the workers.
 */
#include "app/discovery/similar/deezer_pictures.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/discovery/similar/fetch_and_cache.hpp"
#include "app/library/services/picks/list_filters.hpp"
#include "core/base/thread_name.hpp"
#include "core/canonical/names.hpp"
#include "core/logging/log.hpp"

namespace larkspin::similar {
namespace {

PictureSearch search_one_picture(const metadata::DeezerClient& client, const std::string& name) {
    // The key is set before the request, so a failed search still yields a result. The caller
    // counts one result per name and would wait forever if a failure were dropped.
    PictureSearch result{canonical::canonicalize(name), std::nullopt};
    auto page = client.search_artist(name);
    if (!page) {
        log::warn(kSimilarLogTarget, "Deezer search for similar-artist enrichment failed",
                  {{"err", deezer::diagnostic(page.error())}, {"artist", name}});
        return result;
    }
    // The hit is copied into the result, because the page it was found in ends with this function.
    if (const auto* hit = library::similar::matching_artist_hit(page->data, result.key)) result.hit = *hit;
    return result;
}

}  // namespace

void lookup_deezer_pictures(const metadata::DeezerClient& client, const std::vector<std::string>& names,
                            const std::function<void(PictureSearch)>& on_result) {
    if (names.empty()) return;
    // Owned by this call: the workers push finished searches, the caller pops them.
    std::mutex lock;
    std::condition_variable finished;
    std::deque<PictureSearch> done;
    std::atomic<std::size_t> next{0};

    const auto work = [&] {
        // Each fetch-and-add claims a different index, so no name is searched twice. A worker
        // stops at its first index past the end.
        for (std::size_t i = next++; i < names.size(); i = next++) {
            PictureSearch result = search_one_picture(client, names[i]);
            {
                const std::lock_guard guard(lock);
                done.push_back(std::move(result));
            }
            finished.notify_one();
        }
    };
    const std::size_t workers = std::min(names.size(), kPictureSearchesInFlight);
    // Declared after the mutex, queue and index so that it is destroyed first: the jthreads join
    // while the state they refer to still exists.
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    // If only some threads start, those take all the names between them. With none, the whole
    // batch runs here and fills the queue before the first callback.
    try {
        for (std::size_t w = 0; w < workers; ++w) {
            threads.emplace_back([&] {
                base::set_current_thread_name("similar-pictures");
                work();
            });
        }
    } catch (const std::system_error&) {
        // No thread to spare: the searches not yet taken run here, one at a time.
        if (threads.empty()) work();
    }
    for (std::size_t answered = 0; answered < names.size(); ++answered) {
        std::unique_lock guard(lock);
        finished.wait(guard, [&] { return !done.empty(); });
        PictureSearch result = std::move(done.front());
        done.pop_front();
        // Unlocked before the callback, so a slow callback does not keep the workers from pushing
        // their results.
        guard.unlock();
        on_result(std::move(result));
    }
}

}  // namespace larkspin::similar
