// A tag workshop write that a killed process left unconfirmed, through the
// running program: the journal and library are put back to what a kill between
// the write and its confirmation leaves (the file new, its journal row pending,
// its library row old) and to what a kill before the write leaves (the file old,
// its row pending). Opening the profile again, at start or after a switch back
// to it, leaves both rows pending, and the undo refuses them as interrupted.
// Batches such a run left unsettled are settled at the next start.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "app/db/profile_db_open.hpp"
#include "core/db/pool.hpp"
#include "support/audio_fixture.hpp"
#include "support/fixture_cache.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_output.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::call;

constexpr const char* kSettleRecipe =
    "ffmpeg -f lavfi -i sine=duration=0.4 -metadata title=Alpha Old alpha.flac; "
    "ffmpeg -f lavfi -i sine=duration=0.4 -metadata title=Beta Old beta.flac";

fs::path settle_fixture() {
    static const auto made = test::cached_fixture("workshop-settle", kSettleRecipe, [](const fs::path& dir) {
        for (const auto& [name, title] : {std::pair{"alpha.flac", "Alpha Old"}, std::pair{"beta.flac", "Beta Old"}})
            if (!test::run_tool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=0.4", "-metadata",
                                 std::string("title=") + title, name},
                                dir))
                return false;
        return true;
    });
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : fs::path{};
}

std::string bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string file_title(const fs::path& file) {
    return test::tool_output({"ffprobe", "-v", "error", "-show_entries", "format_tags=title", "-of",
                              "default=nw=1:nk=1", file.string()});
}

class WorkshopSettleProcess : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(music);
        for (const auto* name : {"alpha.flac", "beta.flac"}) fs::copy_file(settle_fixture() / name, music / name);
        ASSERT_NO_FATAL_FAILURE(start());
        sqlite("INSERT INTO library (name, created_at, updated_at) VALUES ('Music', 1, 1); "
               "INSERT INTO library_folder (library_id, path) VALUES (1, '" +
               music.string() + "');");
        const auto scanned = call(dir.path(), "scan_folder", R"({"folderId":1,"deep":false})");
        ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err;
        alpha = sqlite("SELECT id FROM track WHERE file_path LIKE '%alpha.flac';");
        beta = sqlite("SELECT id FROM track WHERE file_path LIKE '%beta.flac';");
        ASSERT_FALSE(alpha.empty());
        ASSERT_FALSE(beta.empty());
    }
    void TearDown() override {
        if (program) { EXPECT_EQ(program->stop(SIGTERM), 0); }
    }

    void start() {
        program.emplace(dir.path());
        ASSERT_FALSE(program->wait_for_address().empty()) << program->report();
        ASSERT_TRUE(test::wait_until([&] { return fs::is_regular_file(db); }, 10s));
        // Calls wait for the start-up step, the settle included.
        ASSERT_EQ(call(dir.path(), "get_profile_setting", R"({"key":"player.volume"})").status, 0);
    }
    void stop() {
        EXPECT_EQ(program->stop(SIGTERM), 0);
        program.reset();
    }
    std::string sqlite(const std::string& sql) { return test::sqlite_answer(db, sql); }

    std::string retitle(const std::string& id, const std::string& from, const std::string& to) {
        return call(dir.path(), "tag_workshop_apply",
                    R"({"profileId":1,"changes":[{"track_id":)" + id + R"(,"values":{"title":")" + to +
                        R"("},"expected":{"title":")" + from + R"("}}],"label":"retitle"})")
            .out;
    }
    std::string undo(const std::string& batch) {
        return call(dir.path(), "tag_workshop_undo", R"({"profileId":1,"batchId":)" + batch + "}").out;
    }
    // The journal of the newest batch as "track:status" pairs, and its id.
    std::string journal() {
        return sqlite("SELECT group_concat(track_id || ':' || status, ' ') FROM (SELECT track_id, status FROM "
                      "tag_workshop_file WHERE batch_id = (SELECT max(id) FROM tag_workshop_batch) ORDER BY id);");
    }
    std::string last_batch() { return sqlite("SELECT max(id) FROM tag_workshop_batch;"); }
    std::string title_row(const std::string& id) { return sqlite("SELECT title FROM track WHERE id = " + id + ";"); }
    // What a kill between the write and its confirmation leaves: the newest
    // batch's rows pending without a hash, and the library rows as before.
    // Through the program's own database layer, whose full-text tokenizer the
    // track table's triggers need. The profile must not be open in the program.
    void unconfirm_newest_batch() {
        auto opened = profile_db::open(db, data / "app.db");
        ASSERT_TRUE(opened) << opened.error().to_string();
        auto done = (*opened)->with_connection([&](db::SqliteConnection& conn) {
            return conn.exec("UPDATE tag_workshop_file SET status = 'pending', hash_after = NULL "
                             "WHERE batch_id = (SELECT max(id) FROM tag_workshop_batch);"
                             "UPDATE track SET title = 'Alpha Old' WHERE id = " + alpha + ";"
                             "UPDATE track SET title = 'Beta Old' WHERE id = " + beta + ";");
        });
        EXPECT_TRUE(done) << done.error().message;
        opened->close();
    }

    test::TempDir dir;
    fs::path music = dir.path() / "music";
    fs::path data = dir.path() / "data" / "app.larkspin" / "larkspin";
    fs::path db = data / "profiles" / "1" / "data.db";
    std::optional<test::Program> program;
    std::string alpha;
    std::string beta;
};

TEST_F(WorkshopSettleProcess, AnInterruptedWriteStaysPendingAndTheUndoRefusesItAsInterrupted) {
    const std::string beta_before = bytes_of(music / "beta.flac");
    const auto applied =
        call(dir.path(), "tag_workshop_apply",
             R"({"profileId":1,"changes":[{"track_id":)" + alpha +
                 R"(,"values":{"title":"Alpha New"},"expected":{"title":"Alpha Old"}},{"track_id":)" + beta +
                 R"(,"values":{"title":"Beta New"},"expected":{"title":"Beta Old"}}],"label":"killed"})");
    ASSERT_NE(applied.out.find(R"("written":2)"), std::string::npos) << applied.out;
    const std::string batch = last_batch();
    const std::string pending = alpha + ":pending " + beta + ":pending";

    // Switched away, changed while closed, switched back: the rows stay as they were left.
    ASSERT_EQ(call(dir.path(), "create_profile", R"({"input":{"name":"Second"}})").status, 0);
    ASSERT_EQ(call(dir.path(), "switch_profile", R"({"profileId":2})").status, 0);
    ASSERT_NO_FATAL_FAILURE(unconfirm_newest_batch());
    write_bytes(music / "beta.flac", beta_before);
    ASSERT_EQ(journal(), pending);
    ASSERT_EQ(call(dir.path(), "switch_profile", R"({"profileId":1})").status, 0);
    EXPECT_EQ(journal(), pending);

    // A new start opens the profile again and leaves them pending as well.
    stop();
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(journal(), pending);
    EXPECT_EQ(title_row(alpha), "Alpha Old");
    EXPECT_EQ(title_row(beta), "Beta Old");

    const std::string alpha_path = (music / "alpha.flac").string();
    const std::string beta_path = (music / "beta.flac").string();
    EXPECT_EQ(undo(batch), R"({"restored":0,"refused":[{"track_id":)" + alpha + R"(,"file_path":")" + alpha_path +
                               R"(","reason":"interrupted"},{"track_id":)" + beta + R"(,"file_path":")" +
                               beta_path + R"(","reason":"interrupted"}],"cancelled":false,"done":false})");
    EXPECT_EQ(journal(), pending);
    EXPECT_EQ(file_title(music / "alpha.flac"), "Alpha New\n") << "an unconfirmed write is not undone";
    EXPECT_EQ(bytes_of(music / "beta.flac"), beta_before);
}

// Batches as a killed apply or undo leaves them, before its settle: an empty one
// and one whose only file was refused (the apply's end removes both), one whose
// files are all back or refused (the undo's end stamps it), one that keeps a
// pending file. The next start settles them as those ends would have.
TEST_F(WorkshopSettleProcess, AtStartTheBatchesARunLeftUnsettledAreSettled) {
    ASSERT_NE(retitle(alpha, "Alpha Old", "Alpha New").find(R"("written":1)"), std::string::npos);
    const std::string kept = last_batch();
    stop();
    sqlite("INSERT INTO tag_workshop_batch (id, created_at, label) VALUES (101, 1, 'empty'), (102, 1, 'refused'), "
           "(103, 1, 'undone'), (104, 1, 'pending'); "
           "INSERT INTO tag_workshop_file (batch_id, track_id, file_path, status, error) VALUES "
           "(102, " + beta + ", 'b', 'failed', 'tag write failed: no'), (103, " + beta + ", 'b', 'undone', NULL), "
           "(103, " + beta + ", 'b', 'failed', 'tag write failed: no'), (104, " + beta + ", 'b', 'pending', NULL), "
           "(104, " + beta + ", 'b', 'failed', 'tag write failed: no');");

    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(sqlite("SELECT group_concat(id || ':' || (undone_at IS NOT NULL), ' ') FROM (SELECT id, undone_at "
                     "FROM tag_workshop_batch ORDER BY id);"),
              kept + ":0 103:1 104:0");
    EXPECT_EQ(sqlite("SELECT group_concat(status, ' ') FROM (SELECT status FROM tag_workshop_file WHERE batch_id = "
                     "104 ORDER BY id);"),
              "pending failed")
        << "a pending file stays pending";
    EXPECT_NE(test::program_logs(dir.path()).find("tag workshop settled batches left unsettled"), std::string::npos);
}

}  // namespace
}  // namespace larkspin
