#include "app/profiles/archive_unreadable.hpp"

#include <gtest/gtest.h>

namespace larkspin::profiles::archive {
namespace {

TEST(ArchiveUnreadable, NoDatabaseIsAPlainMessageWithTheSharedPrefix) {
    const AppError error = no_database_error();
    const auto* other = error.as<AppError::Other>();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->message, "archive: unreadable: no data.db");
    EXPECT_EQ(error.to_string(), "archive: unreadable: no data.db");
}

}  // namespace
}  // namespace larkspin::profiles::archive
