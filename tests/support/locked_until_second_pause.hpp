#pragma once
// A database whose write lock is held until the busy retries have paused twice:
// the write under test meets the lock, waits out its first two pauses (taken on
// the test clock, which each pause advances) and lands on its third attempt.
// The lock is taken by `write`, a statement run in a transaction of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/clock.hpp"
#include "core/db/transaction.hpp"

namespace larkspin::test {

class LockedUntilSecondPause {
public:
    LockedUntilSecondPause(db::Pool& pool, clock::ScopedTestClock& at, const std::string& write)
        : sleep_([this, &at](std::chrono::milliseconds d) {
              pauses_.push_back(d.count());
              at.advance(d.count());
              if (pauses_.size() == 2) held_.reset();
          }) {
        auto begun = db::Transaction::begin(pool);
        EXPECT_TRUE(begun) << begun.error().message;
        if (!begun) return;
        held_.emplace(std::move(*begun));
        auto wrote = (**held_).exec(write);
        EXPECT_TRUE(wrote) << wrote.error().message;
    }

    // The pauses taken so far, in milliseconds.
    const std::vector<std::int64_t>& pauses() const { return pauses_; }

private:
    std::optional<db::Transaction> held_;
    std::vector<std::int64_t> pauses_;
    clock::ScopedTestSleep sleep_;
};

}  // namespace larkspin::test
