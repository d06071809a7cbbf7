// Reading the two artist listings' rows by column name from a real statement:
// optional columns that are NULL, a companion-server id kept as text, and the
// decoding errors that name the column.
#include <gtest/gtest.h>

#include <string>

#include "app/library/browse/artists.hpp"
#include "app/library/browse/library_artists.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::library {
namespace {

// Runs constant SELECT statements on an in-memory SQLite database through the two row readers and
// checks the entries or the error that come back. No table is needed, so each test states its rows
// in full beside the expected result. This statement lists the columns in another order than the
// entry's fields, with id last, so a reader going by position would mix them up. The helper column
// n fixes the order Nina, Bob and is left out of the outer SELECT.
constexpr std::string_view kArtistColumns =
    "SELECT picture_url, picture_hash, artwork_format, artwork_hash, album_count, track_count, name, id FROM ("
    "SELECT 'http://x/p.jpg' AS picture_url, 'ph' AS picture_hash, 'png' AS artwork_format, 'ah' AS artwork_hash, "
    "2 AS album_count, 9 AS track_count, 'Nina' AS name, 4 AS id, 1 AS n UNION ALL "
    "SELECT NULL, NULL, NULL, NULL, 0, 1, 'Bob', 5, 2) ORDER BY n";

// Uses EXPECT because gtest's ASSERT macros only work in functions returning void; a failed open
// is recorded and gives a null pointer. Each call opens its own empty database.
std::unique_ptr<db::SqliteConnection> open_memory() {
    auto conn = db::SqliteConnection::open(":memory:");
    EXPECT_TRUE(conn);
    return conn ? std::move(*conn) : nullptr;
}

TEST(ArtistRows, LocalRowsReadByNameWithAbsentPictures) {
    auto conn = open_memory();
    auto stmt = conn->prepare(kArtistColumns);
    ASSERT_TRUE(stmt);
    const auto rows = artists::read_artist_rows(*stmt);
    ASSERT_TRUE(rows) << rows.error().message;
    ASSERT_EQ(rows->size(), 2U);
    artists::ArtistEntry nina{4, "Nina", 9, 2, "ah", "png", false, false, "ph", false, false, "http://x/p.jpg"};
    EXPECT_EQ((*rows)[0], nina);
    // Only the fields that differ from a new entry are set, so the comparison also requires the
    // four NULL columns and the album count of 0 to leave default values.
    artists::ArtistEntry bob;
    bob.id = 5;
    bob.name = "Bob";
    bob.track_count = 1;
    EXPECT_EQ((*rows)[1], bob);
}

TEST(ArtistRows, SourceTaggedRowsKeepTheServersTextId) {
    auto conn = open_memory();
    // The id 'srv-7' cannot be turned into a number, so this row is readable only if the id stays
    // text.
    auto stmt = conn->prepare("SELECT 'remote' AS source, 'srv-7' AS id, 'Nina' AS name, 3 AS track_count, "
                              "1 AS album_count, NULL AS artwork_hash, NULL AS artwork_format, NULL AS picture_hash, "
                              "NULL AS picture_url");
    ASSERT_TRUE(stmt);
    const auto rows = library_artists::read_library_artist_rows(*stmt);
    ASSERT_TRUE(rows) << rows.error().message;
    ASSERT_EQ(rows->size(), 1U);
    library_artists::LibraryArtistEntry nina;
    nina.source = "remote";
    nina.id = "srv-7";
    nina.name = "Nina";
    nina.track_count = 3;
    nina.album_count = 1;
    EXPECT_EQ((*rows)[0], nina);
}

TEST(ArtistRows, TheFirstBadColumnFailsTheListing) {
    struct Case {
        std::string sql;
        std::string message;
    };
    // Every case has to begin with "SELECT 1", because the loop cuts off exactly those eight
    // characters to build the tagged statement.
    const std::string head = "SELECT 1 AS id, 'A' AS name, ";
    const std::string tail = ", NULL AS artwork_hash, NULL AS artwork_format, NULL AS picture_hash, NULL AS picture_url";
    const std::string counts = "SELECT 1 AS id, 'A' AS name, 1 AS track_count, 0 AS album_count, ";
    // The last two cases hold a bad picture_hash as well, yet expect picture_url in the message,
    // which pins the order of reading.
    const Case cases[] = {
        {head + "NULL AS track_count, 0 AS album_count" + tail, "error decoding column \"track_count\": unexpected null"},
        {head + "1 AS track_count" + tail, "error decoding column \"album_count\": no such column in the result"},
        {head + "1 AS track_count, 'two' AS album_count" + tail,
         "error decoding column \"album_count\": mismatched types; expected INTEGER, found TEXT"},
        // The picture's address is read before its hash.
        {counts + "NULL AS artwork_hash, NULL AS artwork_format, 7 AS picture_hash, 8 AS picture_url",
         "error decoding column \"picture_url\": mismatched types; expected TEXT, found INTEGER"},
        {counts + "NULL AS artwork_hash, NULL AS artwork_format, 7 AS picture_hash",
         "error decoding column \"picture_url\": no such column in the result"},
    };
    auto conn = open_memory();
    for (const auto& c : cases) {
        auto stmt = conn->prepare(c.sql);
        ASSERT_TRUE(stmt) << c.sql;
        const auto rows = artists::read_artist_rows(*stmt);
        ASSERT_FALSE(rows) << c.sql;
        EXPECT_EQ(rows.error().message, c.message);

        // The same row, source-tagged with its id as text.
        const std::string tagged_sql = "SELECT 'local' AS source, '1'" + c.sql.substr(std::string("SELECT 1").size());
        // "SELECT 1 AS id, ..." has become "SELECT 'local' AS source, '1' AS id, ...", so both
        // readers must report the same column with the same words.
        auto tagged = conn->prepare(tagged_sql);
        ASSERT_TRUE(tagged) << tagged_sql;
        const auto tagged_rows = library_artists::read_library_artist_rows(*tagged);
        ASSERT_FALSE(tagged_rows) << tagged_sql;
        EXPECT_EQ(tagged_rows.error().message, c.message);
    }
}

}  // namespace
}  // namespace larkspin::library
