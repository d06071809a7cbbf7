// The artist picture batch through the running program, many at once: each
// paces itself through the library's artists, yet a command that needs the
// blocking pool is answered while all of them still run, and the program's exit
// ends them. The services point at a loopback port where nothing listens, so
// every artist's lookups fail at once and only the pauses make a batch long.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_port.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// With the 200 ms pause after each, a batch takes well over 20 s.
constexpr int kArtists = 120;

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class ArtistBatchProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
        ASSERT_TRUE(test::wait_until([&] { return call("get_offline_mode").status == 0; }, 20s)) << program.report();
        const auto refused = test::free_loopback_port();
        ASSERT_TRUE(refused);
        const std::string base = "http://127.0.0.1:" + std::to_string(*refused);
        test::sqlite_answer(root / "data" / "app.larkspin" / "larkspin" / "app.db",
                            "INSERT OR REPLACE INTO app_setting (key, value, value_type, updated_at) VALUES "
                            "('deezer.api_base', '" + base + "', 'string', 0), "
                            "('theaudiodb.api_base', '" + base + "/api/v1/json', 'string', 0), "
                            "('lastfm.api_base', '" + base + "/2.0/', 'string', 0)");
        std::string artists = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                              std::to_string(kArtists) +
                              ") INSERT INTO artist (name, canonical_name) SELECT 'Artist ' || i, 'artist ' || i FROM n;"
                              " SELECT count(*) FROM artist;";
        ASSERT_EQ(test::sqlite_answer(profile_db(), artists), std::to_string(kArtists));
    }
    void TearDown() override {
        if (!program.exit_status()) {
            EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
        }
    }

    fs::path profile_db() const { return root / "data" / "app.larkspin" / "larkspin" / "profiles" / "1" / "data.db"; }

    test::RunResult call(const std::string& command, const std::string& args = "{}") {
        return test::call(root, command, args, program.env());
    }

    // A `larkspin call` of the batch, left running until it is answered.
    std::unique_ptr<test::Program> start_batch(int i) {
        const auto folder = dir.path() / ("batch-" + std::to_string(i));
        fs::create_directories(folder);
        return std::make_unique<test::Program>(
            test::Launch{{test::larkspin_binary().string(), "call", "batch_fetch_missing_artist_pictures", "{}"},
                         program.env(), folder / "out.txt", folder / "err.txt"});
    }

    test::TempDir dir;
    fs::path root = dir.path() / "home";
    test::Program program{test::clean_session_launch(root)};
};

TEST_F(ArtistBatchProcess, ACommandOnTheBlockingPoolIsAnsweredWhileManyBatchesPaceThemselves) {
    // More batches than the blocking pool has threads (one per core).
    const int batches = std::max(20, static_cast<int>(std::thread::hardware_concurrency()) + 5);
    std::vector<std::unique_ptr<test::Program>> running;
    for (int i = 0; i < batches; ++i) running.push_back(start_batch(i));
    const auto listed = [&] { return occurrences(call("list_tasks").out, R"("kind":"enrichment")"); };
    EXPECT_TRUE(test::wait_until([&] { return listed() == static_cast<std::size_t>(batches); }, 20s))
        << "batch tasks listed: " << listed();

    const auto asked = std::chrono::steady_clock::now();
    const auto tracks = call("list_library_tracks");
    const auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_EQ(tracks.status, 0) << tracks.out << tracks.err;
    EXPECT_NE(tracks.out.find(R"("items":[])"), std::string::npos) << tracks.out;
    int still_running = 0;
    for (auto& batch : running) still_running += batch->exit_status() ? 0 : 1;
    EXPECT_EQ(still_running, batches) << "answered after "
                                      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_LT(took, 5s);

    // The exit ends every batch, most of them waiting out their pause; each
    // call is answered with its count (nothing listens, so no picture).
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
    EXPECT_TRUE(test::wait_until(
        [&] { return std::all_of(running.begin(), running.end(), [](auto& b) { return b->exit_status().has_value(); }); },
        10s));
    for (int i = 0; i < batches; ++i) {
        EXPECT_EQ(running[i]->exit_status(), 0) << running[i]->report();
        EXPECT_EQ(test::read_text(dir.path() / ("batch-" + std::to_string(i)) / "out.txt"), "0\n")
            << running[i]->report();
    }
}

// A batch lets go of its task before it answers: a caller that lists the tasks
// as soon as it has the count no longer finds the batch there.
TEST_F(ArtistBatchProcess, TheTaskListNoLongerHoldsABatchThatHasAnswered) {
    ASSERT_EQ(test::sqlite_answer(profile_db(), "DELETE FROM artist WHERE id > 2; SELECT count(*) FROM artist"), "2");
    for (int round = 0; round < 5; ++round) {
        const auto batch = call("batch_fetch_missing_artist_pictures");
        ASSERT_EQ(batch.status, 0) << batch.out << batch.err;
        EXPECT_EQ(batch.out, "0");
        EXPECT_EQ(call("list_tasks").out, "[]") << "round " << round;
    }
}

}  // namespace
}  // namespace larkspin
