// Backfill markers and attempt counters in a real profile database: the keys, the
// life of a pass over several scans, the counter parsing and the failures that
// must never stop a scan.
#include "app/scan/progress.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/base/clock.hpp"
#include "core/db/profile_connection.hpp"
#include "core/repository/profile_fixture.hpp"
#include "support/log_capture.hpp"

namespace larkspin::scan::progress {
namespace {

// The clock stands still at this time, so a row the code under test writes carries it as
// updated_at, while a row planted by store() carries 1. The last part of a setting() string
// therefore tells which of the two touched the row last.
constexpr std::int64_t kBackfillTestNow = 1'800'000'000'123;

// The clock is declared before the database, so it is already fixed when the database is built and
// is released only after the database is gone.
class Backfill : public ::testing::Test {
protected:
    // Joins the row into one string, such as "3|int|1800000000123", so one comparison checks
    // value, type and time together. A missing key gives nullopt, which is how the tests tell that
    // nothing was written.
    std::optional<std::string> setting(const std::string& key) {
        return db_.text("SELECT value || '|' || value_type || '|' || updated_at FROM profile_setting WHERE key = ?",
                        key);
    }
    void store(const std::string& key, const std::string& value) {
        // A plain INSERT: a test that stores one key repeatedly has to delete the row first, as
        // the counter parsing loop does. The type is 'string' on purpose, because the code under
        // test creates its own rows as 'int' or 'bool', and a surviving 'string' shows that an
        // existing row was updated.
        db_.exec("INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES (?, ?, 'string', 1)", key,
                 value);
    }
    // A pool on the same database that refuses every request.
    std::shared_ptr<db::Pool> closed_pool() {
        auto pool = db::Pool::open(profile_db::pool_options(db_.dir() / "data.db", db_.dir() / "app.db"));
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and would
        // not compile in a function that returns a pool.
        EXPECT_TRUE(pool);
        (*pool)->close();
        // The pool object lives on after close(), so calls on it fail with PoolClosed while the
        // fixture's own pool stays usable.
        return *pool;
    }

    clock::ScopedTestClock clock_{kBackfillTestNow};
    test::ProfileDb db_;
};

TEST_F(Backfill, KeysNameKindAndFolder) {
    // The order of this table is part of the test: entry i has to equal kBackfillKinds[i]. The
    // texts go into stored keys, so changing one would orphan the markers already in a profile.
    const std::pair<BackfillKind, const char*> kinds[] = {
        {BackfillKind::Rg, "rg_backfill"},         {BackfillKind::Tag, "tag_backfill"},
        {BackfillKind::Genre, "genre_backfill"},   {BackfillKind::Totals, "totals_backfill"},
        {BackfillKind::Artist, "artist_backfill"}, {BackfillKind::Cover, "cover_backfill"},
        {BackfillKind::LegacyText, "legacy_text_backfill"},
    };
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        EXPECT_EQ(kBackfillKinds[i], kinds[i].first);
        EXPECT_EQ(kind_text(kinds[i].first), kinds[i].second);
    }
    EXPECT_EQ(done_key(BackfillKind::Totals, 7), "scan.totals_backfill_done.7");
    EXPECT_EQ(attempts_key(BackfillKind::LegacyText, 12), "scan.legacy_text_backfill_attempts.12");
}

TEST_F(Backfill, PassCompletedFirstTimeIsMarkedDone) {
    for (const BackfillKind kind : kBackfillKinds) {
        // The last argument is the skip flag; false asks the database. With no rows stored, the
        // marker comes back needed with 0 attempts.
        const BackfillMarker marker = read_marker(db_.pool(), kind, 3, false);
        EXPECT_EQ(marker, (BackfillMarker{done_key(kind, 3), attempts_key(kind, 3), 0, true}));
        // The two flags are cancelled and held back, in that order. Both false means that the pass
        // ran to its end, which writes the done row and leaves the attempts row absent.
        record_marker(db_.pool(), 3, marker, false, false);
        EXPECT_EQ(setting(marker.done_key), "true|bool|" + std::to_string(kBackfillTestNow));
        EXPECT_EQ(setting(marker.attempts_key), std::nullopt);
        EXPECT_FALSE(read_marker(db_.pool(), kind, 3, false).needed);
    }
    // Another folder's passes are its own.
    EXPECT_TRUE(read_marker(db_.pool(), BackfillKind::Tag, 4, false).needed);
}

TEST_F(Backfill, AnyDoneValueCountsAndSkipReadsNothing) {
    // The presence of the row decides, not its value: even "false" and an empty text count as
    // done.
    store("scan.genre_backfill_done.5", "false");
    store("scan.cover_backfill_done.5", "");
    EXPECT_FALSE(read_marker(db_.pool(), BackfillKind::Genre, 5, false).needed);
    EXPECT_FALSE(read_marker(db_.pool(), BackfillKind::Cover, 5, false).needed);

    // Skipped passes touch no database: a pool that refuses everything is fine.
    auto& logs = test::LogCapture::instance();
    // The log capture is shared by the whole process, so the test compares counts before and after
    // instead of expecting zero.
    const std::size_t warnings = logs.count("larkspin_lib::commands::scan::progress");
    auto closed = closed_pool();
    const BackfillMarker skipped = read_marker(*closed, BackfillKind::Rg, 5, true);
    // Needed is false here only because of the skip flag. A read that had really reached the
    // closed pool would have logged a warning and returned needed = true.
    EXPECT_EQ(skipped, (BackfillMarker{"scan.rg_backfill_done.5", "scan.rg_backfill_attempts.5", 0, false}));
    record_marker(*closed, 5, skipped, false, false);
    EXPECT_EQ(logs.count("larkspin_lib::commands::scan::progress"), warnings);
}

TEST_F(Backfill, HeldBackThriceThenDone) {
    const std::string done = done_key(BackfillKind::Artist, 9);
    const std::string attempts = attempts_key(BackfillKind::Artist, 9);
    // Each round reads the count the previous one wrote: scan 1 reads 0 and stores 1, scan 2 reads
    // 1 and stores 2, scan 3 reads 2 and stores 3. Reaching 3 also writes the done row, so a pass
    // that keeps being held back is given up instead of running on every scan.
    for (std::int64_t scan = 1; scan <= 3; ++scan) {
        const BackfillMarker marker = read_marker(db_.pool(), BackfillKind::Artist, 9, false);
        ASSERT_TRUE(marker.needed) << "scan " << scan;
        EXPECT_EQ(marker.attempts, scan - 1);
        record_marker(db_.pool(), 9, marker, false, true);
        EXPECT_EQ(setting(attempts), std::to_string(scan) + "|int|" + std::to_string(kBackfillTestNow));
        EXPECT_EQ(setting(done).has_value(), scan == 3) << "scan " << scan;
    }
    EXPECT_FALSE(read_marker(db_.pool(), BackfillKind::Artist, 9, false).needed);
}

TEST_F(Backfill, CancelledOrUnneededScanWritesNothing) {
    const BackfillMarker needed = read_marker(db_.pool(), BackfillKind::Tag, 2, false);
    // Cancellation outranks the held-back flag: neither combination may count as an attempt, or
    // three cancelled scans would retire a pass that never finished.
    record_marker(db_.pool(), 2, needed, true, false);
    record_marker(db_.pool(), 2, needed, true, true);
    const BackfillMarker unneeded = read_marker(db_.pool(), BackfillKind::Rg, 2, true);
    record_marker(db_.pool(), 2, unneeded, false, false);
    record_marker(db_.pool(), 2, unneeded, false, true);
    // One count covers both kinds and both key forms, done and attempts.
    EXPECT_EQ(db_.integer("SELECT COUNT(*) FROM profile_setting WHERE key LIKE 'scan.%'"), 0);
}

TEST_F(Backfill, CounterParsing) {
    struct Case {
        const char* stored;
        std::int64_t expected;
    };
    // A value counts when the whole text is one optional sign followed by digits and fits a signed
    // 64-bit integer. Anything else reads as 0, and a number one past either end of the range is
    // not clamped: 9223372036854775807 is kept, 9223372036854775808 gives 0.
    const Case cases[] = {
        {"12", 12},
        {"+12", 12},
        {"-12", -12},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", 0},
        {"-9223372036854775809", 0},
        {"", 0},
        {"+", 0},
        {"-", 0},
        {"+-1", 0},
        {" 1", 0},
        {"1 ", 0},
        {"1a", 0},
        {"1.5", 0},
        {"true", 0},
    };
    for (const auto& c : cases) {
        db_.exec("DELETE FROM profile_setting WHERE key = 'scan.test_attempts.1'");
        store("scan.test_attempts.1", c.stored);
        EXPECT_EQ(read_counter(db_.pool(), "scan.test_attempts.1", 1), c.expected) << '"' << c.stored << '"';
    }
    // A missing row reads as 0 just like an unreadable one, so callers need no separate case for
    // the first scan.
    EXPECT_EQ(read_counter(db_.pool(), "scan.absent_attempts.1", 1), 0);
}

// A new row is an integer setting; an existing row takes the new value and time
// and keeps its own value type.
TEST_F(Backfill, WriteCounterReplacesTheRow) {
    ASSERT_TRUE(write_counter(db_.pool(), "scan.root_was_mount.4", 0));
    EXPECT_EQ(setting("scan.root_was_mount.4"), "0|int|" + std::to_string(kBackfillTestNow));
    store("scan.rg_backfill_attempts.4", "garbage");
    ASSERT_TRUE(write_counter(db_.pool(), "scan.rg_backfill_attempts.4", -3));
    // The planted text "garbage" is replaced without being parsed, and the type stays 'string'
    // from store() where a new row would have had 'int'.
    EXPECT_EQ(setting("scan.rg_backfill_attempts.4"), "-3|string|" + std::to_string(kBackfillTestNow));
    ASSERT_TRUE(write_counter(db_.pool(), "scan.rg_backfill_attempts.4", 5));
    EXPECT_EQ(setting("scan.rg_backfill_attempts.4"), "5|string|" + std::to_string(kBackfillTestNow));

    // A done marker written over a row that appeared after the marker was read
    // keeps that row's type too.
    const BackfillMarker marker = read_marker(db_.pool(), BackfillKind::Genre, 4, false);
    ASSERT_TRUE(marker.needed);
    // Planted between the read and the record, the way another writer could slip in. The record
    // must then update the row instead of failing on the existing key.
    store(marker.done_key, "no");
    record_marker(db_.pool(), 4, marker, false, false);
    EXPECT_EQ(setting(marker.done_key), "true|string|" + std::to_string(kBackfillTestNow));
}

// A stored counter at the top of the range must not wrap into a negative count
// that would keep the pass needed for ever.
TEST_F(Backfill, CounterAtTheTopStaysThere) {
    store("scan.cover_backfill_attempts.6", "9223372036854775807");
    const BackfillMarker marker = read_marker(db_.pool(), BackfillKind::Cover, 6, false);
    ASSERT_EQ(marker.attempts, INT64_MAX);
    // One more attempt would overflow the signed counter, so the stored value stays at INT64_MAX.
    // That is still past the limit of three, and the done row is written.
    record_marker(db_.pool(), 6, marker, false, true);
    EXPECT_EQ(setting("scan.cover_backfill_attempts.6"),
              "9223372036854775807|string|" + std::to_string(kBackfillTestNow));
    EXPECT_TRUE(setting("scan.cover_backfill_done.6").has_value());
}

TEST_F(Backfill, DatabaseFailuresAreLoggedAndNeverStopTheScan) {
    auto& logs = test::LogCapture::instance();
    // Only text after this offset is searched, so equal warnings from earlier tests cannot satisfy
    // the checks.
    const std::size_t start = logs.text().size();
    // The message followed by its fields, in the order the log line carries them.
    const auto warned = [&](const std::string& message, const std::string& key) {
        const std::string since = logs.text().substr(start);
        const auto at = since.find("larkspin_lib::commands::scan::progress: " + message + " err=");
        if (at == std::string::npos) return false;
        // Cuts out the single log line. The error text after "err=" is left free, while the end of
        // the line has to name exactly this folder and key.
        const std::string line = since.substr(at, since.find('\n', at) - at);
        return line.ends_with(" folder_id=8 key=" + key);
    };
    auto closed = closed_pool();

    // The done row and the counter are read separately and each failure logs its own warning. The
    // result leans towards working again: needed, with 0 attempts.
    const BackfillMarker marker = read_marker(*closed, BackfillKind::Totals, 8, false);
    EXPECT_EQ(marker, (BackfillMarker{"scan.totals_backfill_done.8", "scan.totals_backfill_attempts.8", 0, true}));
    EXPECT_TRUE(warned("could not read a backfill marker; running the pass again", "scan.totals_backfill_done.8"));
    EXPECT_TRUE(warned("could not read a backfill counter", "scan.totals_backfill_attempts.8"));

    // The third held-back scan whose counter cannot be written still goes on to
    // the done marker, which cannot be written either.
    record_marker(*closed, 8, BackfillMarker{marker.done_key, marker.attempts_key, 2, true}, false, true);
    EXPECT_TRUE(warned("could not record a backfill attempt", "scan.totals_backfill_attempts.8"));
    EXPECT_TRUE(warned("could not persist a backfill marker (non-fatal); the next scan will run the pass again",
                       "scan.totals_backfill_done.8"));

    // Called directly, write_counter hands the error back, which lets the test check its kind.
    auto written = write_counter(*closed, "scan.totals_backfill_attempts.8", 1);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, DatabaseError::Kind::PoolClosed);
}

}  // namespace
}  // namespace larkspin::scan::progress
