// The cover flags of a playlist, read from a real profile database.
#include <gtest/gtest.h>

#include <string>

#include "core/repository/playlist_cover_flags.hpp"
#include "profile_fixture.hpp"

namespace larkspin {
namespace {

// The first half goes through the lookup by playlist id; the second gives hand-written selects to
// from_row, so the row reader is also tested apart from that lookup's own statement.
TEST(PlaylistCoverFlags, ReadsTheRowByColumnName) {
    test::ProfileDb db;
    // is_smart and cover_is_auto are both set against the values that a plain insert gets, so a
    // reader that fell back to defaults would show up.
    const auto smart = db.insert(
        "INSERT INTO playlist (name, is_smart, smart_rules, cover_is_auto, created_at, updated_at)"
        " VALUES ('Mix', 1, '{\"kind\":\"daily_mix\"}', 0, 1, 1)");
    const auto plain = db.insert("INSERT INTO playlist (name, created_at, updated_at) VALUES ('Plain', 1, 1)");
    auto conn = db.pool().acquire();
    ASSERT_TRUE(conn);

    auto flags = repository::playlist_cover_flags(**conn, smart);
    ASSERT_TRUE(flags) << flags.error().message;
    EXPECT_EQ(*flags, (PlaylistCoverFlags{true, R"({"kind":"daily_mix"})", false}));
    flags = repository::playlist_cover_flags(**conn, plain);
    ASSERT_TRUE(flags);
    EXPECT_EQ(*flags, (PlaylistCoverFlags{false, std::nullopt, true}));  // new playlists get automatic covers
    // An id without a row is a success that holds no value, not an error: the assertion tests the
    // call, the comparison tests the row.
    flags = repository::playlist_cover_flags(**conn, 999);
    ASSERT_TRUE(flags);
    EXPECT_EQ(*flags, std::nullopt);

    // The columns are found by name wherever they stand; a missing or mistyped one fails.
    const std::pair<const char*, bool> selects[] = {
        {"SELECT cover_is_auto, smart_rules, is_smart FROM playlist WHERE id = ?", true},
        {"SELECT is_smart, cover_is_auto FROM playlist WHERE id = ?", false},
        {"SELECT is_smart, smart_rules, NULL AS cover_is_auto FROM playlist WHERE id = ?", false},
    };
    for (const auto& [sql, readable] : selects) {
        auto stmt = (*conn)->prepare(sql);
        ASSERT_TRUE(stmt) << stmt.error().message;
        ASSERT_TRUE(stmt->bind_all(smart));
        // from_row reads the row the statement stands on, so a step has to come first.
        // value_or(false) makes a failed step and a missing row fail alike.
        ASSERT_TRUE(stmt->step().value_or(false));
        const auto row = PlaylistCoverFlags::from_row(*stmt);
        EXPECT_EQ(row.has_value(), readable) << sql;
        if (readable) { EXPECT_EQ(*row, (PlaylistCoverFlags{true, R"({"kind":"daily_mix"})", false})); }
    }
}

}  // namespace
}  // namespace larkspin
