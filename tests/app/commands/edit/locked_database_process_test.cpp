// Every command that rewrites a track's file and then its rows, through the
// running program (and the removal of a duplicate, a file moved to the trash
// and then its row) while another program (the sqlite3 shell, as a database
// browser would) holds the profile database's write lock: each answers the
// lock error and leaves the file's bytes as they were, so that the next rescan
// has nothing to bring in; once the lock is let go, each works.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "support/byte_files.hpp"
#include "support/image_files.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_output.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kLocked = "database is locked";

class LockedDatabaseProcess : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(music);
        for (const auto* name : {"rated.mp3", "edited.mp3", "batched.flac", "covered.flac", "sung.flac", "old.flac"})
            make_track(music / name);
        make_track(music / "kept.flac");
        fs::copy_file(music / "kept.flac", music / "copy.flac");
        make_track(root / "new.flac");
        ASSERT_TRUE(test::draw_image(root / "cover.png", "color=c=red:s=64x48"));
        program.emplace(test::clean_session_launch(root));
        ASSERT_FALSE(program->wait_for_address().empty()) << program->report();
        db = test::wait_for_profile_db(root);
        ASSERT_FALSE(db.empty()) << program->report();
        const auto scanned = test::scan_new_library(root, db, music);
        ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err;
        ASSERT_EQ(test::sqlite_answer(db, "SELECT count(*) FROM track"), "8");
    }

    void TearDown() override {
        holder.reset();
        if (program) {
            EXPECT_EQ(program->stop(SIGTERM), 0) << program->report();
        }
    }

    static void make_track(const fs::path& file) {
        ASSERT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                    "sine=frequency=440:duration=1:sample_rate=44100", "-metadata",
                                    "title=" + file.stem().string(), file.string()}));
    }

    std::string id_of(const std::string& name) {
        return test::sqlite_answer(db, "SELECT id FROM track WHERE file_path = '" + (music / name).string() + "'");
    }

    // The sqlite3 shell with the write lock taken (BEGIN IMMEDIATE), kept until
    // release() kills it.
    void hold_the_write_lock() {
        const fs::path held = root / "held";
        fs::remove(held);
        holder.emplace(test::Launch{{"sqlite3", db.string(), "BEGIN IMMEDIATE;", ".shell touch '" + held.string() + "'",
                                     ".shell sleep 300"},
                                    test::program_env(root), root / "holder.out", root / "holder.err"});
        ASSERT_TRUE(test::wait_until([&] { return fs::exists(held); }, 10s)) << holder->report();
    }
    void release() {
        if (holder) holder->stop(SIGKILL);
        holder.reset();
    }

    // `larkspin call` with its own answer files, so that calls may run side by side.
    test::RunResult call(const std::string& command, const std::string& args) {
        return test::run(test::call_launch(root, program->env(), command, args, command), 90s);
    }

    test::TempDir dir;
    fs::path root = dir.path();
    fs::path music = root / "music";
    std::optional<test::Program> program;
    std::optional<test::Program> holder;
    fs::path db;
};

TEST_F(LockedDatabaseProcess, AnEditTheDatabaseRefusesLeavesTheFileAsItWas) {
    struct Case {
        const char* command;
        const char* file;  // in the library folder: the file the command rewrites
        std::function<std::string(const std::string& id)> args;
    };
    const fs::path cover = root / "cover.png";
    const fs::path replacement = root / "new.flac";
    const std::vector<Case> cases = {
        {"set_track_rating", "rated.mp3", [](const std::string& id) { return R"({"trackId":)" + id + R"(,"rating":80})"; }},
        {"update_track_tags", "edited.mp3",
         [](const std::string& id) { return R"({"trackId":)" + id + R"(,"edit":{"title":"Edited"},"fileStamp":null})"; }},
        {"update_tracks_batch", "batched.flac",
         [](const std::string& id) { return R"({"trackIds":[)" + id + R"(],"edit":{"title":"Batched"}})"; }},
        {"update_track_cover", "covered.flac",
         [&](const std::string& id) { return R"({"trackId":)" + id + R"(,"imagePath":")" + cover.string() + R"("})"; }},
        {"save_lyrics", "sung.flac",
         [](const std::string& id) {
             return R"({"trackId":)" + id + R"(,"payload":{"content":"la la la","format":"plain","destination":"tag"}})";
         }},
        {"replace_track_file", "old.flac",
         [&](const std::string& id) {
             return R"({"trackId":)" + id + R"(,"sourcePath":")" + replacement.string() + R"("})";
         }},
        {"move_tracks_to_trash", "copy.flac",
         [&](const std::string& id) {
             return R"({"groups":[{"keep_id":)" + id_of("kept.flac") + R"(,"trash_ids":[)" + id + "]}]}";
         }},
    };
    std::vector<std::string> ids;
    std::vector<std::vector<std::uint8_t>> before;
    for (const auto& c : cases) {
        ids.push_back(id_of(c.file));
        ASSERT_FALSE(ids.back().empty()) << c.file;
        before.push_back(test::read_file(music / c.file));
    }
    const auto new_file = test::read_file(replacement);

    // Side by side: each waits out the database's busy time on its own.
    const auto call_all = [&] {
        std::vector<std::future<test::RunResult>> calls;
        for (std::size_t i = 0; i < cases.size(); ++i)
            calls.push_back(std::async(std::launch::async,
                                       [&, i] { return call(cases[i].command, cases[i].args(ids[i])); }));
        std::vector<test::RunResult> answers;
        for (auto& answered : calls) answers.push_back(answered.get());
        return answers;
    };

    hold_the_write_lock();
    const auto refused = call_all();
    release();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].command);
        const std::string answer = refused[i].out + refused[i].err;
        EXPECT_NE(answer.find(kLocked), std::string::npos) << answer;
        EXPECT_TRUE(test::read_file(music / cases[i].file) == before[i]) << "the file was rewritten";
    }
    EXPECT_TRUE(test::read_file(replacement) == new_file);
    EXPECT_FALSE(fs::exists(music / ".larkspin")) << "the replacement was staged";
    const fs::path app_db = test::find_file_named(root / "data", "app.db");
    EXPECT_EQ(test::sqlite_answer(app_db, "SELECT count(*) FROM lyrics"), "0") << "the lyrics were cached";

    const auto done = call_all();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].command);
        EXPECT_EQ(done[i].status, 0) << done[i].out << done[i].err;
        EXPECT_EQ((done[i].out + done[i].err).find(kLocked), std::string::npos) << done[i].out << done[i].err;
        EXPECT_FALSE(test::read_file(music / cases[i].file) == before[i]) << "the file was not rewritten";
    }
}

}  // namespace
}  // namespace larkspin
