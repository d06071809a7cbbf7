/*
 * Keeps the active profile behind a read-write lock and counts the leases on its pool. Readers
 * copy the pool and take a lease while holding the read side; a switch swaps the content under the
 * write side and closes the old profile outside it. Closing waits for the lease count to reach 0
 * or for the time limit, so long operations delay the close and not the lock.
 */
#include "app/state/profile_slot.hpp"

#include "core/db/write_lock.hpp"
#include "core/logging/log.hpp"

namespace larkspin {

namespace {
base::TestableWait g_close_wait{std::chrono::seconds(5)};
}

base::TestableWait& profile_close_wait() noexcept { return g_close_wait; }

// fetch_sub returns the count before the decrement: going from 3 to 2 touches no mutex, and only
// the step from 1 to 0 wakes the waiters.
void ProfileLeases::release() {
    if (count_.fetch_sub(1) == 1) {
        std::lock_guard lock(mutex_);
        released_.notify_all();
    }
}

void ProfileLeases::wait_idle() {
    std::unique_lock lock(mutex_);
    // The count is read under the mutex the releaser notifies under, so a lease
    // given back between the check and the wait still wakes us.
    released_.wait(lock, [&] { return count_.load() == 0; });
}

bool ProfileLeases::wait_idle_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Answers with the condition as it stands at the deadline, so a last lease given back just
    // then still yields true.
    return released_.wait_for(lock, timeout, [&] { return count_.load() == 0; });
}

ProfileLease::ProfileLease(std::shared_ptr<ProfileLeases> leases) : leases_(std::move(leases)) {
    if (leases_) leases_->acquire();
}

ProfileLease& ProfileLease::operator=(ProfileLease&& other) noexcept {
    if (this != &other) {
        // The old claim goes back before the new one is taken over. The move leaves the other
        // lease empty, so its destructor doesn't release a second time.
        if (leases_) leases_->release();
        leases_ = std::move(other.leases_);
    }
    return *this;
}

ProfileLease::~ProfileLease() {
    if (leases_) leases_->release();
}

ActiveProfile ActiveProfile::make(std::int64_t id, std::shared_ptr<db::Pool> pool, pinyin_backfill::Task backfill,
                                  BackgroundTask bit_depth_mend) {
    // Every call makes a fresh counter, so leases from an earlier opening of the same profile
    // don't delay the closing of this one.
    return ActiveProfile{std::move(pool), std::make_shared<ProfileLeases>(), id, std::move(backfill),
                         std::move(bit_depth_mend)};
}

void ActiveProfile::close() {
    const auto wait = g_close_wait.length();
    // Whole seconds, for the log only: a wait shortened to 200 ms is reported as 0.
    const auto wait_secs = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
    if (leases && !leases->wait_idle_for(wait)) {
        log::warn("larkspin::state", "profile leases still held at switch; closing pool anyway",
                  {{"profile_id", id},
                   {"outstanding", static_cast<std::uint64_t>(leases->count())},
                   {"timeout_secs", static_cast<std::int64_t>(wait_secs)}});
    }
    backfill.stop_and_wait();
    bit_depth_mend.stop_and_wait();
    if (pool) pool->close();
    pool.reset();
    // Leases still out share ownership of the counter, so they can be given back after this.
    leases.reset();
}

ProfileSlot::ProfileSlot() {
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
    // Being non-recursive, this kind can deadlock a thread that takes the read side again while a
    // writer waits, so code running under a guard must not call back into the slot.
    pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    pthread_rwlock_init(&lock_, &attr);
    pthread_rwlockattr_destroy(&attr);
}

ProfileSlot::~ProfileSlot() {
    if (active_) active_->close();
    pthread_rwlock_destroy(&lock_);
}

tl::expected<std::pair<LeasedPool, std::int64_t>, AppError> ProfileSlot::profile_pool_expecting(
    std::optional<std::int64_t> expected) const {
    ReadGuard guard(lock_);
    // The lease is counted before the read lock is dropped; otherwise a switch could slip in
    // between and close the pool without waiting for this caller.
    if (active_ && (!expected || *expected == active_->id))
        return std::pair{LeasedPool{active_->pool, ProfileLease(active_->leases)}, active_->id};
    // With 3 expected and 5 active the error carries 3 and 5; with an empty slot it carries 3 and
    // none.
    if (expected) {
        std::optional<std::int64_t> now;
        if (active_) now = active_->id;
        return tl::unexpected(AppError(AppError::ProfileChanged{*expected, now}));
    }
    return tl::unexpected(AppError(AppError::NoActiveProfile{}));
}

tl::expected<std::pair<LeasedPool, std::int64_t>, AppError> ProfileSlot::active_profile() const {
    return profile_pool_expecting(std::nullopt);
}

tl::expected<LeasedPool, AppError> ProfileSlot::profile_pool() const {
    auto active = profile_pool_expecting(std::nullopt);
    if (!active) return tl::unexpected(active.error());
    return std::move(active->first);
}

// Takes no lease, so the profile may already have been switched when the caller uses the id.
tl::expected<std::int64_t, AppError> ProfileSlot::active_profile_id() const {
    ReadGuard guard(lock_);
    if (!active_) return tl::unexpected(AppError(AppError::NoActiveProfile{}));
    return active_->id;
}

ProfileSlot::Peek ProfileSlot::try_active_profile_id() const {
    // A busy answer has no id either, so callers must look at `busy` before reading a missing id
    // as "no profile".
    if (pthread_rwlock_tryrdlock(&lock_) != 0) return Peek{true, std::nullopt};
    Peek peek;
    if (active_) peek.id = active_->id;
    pthread_rwlock_unlock(&lock_);
    return peek;
}

namespace state {

tl::expected<db::Transaction, AppError> profile_setting_write_lock(db::Pool& pool) {
    auto tx = lock_waiters::begin_write(pool);
    if (!tx) return tl::unexpected(AppError(tx.error()));
    return std::move(*tx);
}

}  // namespace state

}  // namespace larkspin
