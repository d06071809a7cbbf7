/*
 * Keeps one current job and a short list of results behind two separate mutexes, so a cache lookup
 * does not wait for a job change. Starting a job swaps its token into the slot and raises the flag
 * of the one it displaced.
 */
#include "app/library/spectrogram/spectrogram_jobs.hpp"

namespace larkspin::library::spectrogram {

void release_job_slot(JobSlot& slot, const CancelToken& token) {
    std::lock_guard lock(slot.mutex);
    if (slot.current == token) slot.current.reset();
}

CancelToken SpectrogramJobs::begin() {
    auto token = std::make_shared<std::atomic<bool>>(false);
    CancelToken previous;
    {
        std::lock_guard lock(slot_.mutex);
        previous = std::exchange(slot_.current, token);
    }
    // The local reference keeps the old flag alive, so it can be raised after the lock is
    // released.
    if (previous) previous->store(true);
    return token;
}

void SpectrogramJobs::end(const CancelToken& token) { release_job_slot(slot_, token); }

void SpectrogramJobs::cancel_current() {
    std::lock_guard lock(slot_.mutex);
    if (slot_.current) slot_.current->store(true);
}

std::shared_ptr<const SpectrogramDto> SpectrogramJobs::cached(const CacheKey& key) const {
    std::lock_guard lock(cache_mutex_);
    for (const auto& [stored_key, result] : cache_) {
        if (stored_key == key) return result;
    }
    return nullptr;
}

void SpectrogramJobs::store(CacheKey key, std::shared_ptr<const SpectrogramDto> result) {
    std::lock_guard lock(cache_mutex_);
    // Matches by path alone, so a result for an earlier size or time of the file goes too.
    cache_.remove_if([&](const auto& entry) { return entry.first.path == key.path; });
    cache_.emplace_front(std::move(key), std::move(result));
    while (cache_.size() > kCachedResults) cache_.pop_back();
}

}  // namespace larkspin::library::spectrogram
