/*
 * Reads literal SELECT rows from an in-memory SQLite database into station rows, then renders the
 * probe and status answers as JSON. No table is created: the column aliases stand in for one, so
 * each NULL or wrongly typed value sits in plain view beside the expected result.
 */
#include <gtest/gtest.h>

#include "app/radio/catalogue_records.hpp"
#include "core/db/sqlite.hpp"
#include "core/wire/wire.hpp"

namespace larkspin::radio {
namespace {

TEST(CatalogueRecords, StationRowsReadNullTextsAsEmptyAndRefuseOtherClasses) {
    auto conn = db::SqliteConnection::open(":memory:");
    ASSERT_TRUE(conn);
    // A UNION ALL takes its column names from the first SELECT, so the second row needs no
    // aliases.
    auto stmt = (*conn)->prepare(
        "SELECT 'http://a.test/s' AS stream_url, NULL AS name, 'NL' AS country, NULL AS tags, NULL AS favicon, "
        "128 AS bitrate UNION ALL SELECT 'http://b.test/', 'B', '', 'jazz', 'http://b.test/i.png', NULL");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(*stmt->step());
    auto first = CatalogueStationRow::from_row(*stmt);
    ASSERT_TRUE(first) << first.error().message;
    // NULL name and tags turn into empty text, while a NULL favicon stays nullopt.
    EXPECT_EQ(*first, (CatalogueStationRow{"http://a.test/s", "", "NL", "", std::nullopt, 128}));
    ASSERT_TRUE(*stmt->step());
    auto second = CatalogueStationRow::from_row(*stmt);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, (CatalogueStationRow{"http://b.test/", "B", "", "jazz", "http://b.test/i.png", std::nullopt}));

    // Text in the integer column is refused, not read as 0, and the error names the column.
    auto wrong = (*conn)->prepare("SELECT 's' AS stream_url, 'n' AS name, 'c' AS country, 't' AS tags, NULL AS favicon, "
                                  "'fast' AS bitrate");
    ASSERT_TRUE(wrong);
    ASSERT_TRUE(*wrong->step());
    auto refused = CatalogueStationRow::from_row(*wrong);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("bitrate"), std::string::npos) << refused.error().message;
}

TEST(CatalogueRecords, ProbeAndStatusAnswersInKeyOrderWithNulls) {
    EXPECT_EQ(wire::to_json(RadioProbe{"http://a.test/live", std::nullopt}), R"({"stream_url":"http://a.test/live","name":null})");
    // An unset time is written as null, not left out.
    EXPECT_EQ(wire::to_json(RadioCatalogueStatus{0, std::nullopt, true}),
              R"({"count":0,"lastSyncedAt":null,"localFirst":true})");
    EXPECT_EQ(wire::to_json(RadioCatalogueStatus{41, 1'700'000'000'000, false}),
              R"({"count":41,"lastSyncedAt":1700000000000,"localFirst":false})");
}

}  // namespace
}  // namespace larkspin::radio
