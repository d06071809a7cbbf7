// The active-profile slot: accessors, the expected-profile check, lease counting
// and closing a profile while leases are still held, on real profile databases.
#include "app/state/profile_slot.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/db/profile_connection.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;

// Each name becomes its own database file under the temp folder, so two profiles in one test never
// share a database, while the "app.db" path passed along is the same for all of them.
std::shared_ptr<db::Pool> pool_in(const test::TempDir& tmp, const std::string& name) {
    auto pool = db::Pool::open(profile_db::pool_options(tmp.path() / name, tmp.path() / "app.db"));
    EXPECT_TRUE(pool) << pool.error().message;
    return *pool;
}

TEST(ProfileSlot, EmptySlotRefusesEveryAccessor) {
    ProfileSlot slot;
    const std::string none = "no profile is currently active";
    EXPECT_EQ(slot.profile_pool().error().to_string(), none);
    EXPECT_EQ(slot.active_profile().error().to_string(), none);
    EXPECT_EQ(slot.active_profile_id().error().to_string(), none);
    // With no expected id an empty slot gives the plain refusal. With id 5 it reports a mismatch
    // instead, and the missing profile shows as None.
    EXPECT_EQ(slot.profile_pool_expecting(std::nullopt).error().to_string(), none);
    EXPECT_EQ(slot.profile_pool_expecting(5).error().to_string(),
              "active profile changed (expected id=5, active id=None)");
}

TEST(ProfileSlot, ExpectedProfileMustBeTheActiveOne) {
    test::TempDir tmp;
    ProfileSlot slot;
    slot.replace(ActiveProfile::make(5, pool_in(tmp, "five.db")));
    EXPECT_TRUE(slot.profile_pool_expecting(5));
    EXPECT_TRUE(slot.profile_pool_expecting(std::nullopt));
    // replace() hands back the profile it pushed out, here 5, which is closed on the spot. The
    // leases from the two checks above ended with their statements, so this close has nothing to
    // wait for.
    slot.replace(ActiveProfile::make(7, pool_in(tmp, "seven.db")))->close();
    auto refused = slot.profile_pool_expecting(5);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "active profile changed (expected id=5, active id=Some(7))");
    EXPECT_EQ(*slot.active_profile_id(), 7);
}

TEST(ProfileSlot, LeasesAreCountedAndGivenBack) {
    test::TempDir tmp;
    ProfileSlot slot;
    auto profile = ActiveProfile::make(1, pool_in(tmp, "one.db"));
    // The counter is shared, and this copy is taken before the profile moves into the slot, so the
    // test can still read it afterwards.
    auto leases = profile.leases;
    slot.replace(std::move(profile));
    {
        // Both accessors take a lease, one each, which makes the count 2.
        auto a = slot.profile_pool();
        auto b = slot.active_profile();
        EXPECT_EQ(leases->count(), 2u);
        EXPECT_EQ(*slot.active_profile_id(), 1);
        EXPECT_EQ(leases->count(), 2u) << "reading the id takes no lease";
        auto bare = std::move(*a).into_pool();
        EXPECT_EQ(leases->count(), 2u) << "the moved-from pair still holds the lease until dropped";
    }
    // The block's end destroyed both results, and with them their leases. The bare pool had none
    // of its own to give back.
    EXPECT_EQ(leases->count(), 0u);
}

TEST(ProfileSlot, PoolTakenBeforeASwitchServesUntilTheOldProfileCloses) {
    test::TempDir tmp;
    ProfileSlot slot;
    slot.replace(ActiveProfile::make(1, pool_in(tmp, "one.db")));
    // This lease belongs to profile 1, so after the switch it is profile 1's close that waits for
    // it.
    auto held = slot.profile_pool();
    ASSERT_TRUE(held);
    auto old = slot.replace(ActiveProfile::make(2, pool_in(tmp, "two.db")));
    ASSERT_TRUE(old);
    EXPECT_EQ(*slot.active_profile_id(), 2);

    // close() blocks while the lease is out, so it runs on another thread. On this one the test
    // could never reach the line that gives the lease back.
    auto closing = std::async(std::launch::async, [&] { old->close(); });
    EXPECT_EQ(closing.wait_for(200ms), std::future_status::timeout) << "close waits for the lease";
    {
        auto conn = (*held)->acquire();
        ASSERT_TRUE(conn) << "the old profile's pool still serves its lease holder";
        EXPECT_TRUE((*conn)->exec("CREATE TABLE t (x INTEGER)"));
    }
    held = tl::unexpected(AppError(AppError::NoActiveProfile{}));  // gives the lease back
    // About 200 ms have passed and 2 s more are allowed, well under the five-second limit, so a
    // close that ends here was let go by the returned lease and not by running out of time.
    EXPECT_EQ(closing.wait_for(2s), std::future_status::ready);
}

TEST(ProfileSlot, CloseGivesUpWaitingAfterFiveSeconds) {
    test::TempDir tmp;
    ProfileSlot slot;
    slot.replace(ActiveProfile::make(3, pool_in(tmp, "three.db")));
    auto held = slot.profile_pool();
    // Replacing with nothing empties the slot and still returns the old profile for closing.
    auto old = slot.replace(std::nullopt);
    const auto start = std::chrono::steady_clock::now();
    // Nobody gives the lease back during this call, so it can only return by reaching its time
    // limit. The check below leaves 100 ms of slack under five seconds.
    old->close();
    EXPECT_GE(std::chrono::steady_clock::now() - start, 4900ms);
    auto conn = (*held)->acquire();
    ASSERT_FALSE(conn) << "the holder's next request fails once the pool is closed";
    EXPECT_EQ(conn.error().kind, DatabaseError::Kind::PoolClosed);
}

TEST(ProfileSlot, CloseWithoutLeasesDoesNotWait) {
    test::TempDir tmp;
    ProfileSlot slot;
    slot.replace(ActiveProfile::make(4, pool_in(tmp, "four.db")));
    auto old = slot.replace(std::nullopt);
    const auto start = std::chrono::steady_clock::now();
    old->close();
    // One second is far below the five-second limit, so a close that sat out the wait would fail
    // here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(slot.profile_pool().error().to_string(), "no profile is currently active");
}

}  // namespace
}  // namespace larkspin
