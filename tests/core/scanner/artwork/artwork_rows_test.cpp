/*
 * Runs the artwork upserts against a real profile database and reads the rows back with SQL. A
 * content hash owns one row, which keeps the source and time of its first writer; its format
 * changes only while it is still "bin". The track test builds on those rows and uses a trigger to
 * show that the link is written just when it changes. The last test stores a format of the wrong
 * type and expects the upsert to stop there.
 */
#include "core/scanner/upserts/artwork.hpp"

#include <gtest/gtest.h>

#include "artwork_fixture.hpp"
#include "core/base/clock.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::scanner {
namespace {

namespace fs = std::filesystem;

using test_support::ArtworkFixture;

class ArtworkRows : public ArtworkFixture {
protected:
    // A failed upsert is reported with its message and then gives 0, so the test carries on with
    // its remaining checks.
    std::int64_t upsert(const std::string& hash, const std::string& format, ArtworkSource source) {
        auto id = upserts::upsert_artwork(conn(), ArtworkInput{hash, format, source});
        EXPECT_TRUE(id) << id.error().message;
        return id.value_or(0);
    }
    // The column name is pasted into the SQL because SQLite binds values, not identifiers; the id
    // is bound.
    std::optional<std::string> column(std::string_view name, std::int64_t id) {
        return db_.text("SELECT " + std::string(name) + " FROM artwork WHERE id = ?", id);
    }
};

TEST_F(ArtworkRows, OneRowPerHashWithItsFirstWritersSourceAndTime) {
    // The inner scope ends the first clock before the second one starts, so the row is stamped
    // 1000 and a rewritten time would show up as 2000.
    std::int64_t first_id = 0;
    {
        larkspin::clock::ScopedTestClock first_clock(1'000);
        first_id = upsert("h1", "jpg", ArtworkSource::Embedded);
    }
    larkspin::clock::ScopedTestClock later(2'000);
    EXPECT_EQ(upsert("h1", "jpg", ArtworkSource::Folder), first_id);
    EXPECT_EQ(upsert("h1", "png", ArtworkSource::Manual), first_id);
    EXPECT_EQ(db_.integer("SELECT COUNT(*) FROM artwork"), 1);
    EXPECT_EQ(column("source", first_id), "embedded");
    EXPECT_EQ(column("format", first_id), "jpg");  // a known format is never replaced
    EXPECT_EQ(db_.integer("SELECT created_at FROM artwork WHERE id = ?", first_id), 1'000);
    const auto other = upsert("h2", "webp", ArtworkSource::Deezer);
    EXPECT_NE(other, first_id);
    EXPECT_EQ(column("source", other), "deezer");
}

TEST_F(ArtworkRows, AnUnknownFormatIsUpgradedOnceKnown) {
    struct Case {
        const char* first;
        const char* then;
        const char* stored;
    };
    const Case cases[] = {{"bin", "png", "png"}, {"bin", "bin", "bin"}, {"jpg", "png", "jpg"}, {"png", "bin", "png"}};
    int n = 0;
    for (const auto& c : cases) {
        // Each case needs its own hash: under a shared one the second case would meet the "png"
        // left by the first and never start from "bin".
        const std::string hash = "format-case-" + std::to_string(n++);
        const auto id = upsert(hash, c.first, ArtworkSource::Embedded);
        upsert(hash, c.then, ArtworkSource::Embedded);
        EXPECT_EQ(column("format", id), c.stored) << c.first << " then " << c.then;
    }
}

TEST_F(ArtworkRows, SetTrackArtworkWritesOnlyARealChange) {
    const auto library = db_.library("Music");
    const auto track = db_.track({.library_id = library, .title = "a"});
    // Every write of the column, even of an equal value, bumps the counter.
    db_.exec("CREATE TABLE writes (n INTEGER)");
    db_.exec("INSERT INTO writes VALUES (0)");
    db_.exec("CREATE TRIGGER count_writes AFTER UPDATE OF artwork_id ON track BEGIN UPDATE writes SET n = n + 1; END");
    const ArtworkInput picture{"hash-a", "jpg", ArtworkSource::Embedded};
    struct Step {
        const char* name;
        std::optional<ArtworkInput> picture;
        std::int64_t writes_after;
        bool has_artwork;
    };
    // The steps run in order on one track, so writes_after is a running total: five calls end at
    // two writes, one for setting the picture and one for clearing it.
    const Step steps[] = {
        {"clearing a track without a picture", std::nullopt, 0, false},
        {"setting a picture", picture, 1, true},
        {"setting the same picture again", picture, 1, true},
        {"clearing it", std::nullopt, 2, false},
        {"clearing again", std::nullopt, 2, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(upserts::set_track_artwork(conn(), track, s.picture));
        EXPECT_EQ(db_.integer("SELECT n FROM writes"), s.writes_after);
        EXPECT_EQ(db_.integer("SELECT artwork_id FROM track WHERE id = ?", track).has_value(), s.has_artwork);
    }
}

// A stored format that is not text fails the upsert instead of reading as "bin"
// and being rewritten.
TEST_F(ArtworkRows, AStoredFormatOfAnotherTypeFailsTheUpsert) {
    const auto id = upsert("h9", "bin", ArtworkSource::Embedded);
    // The cast keeps the same three bytes and changes just the storage class, so comparing the
    // bytes alone would not notice the difference.
    db_.exec("UPDATE artwork SET format = CAST('bin' AS BLOB) WHERE id = ?", id);
    auto again = upserts::upsert_artwork(conn(), ArtworkInput{"h9", "png", ArtworkSource::Embedded});
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().message.find("format"), std::string::npos) << again.error().message;
    // The format is still a blob, which shows that the failed upsert did not replace it with
    // "png".
    EXPECT_EQ(db_.text("SELECT typeof(format) FROM artwork WHERE id = ?", id), "blob");
}

}  // namespace
}  // namespace larkspin::scanner
