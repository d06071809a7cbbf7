/*
 * Checks the wording of the errors for an archive that cannot be read: each helper adds its own
 * part behind one shared prefix.
 */
#include "app/profiles/archive_unreadable.hpp"

#include <gtest/gtest.h>

namespace larkspin::profiles::archive {
namespace {

TEST(ArchiveUnreadable, EachReasonIsAPlainMessageWithTheSharedPrefix) {
    struct Case {
        AppError error;
        const char* text;
    };
    const Case cases[] = {
        {no_database_error(), "archive: unreadable: no data.db"},
        {unreadable("data.db fails its integrity check: x"), "archive: unreadable: data.db fails its integrity check: x"},
        {manifest_error("missing field `exported_at`"), "archive: unreadable: decode manifest: missing field `exported_at`"},
        {entry_error(3, "invalid name"), "archive: unreadable: entry 3: invalid name"},
    };
    for (const Case& c : cases) {
        // A null `other` would mean an error of another kind; the ASSERT stops before it is
        // followed.
        const auto* other = c.error.as<AppError::Other>();
        ASSERT_NE(other, nullptr) << c.text;
        EXPECT_EQ(other->message, c.text);
        // For this kind to_string() must add nothing around the message.
        EXPECT_EQ(c.error.to_string(), c.text);
    }
}

}  // namespace
}  // namespace larkspin::profiles::archive
