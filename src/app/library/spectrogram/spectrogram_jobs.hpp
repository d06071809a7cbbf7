#pragma once
// The spectrogram requests' shared state: which request is current (a newer one
// cancels it) and the few latest results, so that reopening a track's view is
// instant. Lives as long as the application, whatever profile is open.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "app/library/spectrogram/spectrogram_dto.hpp"

namespace larkspin::library::spectrogram {

// One request's cancel flag; the slot compares flags by identity.
using CancelToken = std::shared_ptr<std::atomic<bool>>;

// The request in progress; its mutex is held only to swap or compare the token.
struct JobSlot {
    std::mutex mutex;
    CancelToken current;
};

// Empties the slot when it still holds exactly `token`; a newer job's token stays.
void release_job_slot(JobSlot& slot, const CancelToken& token);

// A result stays valid while the file keeps its path, size and modification time.
struct CacheKey {
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::optional<std::int64_t> modified_ns;
    bool operator==(const CacheKey&) const = default;
};

// One instance in the managed state, shared by reference count; any thread may
// call it. The slot and the cache each sit behind their own short-held mutex.
class SpectrogramJobs {
public:
    static constexpr std::size_t kCachedResults = 6;

    // A fresh token, now the current job; the previous current job is cancelled.
    CancelToken begin();
    // Clears the current job when it is still `token`.
    void end(const CancelToken& token);
    // Sets the current job's flag, if there is one.
    void cancel_current();

    std::shared_ptr<const SpectrogramDto> cached(const CacheKey& key) const;
    // Replaces every entry of the same path, newest first, keeping the latest six.
    void store(CacheKey key, std::shared_ptr<const SpectrogramDto> result);

private:
    JobSlot slot_;
    mutable std::mutex cache_mutex_;
    std::list<std::pair<CacheKey, std::shared_ptr<const SpectrogramDto>>> cache_;
};

// One request's place as the current job, taken when the request is made (the
// job current until then is cancelled) and given back however the request ends.
// Taken on the asking thread, it puts a cancel or a newer request made after it
// after it, whenever a thread gets to the render. `jobs` outlives the ticket.
class JobTicket {
public:
    explicit JobTicket(SpectrogramJobs& jobs) : jobs_(&jobs), token_(jobs.begin()) {}
    JobTicket(JobTicket&& other) noexcept
        : jobs_(std::exchange(other.jobs_, nullptr)), token_(std::move(other.token_)) {}
    JobTicket& operator=(JobTicket&&) = delete;
    JobTicket(const JobTicket&) = delete;
    JobTicket& operator=(const JobTicket&) = delete;
    ~JobTicket() {
        if (jobs_ != nullptr) jobs_->end(token_);
    }

    const CancelToken& token() const { return token_; }
    bool overtaken() const { return token_->load(); }

private:
    SpectrogramJobs* jobs_;
    CancelToken token_;
};

}  // namespace larkspin::library::spectrogram
