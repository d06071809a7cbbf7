#pragma once
// The active-profile slot: at most one profile database is active. Callers copy
// the pool out together with a lease (a counted claim on it) and never keep the
// slot's lock; a profile switch empties the slot at once and closes the old pool
// only after its leases are given back, or after 5 seconds.
//
//   auto leased = state.profile_pool();          // fails with "no profile is currently active"
//   auto conn = leased->pool->acquire();          // the lease lives as long as `leased`
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <tl/expected.hpp>

#include "app/db/pinyin_backfill.hpp"
#include "app/base/error.hpp"
#include "core/base/shortened_wait.hpp"
#include "core/db/pool.hpp"
#include "core/db/transaction.hpp"

namespace larkspin {

// Counts the leases given out on one profile pool.
class ProfileLeases {
public:
    std::size_t count() const { return count_.load(); }
    // Returns once no lease is alive.
    void wait_idle();
    // As wait_idle, bounded; false when leases were still held at the deadline.
    bool wait_idle_for(std::chrono::milliseconds timeout);

private:
    friend class ProfileLease;
    void acquire() { count_.fetch_add(1); }
    void release();

    std::atomic<std::size_t> count_{0};
    std::mutex mutex_;
    std::condition_variable released_;
};

// A claim on a profile pool; dropping it gives the claim back.
class ProfileLease {
public:
    explicit ProfileLease(std::shared_ptr<ProfileLeases> leases);
    ProfileLease(ProfileLease&& other) noexcept : leases_(std::move(other.leases_)) {}
    ProfileLease& operator=(ProfileLease&& other) noexcept;
    ProfileLease(const ProfileLease&) = delete;
    ProfileLease& operator=(const ProfileLease&) = delete;
    ~ProfileLease();

private:
    std::shared_ptr<ProfileLeases> leases_;
};

// A profile pool with its lease, kept for the length of one operation.
struct LeasedPool {
    std::shared_ptr<db::Pool> pool;
    ProfileLease lease;

    db::Pool& operator*() const { return *pool; }
    db::Pool* operator->() const { return pool.get(); }
    // Gives the lease back at once and keeps the bare pool, for long-lived
    // services that a profile close must not wait for.
    std::shared_ptr<db::Pool> into_pool() && { return std::move(pool); }
};

// The content of the slot.
struct ActiveProfile {
    std::shared_ptr<db::Pool> pool;
    std::shared_ptr<ProfileLeases> leases;
    std::int64_t id = 0;
    // The open's background passes; stopped when the profile closes.
    pinyin_backfill::Task backfill;
    BackgroundTask bit_depth_mend;

    static ActiveProfile make(std::int64_t id, std::shared_ptr<db::Pool> pool, pinyin_backfill::Task backfill = {},
                              BackgroundTask bit_depth_mend = {});

    // Waits up to profile_close_wait() for the leases (logging a warning when
    // some are still held), then stops the background passes and closes the pool.
    void close();
};

// How long a profile close waits for its leases: 5 s. Tests whose own lease
// meets a close shorten it with base::ShortenedWait.
base::TestableWait& profile_close_wait() noexcept;

class ProfileSlot {
public:
    ProfileSlot();
    ~ProfileSlot();
    ProfileSlot(const ProfileSlot&) = delete;
    ProfileSlot& operator=(const ProfileSlot&) = delete;

    tl::expected<LeasedPool, AppError> profile_pool() const;
    tl::expected<std::pair<LeasedPool, std::int64_t>, AppError> active_profile() const;
    tl::expected<std::int64_t, AppError> active_profile_id() const;
    // The active id without waiting: `busy` when a writer holds the slot (a switch
    // is under way), else the id or none.
    struct Peek {
        bool busy = false;
        std::optional<std::int64_t> id;
    };
    Peek try_active_profile_id() const;
    // Refuses with "active profile changed (...)" when an expected id is given and
    // another profile (or none) is active.
    tl::expected<std::pair<LeasedPool, std::int64_t>, AppError> profile_pool_expecting(
        std::optional<std::int64_t> expected) const;

    // Runs `fn` with the active id (none without a profile) while holding the read
    // side, so that a switch waits until `fn` is done. `fn` must not reach the slot.
    template <class Fn>
    decltype(auto) with_active_id(Fn&& fn) const {
        ReadGuard guard(lock_);
        return fn(active_ ? std::optional<std::int64_t>(active_->id) : std::nullopt);
    }

    // Puts `next` in the slot (or empties it) under the write lock and hands back
    // what was there; the caller closes it outside the lock. `under_lock` runs
    // while the lock is held, for the few quick resets that must happen together
    // with the swap.
    template <class Fn>
    std::optional<ActiveProfile> replace(std::optional<ActiveProfile> next, Fn&& under_lock) {
        WriteGuard guard(lock_);
        std::swap(active_, next);
        under_lock();
        return next;
    }
    std::optional<ActiveProfile> replace(std::optional<ActiveProfile> next) {
        return replace(std::move(next), [] {});
    }

private:
    // A writer-preferring read-write lock: once a switch waits, new readers queue
    // behind it, so a stream of commands cannot starve it.
    struct ReadGuard {
        explicit ReadGuard(pthread_rwlock_t& l) : lock(l) { pthread_rwlock_rdlock(&lock); }
        ~ReadGuard() { pthread_rwlock_unlock(&lock); }
        pthread_rwlock_t& lock;
    };
    struct WriteGuard {
        explicit WriteGuard(pthread_rwlock_t& l) : lock(l) { pthread_rwlock_wrlock(&lock); }
        ~WriteGuard() { pthread_rwlock_unlock(&lock); }
        pthread_rwlock_t& lock;
    };

    mutable pthread_rwlock_t lock_;
    std::optional<ActiveProfile> active_;
};

namespace state {

// A write transaction on a profile database with the write lock taken at once
// (on "profile_setting").
tl::expected<db::Transaction, AppError> profile_setting_write_lock(db::Pool& pool);

}  // namespace state

}  // namespace larkspin
