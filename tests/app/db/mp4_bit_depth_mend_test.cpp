// The mend of stored MP4 bit depths on a real profile database: rows that
// earlier scans gave lossy AAC files a bit depth lose it, ALAC rows keep theirs,
// rows whose file cannot be read here are left to the next scan, and the mark
// the migration writes is taken away once the pass has gone through.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "app/db/migration.hpp"
#include "app/db/migrator.hpp"
#include "app/db/mp4_bit_depth_mend.hpp"
#include "core/repository/profile_fixture.hpp"
#include "support/mp4_codings.hpp"
#include "support/temp_dir.hpp"
#include "db_fixture.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using mp4_bit_depth_mend::Verdict;

// Key of the setting that drives the pass. Its value is the id of the last track dealt with, "0"
// at the start, and a missing row means that there is nothing left to do.
constexpr std::string_view kMark = "scan.mp4_bit_depth_mend";

// Gives each test its own music folder with real MP4 files and its own profile database with one
// library. Rows are written as an earlier scan would have left them, so a test only has to choose
// path, codec and bit depth, and set the mark if the pass is to work.
class Mp4BitDepthMendTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path codings = test::mp4_codings();
        // A fatal failure in SetUp keeps the test body from running, so a missing set of sample
        // files is reported here and not as wrong counts later.
        ASSERT_FALSE(codings.empty());
        for (const char* file : {"aac.m4a", "alac16.m4a"}) fs::copy_file(codings / file, music_.path() / file);
        // Three copies of one lossy file give the resume test separate paths with the same
        // expected verdict.
        for (const char* copy : {"aac1.m4a", "aac2.m4a", "aac3.m4a"}) fs::copy_file(codings / "aac.m4a", music_.path() / copy);
        library_ = db_.library("Music");
    }

    // A track as an earlier scan stored an MP4 file: codec "AAC" with `bit_depth`.
    std::int64_t stored(const std::string& path, std::optional<std::int64_t> bit_depth, std::string codec = "AAC") {
        const std::int64_t id = db_.track({.library_id = library_, .title = path, .file_path = path});
        // The modification time 77 is a marker: a row still at 77 was left alone, while 0 means
        // that the pass handed it to the next scan.
        db_.exec("UPDATE track SET codec = ?, bit_depth = ?, file_modified = 77 WHERE id = ?", codec, bit_depth, id);
        return id;
    }
    std::string local(const char* file) const { return (music_.path() / file).string(); }
    // Writes the mark in the form the migration gives it, an integer kept as text, but with any
    // starting id. It inserts, so it is meant for a database that has no mark yet.
    void mark(const std::string& cursor) {
        db_.exec("INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES (?, ?, 'int', 1)",
                 std::string(kMark), cursor);
    }
    std::optional<std::string> mark_value() {
        return db_.text("SELECT value FROM profile_setting WHERE key = ?", std::string(kMark));
    }
    // An empty result stands for NULL, which is how a cleared bit depth reads.
    std::optional<std::int64_t> bit_depth(std::int64_t id) {
        return db_.integer("SELECT bit_depth FROM track WHERE id = ?", id);
    }
    std::optional<std::int64_t> modified(std::int64_t id) {
        return db_.integer("SELECT file_modified FROM track WHERE id = ?", id);
    }

    test::TempDir music_;
    test::ProfileDb db_;
    std::int64_t library_ = 0;
};

TEST_F(Mp4BitDepthMendTest, ClearsLossyAacKeepsAlacAndLeavesWhatItCannotReadToTheNextScan) {
    const auto aac = stored(local("aac.m4a"), 16);
    const auto alac = stored(local("alac16.m4a"), 16);
    const auto missing = stored(local("gone.m4a"), 16);
    // Not a path on this machine, so the file cannot be opened and the row counts as deferred,
    // like the missing file above.
    const auto share = stored("lsnet://0b6c1f1e-source/Music/a.m4a", 16);
    const auto flac = stored("/music/a.flac", 16, "FLAC");
    // No file exists at this path either, but the bit depth is already NULL, so the row is not a
    // candidate and must not be counted as deferred.
    const auto already = stored(local("aac.m4a") + ".copy", std::nullopt);
    // Starting from 0 puts every track id after the mark, so the whole table is considered.
    mark("0");

    const auto counts = mp4_bit_depth_mend::run(db_.pool(), {}, {});
    EXPECT_TRUE(counts.finished);
    EXPECT_EQ(counts.cleared, 1u);
    EXPECT_EQ(counts.kept, 1u);
    // The counts add up to four of the six rows: the FLAC row and the row without a bit depth are
    // never looked at.
    EXPECT_EQ(counts.deferred, 2u);
    EXPECT_EQ(bit_depth(aac), std::nullopt);
    EXPECT_EQ(bit_depth(alac), 16);
    EXPECT_EQ(bit_depth(flac), 16);
    EXPECT_EQ(bit_depth(already), std::nullopt);
    // A file the pass cannot read keeps its row as it is, but the next scan reads it whole.
    EXPECT_EQ(bit_depth(missing), 16);
    EXPECT_EQ(bit_depth(share), 16);
    // Zero does not match the real modification time, and that is what makes the next scan read
    // the file again.
    EXPECT_EQ(modified(missing), 0);
    EXPECT_EQ(modified(share), 0);
    for (const auto id : {aac, alac, flac, already}) EXPECT_EQ(modified(id), 77) << id;
    EXPECT_EQ(mark_value(), std::nullopt);

    // Done means done: a second open reads nothing and changes nothing.
    db_.exec("UPDATE track SET bit_depth = 16 WHERE id = ?", aac);
    // The lossy row was just given its bit depth back. A working pass would clear it again, so a
    // value that stays shows that the missing mark ended the run at once.
    const auto again = mp4_bit_depth_mend::run(db_.pool(), {}, {});
    EXPECT_TRUE(again.finished);
    EXPECT_EQ(again.cleared + again.kept + again.deferred, 0u);
    EXPECT_EQ(bit_depth(aac), 16);
}

TEST_F(Mp4BitDepthMendTest, APassResumesAfterTheLastTrackItRecordedAndAStopKeepsTheMark) {
    std::vector<std::int64_t> ids;
    for (const char* file : {"aac1.m4a", "aac2.m4a", "aac3.m4a"}) ids.push_back(stored(local(file), 16));
    // Imitates a pass that ended after the first of three tracks. That row keeps its 16 although
    // its file is lossy, which makes any rereading of it visible.
    mark(std::to_string(ids[0]));

    // Stopped before its first batch (the profile closing): nothing changes.
    std::stop_source stopped;
    // The stop is requested before the call, so the outcome does not depend on timing.
    stopped.request_stop();
    const auto halted = mp4_bit_depth_mend::run(db_.pool(), {}, stopped.get_token());
    EXPECT_FALSE(halted.finished);
    // The mark keeps its old value. Removing it here would leave the other two tracks unmended for
    // good.
    EXPECT_EQ(mark_value(), std::to_string(ids[0]));
    for (const auto id : ids) EXPECT_EQ(bit_depth(id), 16) << id;

    // The next open goes on after the recorded track.
    const auto resumed = mp4_bit_depth_mend::run(db_.pool(), {}, {});
    EXPECT_TRUE(resumed.finished);
    // Only ids greater than the recorded one are taken, so two of the three tracks are cleared.
    EXPECT_EQ(resumed.cleared, 2u);
    EXPECT_EQ(bit_depth(ids[0]), 16);
    EXPECT_EQ(bit_depth(ids[1]), std::nullopt);
    EXPECT_EQ(bit_depth(ids[2]), std::nullopt);
    EXPECT_EQ(mark_value(), std::nullopt);
}

TEST_F(Mp4BitDepthMendTest, WithoutTheMarkNoFileIsRead) {
    const auto aac = stored(local("aac.m4a"), 16);
    const auto counts = mp4_bit_depth_mend::run(db_.pool(), {}, {});
    // Having nothing to do counts as finished, so a caller can treat this like a completed pass.
    EXPECT_TRUE(counts.finished);
    EXPECT_EQ(counts.cleared + counts.kept + counts.deferred, 0u);
    EXPECT_EQ(bit_depth(aac), 16);
}

TEST(Mp4BitDepthMendJudge, TellsLossyFromLosslessFromUnread) {
    const fs::path codings = test::mp4_codings();
    ASSERT_FALSE(codings.empty());
    // Lossless is decided by the coding inside the container, not by the extension. A file that is
    // damaged, of another format, missing or without a path gives Unread, which keeps doubtful
    // files from losing their bit depth.
    const std::pair<std::string, Verdict> cases[] = {
        {(codings / "aac.m4a").string(), Verdict::Lossy},
        {(codings / "alac16.m4a").string(), Verdict::Lossless},
        {(codings / "alac24.m4a").string(), Verdict::Lossless},
        {(codings / "flac.mp4").string(), Verdict::Lossless},
        {(codings / "alac-cut-in-entry.m4a").string(), Verdict::Unread},
        {(codings / "tone.wav").string(), Verdict::Unread},
        {(codings / "missing.m4a").string(), Verdict::Unread},
        {"lsnet://0b6c1f1e-source/Music/a.m4a", Verdict::Unread},
        {"", Verdict::Unread},
    };
    for (const auto& [path, verdict] : cases) EXPECT_EQ(mp4_bit_depth_mend::judge(path), verdict) << path;
}

// The migration marks a library only when it holds MP4 rows with a bit depth.
TEST(Mp4BitDepthMendMigration, MarksOnlyALibraryThatHoldsAacRowsWithABitDepth) {
    const auto& set = migrations::profile_migrations();
    // Looked up by description, so migrations added before or after it do not break the test.
    const auto mark = std::find_if(set.begin(), set.end(),
                                   [](const migrations::Migration& m) { return m.description == "mp4 bit depth mend"; });
    ASSERT_NE(mark, set.end());
    // The index of the migration equals the number of migrations before it, so it serves as the
    // length of the set to apply first.
    const auto before_mark = static_cast<std::size_t>(mark - set.begin());
    for (const bool holds : {true, false}) {
        SCOPED_TRACE(holds);
        test::TempDir dir;
        auto pool = test::open_pool(dir.path() / "data.db");
        // The library must hold its rows before the marking migration runs, because that migration
        // looks at the tracks present at that moment.
        ASSERT_TRUE(migrator::run(*pool, test::first(set, before_mark)));
        test::exec(*pool, "INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Music', 1, 1)");
        test::exec(*pool,
                   std::string("INSERT INTO track (library_id, file_path, file_hash, file_size, file_modified, title, "
                               "duration_ms, added_at, codec, bit_depth) VALUES (1, '/m/a.m4a', 'h', 1, 1, 'a', 1, 1, "
                               "'AAC', ") +
                       (holds ? "16" : "NULL") + ")");
        // The full set applies the marking migration and whatever follows it, as an upgrade would.
        ASSERT_TRUE(migrator::run(*pool, set));
        // The value has to be "0", from which the pass begins at the first track. The variant with
        // a NULL bit depth must get no row at all.
        EXPECT_EQ(test::count(*pool, "SELECT COUNT(*) FROM profile_setting WHERE key = 'scan.mp4_bit_depth_mend' "
                                     "AND value = '0' AND value_type = 'int'"),
                  holds ? 1 : 0);
        pool->close();
    }
}

}  // namespace
}  // namespace larkspin
