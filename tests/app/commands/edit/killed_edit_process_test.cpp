// The program killed at moments spread over an edit that rewrites files (a
// title of 150,000 characters, a rating of an MP3, a batch edit of every
// track), then started again and one plain rescan run: every row says what its
// file says, as mutagen reads it. A trigger makes the row writes of the edits
// slow, as a large library's own triggers do, so that most kills land between
// the file write and the commit of its rows.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/audio_fixture.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_output.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One line per file: path, title length, its first and last 12 characters, the
// first POPM rating ("-" without one), as the rows query below writes them.
constexpr const char* kFileFacts = R"PY(
import sys, mutagen, mutagen.id3
for path in sorted(sys.argv[1:]):
    f = mutagen.File(path)
    if isinstance(f.tags, mutagen.id3.ID3):
        title = str(f.tags['TIT2'].text[0]) if 'TIT2' in f.tags else ''
        popm = f.tags.getall('POPM')
        rating = str(popm[0].rating) if popm else '-'
    else:
        title = (f.tags or {}).get('title', [''])[0]
        rating = '-'
    print('%s|%d|%s|%s|%s' % (path, len(title), title[:12], title[-12:], rating))
)PY";

constexpr const char* kRowFacts =
    "SELECT file_path || '|' || length(title) || '|' || substr(title, 1, 12) || '|' || substr(title, -12) || '|' "
    "|| ifnull(rating, '-') FROM track ORDER BY file_path";

// Slow row writes: a count over a product of a test table, on every change of a
// title or a rating.
constexpr const char* kSlowRows =
    "CREATE TABLE IF NOT EXISTS slow_rows (n INTEGER);"
    "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 2000) "
    "INSERT INTO slow_rows SELECT n FROM c WHERE NOT EXISTS (SELECT 1 FROM slow_rows);"
    "CREATE TRIGGER IF NOT EXISTS slow_title AFTER UPDATE OF title ON track "
    "BEGIN SELECT count(*) FROM slow_rows a, slow_rows b; END;"
    "CREATE TRIGGER IF NOT EXISTS slow_rating AFTER UPDATE OF rating ON track "
    "BEGIN SELECT count(*) FROM slow_rows a, slow_rows b; END;";

class KilledEditProcess : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(music);
        for (int i = 0; i < 4; ++i) make_track("t" + std::to_string(i) + ".mp3", {"-c:a", "libmp3lame"});
        for (int i = 0; i < 2; ++i) make_track("f" + std::to_string(i) + ".flac", {});
        start();
        db = test::wait_for_profile_db(root);
        ASSERT_FALSE(db.empty()) << program->report();
        const auto scanned = test::scan_new_library(root, db, music);
        ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err;
        ASSERT_EQ(test::sqlite_answer(db, "SELECT count(*) FROM track"), "6");
        ASSERT_EQ(rows(), files()) << "the first scan stores what the files say";
    }

    void TearDown() override {
        if (program) {
            EXPECT_EQ(program->stop(SIGTERM), 0) << program->report();
        }
    }

    void make_track(const std::string& name, std::vector<std::string> codec) {
        std::vector<std::string> args = {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=1",
                                         "-metadata", "title=" + name};
        args.insert(args.end(), codec.begin(), codec.end());
        args.push_back((music / name).string());
        ASSERT_TRUE(test::run_tool(args));
        paths.push_back((music / name).string());
    }

    void start() {
        program.emplace(root);
        ASSERT_TRUE(test::wait_for_active_profile(*program, root, 1)) << program->report();
    }

    std::string rows() { return test::sqlite_answer(db, kRowFacts); }
    std::string files() {
        std::vector<std::string> argv = {"/usr/bin/python3", "-c", kFileFacts};
        argv.insert(argv.end(), paths.begin(), paths.end());
        std::string out = test::tool_output(argv);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    std::string id_of(const std::string& name) {
        return test::sqlite_answer(db, "SELECT id FROM track WHERE file_path = '" + (music / name).string() + "'");
    }

    // The arguments go through standard input: a long title is more than one
    // command-line argument may hold.
    test::Launch call_launch(const std::string& command, const std::string& args) {
        return test::call_launch(root, test::program_env(root), command, args, "edit");
    }

    // One call undisturbed, for how long it takes on this machine, then `kills`
    // calls, each with the program killed at a moment spread from the call's
    // start to a little past its end, the program started again and the library
    // rescanned (not deep). `args` makes the arguments of the call numbered n.
    void kill_during(const std::string& command, const std::function<std::string(int)>& args, int kills) {
        test::sqlite_answer(db, kSlowRows);
        const auto started = std::chrono::steady_clock::now();
        const auto undisturbed = test::run(call_launch(command, args(0)));
        ASSERT_EQ(undisturbed.status, 0) << undisturbed.out << undisturbed.err;
        const auto took =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
        std::cout << command << " took " << took.count() << " µs\n";
        for (int kill = 0; kill < kills; ++kill) {
            const auto delay = took * (2 * kill + 1) / (2 * kills);
            SCOPED_TRACE(command + " killed " + std::to_string(delay.count()) + " µs in");
            {
                test::Program under_way(call_launch(command, args(kill + 1)));
                std::this_thread::sleep_for(delay);
                ASSERT_EQ(program->stop(SIGKILL), 128 + SIGKILL);
            }
            program.reset();
            start();
            test::sqlite_answer(db, "DROP TRIGGER slow_title; DROP TRIGGER slow_rating;");
            const auto rescan = test::call(root, "rescan_library", R"({"libraryId":1,"deep":false})");
            ASSERT_EQ(rescan.status, 0) << rescan.out << rescan.err;
            EXPECT_EQ(rows(), files()) << rescan.out;
            test::sqlite_answer(db, kSlowRows);
        }
    }

    test::TempDir dir;
    fs::path root = dir.path();
    fs::path music = root / "music";
    std::vector<std::string> paths;
    std::optional<test::Program> program;
    fs::path db;
};

// A title of 150,000 characters, its number at both ends.
std::string long_title(int n) {
    const std::string mark = "Edit " + std::to_string(n) + " ";
    return mark + std::string(150000, 'x') + " " + mark;
}

TEST_F(KilledEditProcess, ATitleEditKilledAtAnyMomentLeavesARowARescanMends) {
    const std::string track = id_of("t0.mp3");
    kill_during(
        "update_track_tags",
        [&](int n) {
            return R"({"trackId":)" + track + R"(,"edit":{"title":")" + long_title(n) + R"("},"fileStamp":null})";
        },
        5);
}

TEST_F(KilledEditProcess, ARatingKilledAtAnyMomentLeavesARowARescanMends) {
    const std::string track = id_of("t1.mp3");
    kill_during(
        "set_track_rating",
        [&](int n) { return R"({"trackId":)" + track + R"(,"rating":)" + std::to_string(1 + 50 * n) + "}"; }, 5);
}

TEST_F(KilledEditProcess, ABatchEditKilledAtAnyMomentLeavesRowsARescanMends) {
    std::string ids;
    for (const auto* name : {"t0.mp3", "t1.mp3", "t2.mp3", "t3.mp3", "f0.flac", "f1.flac"})
        ids += (ids.empty() ? "" : ",") + id_of(name);
    kill_during(
        "update_tracks_batch",
        [&](int n) {
            return R"({"trackIds":[)" + ids + R"(],"edit":{"title":"Batch )" + std::to_string(n) + " " +
                   std::string(20000, 'y') + R"("}})";
        },
        5);
}

}  // namespace
}  // namespace larkspin
