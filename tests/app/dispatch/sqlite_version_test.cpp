// The dispatcher's SQLite version text is the linked library's own, unchanged.
#include "app/dispatch/sqlite_version.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace larkspin::dispatch {
namespace {

TEST(SqliteVersion, IsTheLinkedLibrarysTextWithNothingAdded) {
    EXPECT_EQ(sqlite_version(), std::string(sqlite3_libversion()));
}

}  // namespace
}  // namespace larkspin::dispatch
