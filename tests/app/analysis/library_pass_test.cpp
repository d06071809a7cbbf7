/*
 * Exercises the library analysis pass from request to stored rows, through the commands where
 * possible and by direct calls where timing or a failure has to be controlled. The run state and
 * the cancel flag belong to the process, not to a test's profile, so tests that start background
 * work wait for it to end before they finish. HeldAnalysis stops a pass inside a track, and
 * HeldPool keeps the pool's thread busy so that a request can be cancelled before it starts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/analysis/background.hpp"
#include "app/analysis/library_pass.hpp"
#include "app/analysis/run_state.hpp"
#include "app/analysis/storage.hpp"
#include "app/analysis/analysis_fixture.hpp"
#include "app/scan/background_analysis.hpp"
#include "app/state/app_state.hpp"
#include "app/tasks/registry.hpp"
#include "support/held_pool.hpp"
#include "support/network_cache.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

using LibraryPassTest = AnalysisFixture;

// The harness runtime's blocking threads.
constexpr std::size_t kHarnessBlockingThreads = 1;

TEST_F(LibraryPassTest, AnalyzesEveryTrackWithCurrentVersionsAndReportsEachOne) {
    const auto answer = h.call("analyze_library");
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, R"({"processed":3,"failed":0,"skipped":0,"cancelled":false})");
    // Equal minimum and maximum show that the three rows carry the same version. The last column
    // is 1 only if no row's peak fails the comparison, since one failure would make the minimum 0.
    EXPECT_EQ(sqlite3("SELECT COUNT(*), MIN(analysis_version), MAX(analysis_version), MIN(bandwidth_version), "
                      "MAX(bandwidth_version), MIN(peak > 0.05) FROM track_analysis"),
              "3|4|4|1|1|1\n");
    // The stored gain brings each track to -18 LUFS.
    EXPECT_EQ(sqlite3("SELECT COUNT(*) FROM track_analysis WHERE abs(replay_gain_db + 18 + loudness_lufs) < 1e-9"),
              "3\n");
    // In track id order.
    const auto a = count("SELECT MIN(id) FROM track"), c = count("SELECT MAX(id) FROM track"), b = 6 - a - c;
    // The ids in a fresh table are 1, 2 and 3, which sum to 6, so the middle one is 6 - 1 - 3 = 2.
    // Three tracks give four events: one as each track is taken up, counting those already done,
    // and a closing one with no current track.
    EXPECT_EQ(progress_events(),
              (std::vector<std::string>{
                  R"({"processed":0,"total":3,"current_track_id":)" + std::to_string(a) + R"(,"failed":0})",
                  R"({"processed":1,"total":3,"current_track_id":)" + std::to_string(b) + R"(,"failed":0})",
                  R"({"processed":2,"total":3,"current_track_id":)" + std::to_string(c) + R"(,"failed":0})",
                  R"({"processed":3,"total":3,"current_track_id":null,"failed":0})"}));

    // Everything is current now: a second pass finds nothing to do.
    const auto again = h.call("analyze_library");
    EXPECT_EQ(again.json, R"({"processed":0,"failed":0,"skipped":0,"cancelled":false})");
    // A pass with no work still sends its closing event.
    EXPECT_EQ(progress_events(),
              std::vector<std::string>{R"({"processed":0,"total":0,"current_track_id":null,"failed":0})"});
}

TEST_F(LibraryPassTest, SelectsOldRowsAndLosslessRowsWithoutACurrentCutoff) {
    ASSERT_TRUE(h.call("analyze_library").ok);
    const auto a = id_of("a.flac"), b = id_of("b.flac"), c = id_of("c.mp3");
    // The version is one behind the current 4, which is enough to select the row although its
    // cut-off measure is current.
    run("UPDATE track_analysis SET analysis_version = 3 WHERE track_id = ?", a);
    // The same gap is made in a lossless and a lossy row. Only b.flac is picked for it, so with
    // a.flac two tracks are processed and the MP3's row keeps its NULL.
    run("UPDATE track_analysis SET bandwidth_version = NULL WHERE track_id IN (?, ?)", b, c);
    events();
    const auto answer = h.call("analyze_library");
    // The lossy file with no cut-off measure is not analysed again.
    EXPECT_EQ(answer.json, R"({"processed":2,"failed":0,"skipped":0,"cancelled":false})");
    EXPECT_EQ(sqlite3("SELECT COUNT(*) FROM track_analysis WHERE bandwidth_version IS NULL"), "1\n");
}

TEST_F(LibraryPassTest, FailuresAndUncachedShareFilesCountAsProcessed) {
    // No copy of this file is cached. It counts as processed but neither as failed nor as skipped,
    // and it gets no row.
    track(lib, std::nullopt, "lsnet://share/song.flac");
    // The track's row stays while its file is gone, which makes this the one failure. Of the four
    // processed, a.flac and c.mp3 leave the two stored rows.
    std::filesystem::remove(music() / "b.flac");
    const auto answer = h.call("analyze_library");
    EXPECT_EQ(answer.json, R"({"processed":4,"failed":1,"skipped":0,"cancelled":false})");
    EXPECT_EQ(count("SELECT COUNT(*) FROM track_analysis"), 2);
    EXPECT_EQ(progress_events().back(), R"({"processed":4,"total":4,"current_track_id":null,"failed":1})");
}

TEST_F(LibraryPassTest, ACachedShareFileIsAnalysedAndMarkedForLosslessReanalysis) {
    ScopedNetworkCache cache(profile_id, pool().database_path(), tmp.path() / "network-audio");
    const std::string uri = "lsnet://aaaa-1/Rock/a.flac";
    cache.put_copy(uri, music() / "a.flac");
    const auto share = track(lib, std::nullopt, uri);
    // This row does not come from the scan, so its codec is written by hand; the re-analysis count
    // below includes it.
    run("UPDATE track SET codec = 'FLAC' WHERE id = ?", share);

    EXPECT_EQ(h.call("analyze_library").json, R"({"processed":4,"failed":0,"skipped":0,"cancelled":false})");
    EXPECT_EQ(count("SELECT COUNT(*) FROM track_analysis WHERE track_id = ?", share), 1);
    // The two local FLAC files and the share's copy.
    EXPECT_EQ(h.call("reanalyze_lossless").json, "3");
    // The command answers with the number of marked tracks while its pass may still be running.
    // Being able to claim a run shows that the pass has ended, before the cache and the profile
    // are taken down; the claim is given back at once.
    EXPECT_TRUE(wait_until([&] { return analysis::begin_run(nullptr, false).has_value(); }));
}

TEST_F(LibraryPassTest, ALosslessReanalysisWhoseFilesCannotBeListedFailsAndMarksNothing) {
    ScopedNetworkCache cache(profile_id, pool().database_path(), tmp.path() / "network-audio");
    const std::string uri = "lsnet://aaaa-1/Rock/a.flac";
    cache.put_copy(uri, music() / "a.flac");
    const auto share = track(lib, std::nullopt, uri);
    run("UPDATE track SET codec = 'FLAC' WHERE id = ?", share);
    // Gives every row a cut-off version first, so a NULL found later can only come from marking.
    ASSERT_TRUE(h.call("analyze_library").ok);

    // Only the cache look-up is replaced. The function is called directly because the command
    // offers no way to pass other tools.
    auto tools = analysis::default_analysis_tools();
    tools.cached_file = [](std::string_view) -> std::optional<std::filesystem::path> {
        throw std::runtime_error("network cache unreadable");
    };
    const auto state = h.app->state->try_get<AppState>();
    ASSERT_TRUE(state);
    // The claim is handed over with the call, so the callee has to release it on the failing path
    // too.
    const auto answer = analysis::reanalyze_lossless(*h.app, *state, analysis::claim_run(h.app.get(), false), tools);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().to_string(), "lossless re-analysis: listing the files failed: network cache unreadable");
    // The files are listed before any row is marked. In the other order the failure would leave
    // lossless rows at NULL.
    EXPECT_EQ(count("SELECT COUNT(*) FROM track_analysis WHERE bandwidth_version IS NULL"), 0);
    // The run it claimed is given back.
    EXPECT_TRUE(analysis::begin_run(nullptr, false).has_value());
}

// An analysis that holds its first track until the test lets it go.
struct HeldAnalysis {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool released = false;

    // The returned function keeps a pointer to this object, which must outlive the pass that uses
    // it. The second tool is left empty.
    analysis::AnalysisTools tools() {
        return {[this](const std::filesystem::path& path) {
                    {
                        // The inner block gives up the lock before the real analysis runs.
                        std::unique_lock lock(mutex);
                        started = true;
                        changed.notify_all();
                        // The flag stays set once released, so later tracks pass straight through.
                        // The time limit lets a failing test end instead of hanging.
                        changed.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
                    }
                    return analysis::default_analysis_tools().analyze(path);
                },
                {}};
    }
    // False means that no track was started within ten seconds.
    bool wait_started() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return started; });
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

TEST_F(LibraryPassTest, CancelFinishesTheCurrentTrackAndARunRefusesASecondOne) {
    h.app->state->manage(TaskRegistry::create(h.app));
    // Declared before the future on purpose: locals are destroyed in reverse, and a future from
    // std::async waits for its thread, so the pass has ended before this object goes, even when an
    // assertion returns early.
    HeldAnalysis held;
    // The run is claimed on the test's thread, so it is already in flight when the second request
    // is made. The guard then moves into the pass.
    auto guard = analysis::begin_run(h.app.get(), false);
    ASSERT_TRUE(guard);
    auto pass = std::async(std::launch::async, [&] {
        return analysis::run_library_pass(h.app.get(), state->profile_pool()->pool, std::move(*guard), held.tools());
    });
    ASSERT_TRUE(held.wait_started());
    // A refused request answers at once with zero counts and cancelled set, and leaves the first
    // run going.
    EXPECT_EQ(h.call("analyze_library").json, R"({"processed":0,"failed":0,"skipped":0,"cancelled":true})");
    const auto tasks = h.call("list_tasks").json;
    EXPECT_NE(tasks.find(R"("analysis")"), std::string::npos) << tasks;
    EXPECT_EQ(h.call("cancel_library_analysis").json, "true");
    held.release();
    const auto summary = pass.get();
    ASSERT_TRUE(summary);
    // The cancel arrived while the first track was held. That track is still finished and stored,
    // and the pass stops before the second: one processed, none failed, none skipped, cancelled.
    EXPECT_EQ(*summary, (analysis::LibraryAnalysisSummary{1, 0, 0, true}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM track_analysis"), 1);
    EXPECT_EQ(progress_events().back(), R"({"processed":1,"total":3,"current_track_id":null,"failed":0})");
    // The run state is idle again: nothing to cancel, and a new run may start.
    EXPECT_EQ(h.call("cancel_library_analysis").json, "false");
    // One of the three tracks is already current, so two remain.
    EXPECT_EQ(h.call("analyze_library").json, R"({"processed":2,"failed":0,"skipped":0,"cancelled":false})");
}

TEST_F(LibraryPassTest, BackgroundRequestsNeedTheSettingAndFoldIntoOneRerun) {
    const auto tools = analysis::default_analysis_tools();
    // None of these texts switches the setting on, not even the upper-case word or the digit.
    for (const auto* text : {"TRUE", "1", "false"}) {
        run("INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES ('audio.auto_analyze', ?, "
            "'bool', 1) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
            std::string(text));
        analysis::run_auto_analysis(*h.app, tools);
        EXPECT_EQ(count("SELECT COUNT(*) FROM track_analysis"), 0) << text;
    }
    EXPECT_EQ(h.call("set_auto_analyze", R"({"enable":true})").json, "null");
    EXPECT_EQ(h.call("get_auto_analyze").json, "true");

    // A cancelled run has no re-run.
    {
        auto guard = analysis::begin_run(h.app.get(), false);
        ASSERT_TRUE(guard);
        // The guard stands in for a running pass, so this request is only noted as a re-run. The
        // cancel below drops the note before the guard's end could act on it.
        analysis::run_auto_analysis(*h.app, tools);
        EXPECT_TRUE(analysis::cancel_library_analysis());
    }
    // Without waiting for the pool, a count of zero could just mean that a re-run had not got to
    // its first track yet.
    EXPECT_TRUE(pool_drained(*h.app->runtime, kHarnessBlockingThreads));
    EXPECT_EQ(h.call("cancel_library_analysis").json, "false");
    EXPECT_EQ(count("SELECT COUNT(*) FROM track_analysis"), 0);

    // Requests during a run give it exactly one re-run, on the blocking pool.
    {
        auto guard = analysis::begin_run(h.app.get(), false);
        ASSERT_TRUE(guard);
        analysis::run_auto_analysis(*h.app, tools);
        analysis::run_auto_analysis(*h.app, tools);
        // Still nothing: the re-run starts when the guard is released at the end of this block.
        EXPECT_EQ(count("SELECT COUNT(*) FROM track_analysis"), 0);
    }
    ASSERT_TRUE(wait_until([&] { return count("SELECT COUNT(*) FROM track_analysis") == 3; }));
    EXPECT_TRUE(pool_drained(*h.app->runtime, kHarnessBlockingThreads));
    const auto progress = progress_events();
    // One run over three tracks sends 3 + 1 = 4 events. A second re-run would find no work but
    // still send its closing event, making five.
    ASSERT_EQ(progress.size(), 4u);
    EXPECT_EQ(progress.back(), R"({"processed":3,"total":3,"current_track_id":null,"failed":0})");
    EXPECT_EQ(h.call("cancel_library_analysis").json, "false");
}

// Every way a run is asked for, with the pool's thread busy: the run is claimed
// at the request, so a cancel before a thread takes it reaches it, and the run
// stops before its first track.
TEST_F(LibraryPassTest, ACancelReachesARunAskedForBeforeIt) {
    analysis::install_background_analysis(*h.app);
    ASSERT_EQ(h.call("set_auto_analyze", R"({"enable":true})").json, "null");
    const auto marked = [&] { return count("SELECT COUNT(*) FROM track_analysis WHERE bandwidth_version IS NULL"); };

    struct Case {
        const char* request;
        // Makes the request and returns the future of its answer. A background request returns an
        // empty future, which must not be waited on; the empty answer text keeps the loop from
        // doing so.
        std::function<std::future<Answer>()> ask;
        std::string answer;  // empty: not a command
    };
    const std::vector<Case> cases = {
        {"analyze_library", [&] { return h.start("analyze_library"); },
         R"({"processed":0,"failed":0,"skipped":0,"cancelled":true})"},
        {"a background request",
         [&] {
             analysis::spawn_background_analysis(h.app.get());
             return std::future<Answer>();
         },
         ""},
        // A background request while a run is in flight is that run's re-run from
        // then on, also when the run ends before a thread takes it.
        {"a background request during a run",
         [&] {
             // The guard ends as this function returns, so the noted re-run is handed to the pool
             // while its only thread is still busy. EXPECT is used because ASSERT cannot return
             // from a function with a result.
             auto guard = analysis::begin_run(h.app.get(), false);
             EXPECT_TRUE(guard);
             analysis::spawn_background_analysis(h.app.get());
             return std::future<Answer>();
         },
         ""},
    };
    for (const auto& c : cases) {
        events();
        std::future<Answer> answered;
        {
            // With the one blocking thread taken, the requested run cannot begin inside this
            // block. Leaving the block lets the thread go.
            HeldPool held(*h.app->runtime, kHarnessBlockingThreads);
            ASSERT_TRUE(held.held());
            answered = c.ask();
            EXPECT_EQ(h.call("cancel_library_analysis").json, "true") << c.request;
        }
        if (!c.answer.empty()) {
            ASSERT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.request;
            EXPECT_EQ(answered.get().json, c.answer) << c.request;
        }
        // Once the pool has drained, the run has had its turn, so zero rows means it stopped and
        // not that it was still waiting.
        EXPECT_TRUE(pool_drained(*h.app->runtime, kHarnessBlockingThreads)) << c.request;
        EXPECT_EQ(count("SELECT COUNT(*) FROM track_analysis"), 0) << c.request;
        EXPECT_EQ(h.call("cancel_library_analysis").json, "false") << c.request;
    }

    // The lossless re-analysis marks what it was asked to, and its pass stops.
    ASSERT_TRUE(h.call("analyze_library").ok);
    events();
    {
        HeldPool held(*h.app->runtime, kHarnessBlockingThreads);
        ASSERT_TRUE(held.held());
        auto answered = h.start("reanalyze_lossless");
        EXPECT_EQ(h.call("cancel_library_analysis").json, "true");
        // The command's answer needs the pool's thread as well, so the pool is opened before the
        // wait; otherwise the wait would run out.
        held.open();
        ASSERT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(answered.get().json, "2");
    }
    EXPECT_TRUE(pool_drained(*h.app->runtime, kHarnessBlockingThreads));
    // The marks outlast the cancelled pass, which leaves both FLAC files to be selected by the
    // next one.
    EXPECT_EQ(marked(), 2);
    // The pass had listed its two tracks before it saw the cancel, hence a total of 2 with none
    // processed and no event for a track.
    EXPECT_EQ(progress_events(),
              std::vector<std::string>{R"({"processed":0,"total":2,"current_track_id":null,"failed":0})"});
}

TEST(AnalysisTaskCancel, RaisesTheCancelOnlyWhileARunIsInFlight) {
    // The flag is shared by the whole process, so the test sets its own starting point.
    analysis::CANCEL_FLAG.store(false);
    analysis::request_cancel();
    EXPECT_FALSE(analysis::CANCEL_FLAG.load());  // no run: nothing to stop
    ASSERT_TRUE(analysis::try_begin_run(false));
    {
        // Takes over the run claimed just above and gives it back at the end of the block.
        const analysis::AnalysisRunGuard run(std::nullopt);
        analysis::request_cancel();
        EXPECT_TRUE(analysis::CANCEL_FLAG.load());
    }
    // Lowers the flag again so that the cancel does not carry over into another test.
    analysis::CANCEL_FLAG.store(false);
}

}  // namespace
}  // namespace larkspin::test
