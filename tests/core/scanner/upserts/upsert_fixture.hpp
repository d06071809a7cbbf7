#pragma once
// A real profile database with one connection held for the upserts, as the scan
// holds the connection of its write transaction.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/repository/profile_fixture.hpp"

namespace larkspin::test {

class UpsertTest : public ::testing::Test {
protected:
    ProfileDb db;
    db::PooledConnection conn = acquired();
    std::int64_t lib = db.library("L");

    std::int64_t count(std::string_view table) {
        return db.integer("SELECT COUNT(*) FROM " + std::string(table)).value_or(-1);
    }

    template <class T>
    static T ok(tl::expected<T, DatabaseError> value) {
        EXPECT_TRUE(value) << (value ? "" : value.error().message);
        return value ? std::move(*value) : T{};
    }

private:
    db::PooledConnection acquired() {
        auto c = db.pool().acquire();
        if (!c) throw std::runtime_error(c.error().message);
        return std::move(*c);
    }
};

}  // namespace larkspin::test
