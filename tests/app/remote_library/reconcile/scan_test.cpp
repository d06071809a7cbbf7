// The reconciliation scan over sox-made files and server rows carrying the
// digests b3sum gives: unique pairs link, duplicates form groups, rejections
// hold, a rewritten linked file turns its link stale and back, the digest cache
// spares unchanged files, and a cancel changes no link.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "app/remote_library/reconcile/scan.hpp"
#include "app/remote_library/reconcile/scan_state.hpp"
#include "app/tasks/registry.hpp"
#include "core/wire/codec.hpp"
#include "link_fixture.hpp"
#include "platform/framework/app_handle.hpp"
#include "support/held_pool.hpp"

namespace larkspin::test {
namespace {

namespace reconciliation = remote_library::reconciliation;

class ReconcileScanTest : public LinkTest {
protected:
    Answer scan() { return call("remote_reconcile_scan", "{}"); }
    std::string link_rows() {
        return sql("SELECT local_track_id || ':' || remote_track_id || ':' || status || ':' || method || ':' || "
                   "playback_preference || ':' || (confirmed_at = verified_at) FROM remote_track_link "
                   "ORDER BY local_track_id");
    }
};

TEST_F(ReconcileScanTest, UniquePairsLinkDuplicateDigestsGroupAndRejectionsHold) {
    const auto a = copy_sound("a.wav", "a.wav");
    const auto b1 = copy_sound("b.wav", "b1.wav");
    const auto b2 = copy_sound("b.wav", "b2.wav");
    const auto c = copy_sound("c.wav", "c.wav");
    const auto d = copy_sound("d.wav", "d.wav");
    const auto ida = add_track(a, "A");
    const auto idb1 = add_track(b1, "B one");
    const auto idb2 = add_track(b2, "B two");
    const auto idc = add_track(c, "C");
    const auto idd = add_track(d, "D");
    std::string upper_a = b3(a);
    for (auto& ch : upper_a) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    add_remote("r-a", "A", size_of(a), upper_a);  // upper case matches the lower-case local digest
    add_remote("r-b", "B", size_of(b1), b3(b1));
    add_remote("r-c", "C", size_of(c), b3(c));
    add_remote("r-bad", "bad", size_of(d), b3(d).substr(0, 63));  // not a full digest: ignored
    put("INSERT INTO remote_track_match_rejection VALUES (?, 'r-c', 'exact_full_hash', ?, 1)", idc, b3(c));

    const auto answer = scan();
    ASSERT_TRUE(answer.ok) << answer.json;
    const std::string group = "{\"full_hash\":\"" + b3(b1) + "\",\"local_tracks\":[{\"track_id\":" +
                              std::to_string(idb1) + ",\"title\":\"B one\",\"artist\":null,\"album\":null,\"file_path\":\"" +
                              b1.string() + "\",\"size\":" + std::to_string(size_of(b1)) + "},{\"track_id\":" +
                              std::to_string(idb2) + ",\"title\":\"B two\",\"artist\":null,\"album\":null,\"file_path\":\"" +
                              b2.string() + "\",\"size\":" + std::to_string(size_of(b2)) +
                              "}],\"remote_tracks\":[{\"track_id\":\"r-b\",\"title\":\"B\",\"artist\":null,\"album\":null,"
                              "\"size\":" + std::to_string(size_of(b1)) + "}]}";
    // d.wav is read (its size matches r-bad's) but links nothing.
    EXPECT_EQ(answer.json, "{\"hashed_local_tracks\":5,\"unreadable_local_tracks\":0,\"auto_linked\":1,"
                           "\"verified_links\":0,\"stale_links\":0,\"rejected_pairs\":1,\"cancelled\":false,"
                           "\"already_running\":false,\"candidates\":[" + group + "]}");
    EXPECT_EQ(link_rows(), std::to_string(ida) + ":r-a:confirmed:exact_full_hash:local_first:1");
    EXPECT_EQ(sql("SELECT verified_full_hash FROM remote_track_link"), b3(a));
    std::string cached;
    for (const auto& [id, path] : std::vector<std::pair<std::int64_t, std::filesystem::path>>{
             {ida, a}, {idb1, b1}, {idb2, b2}, {idc, c}, {idd, d}})
        cached += (cached.empty() ? "" : ",") + std::to_string(id) + "=" + b3(path);
    EXPECT_EQ(sql("SELECT group_concat(track_id || '=' || full_hash, ',') FROM "
                  "(SELECT * FROM local_full_hash ORDER BY track_id)"),
              cached);
    const auto events = harness.take_events();
    std::vector<std::string> progress;
    for (const auto& e : events)
        if (e.name == "reconcile:progress") progress.push_back(e.payload_json);
    ASSERT_EQ(progress.size(), 5u);
    EXPECT_EQ(progress.back(), R"({"processed":5,"total":5})");

    // The unlinked files are not read again while their rows are unchanged:
    // other bytes under the same size and time still give the cached digest.
    overwrite_same_size(b1, sounds / "c.wav");
    const auto again = scan();
    ASSERT_TRUE(again.ok) << again.json;
    EXPECT_NE(again.json.find("\"verified_links\":1,\"stale_links\":0,\"rejected_pairs\":1"), std::string::npos)
        << again.json;
    EXPECT_NE(again.json.find(group), std::string::npos) << again.json;
}

// The link phase begins plainly: while another connection holds the write
// lock, a scan that has nothing to write reads its links and answers at once.
TEST_F(ReconcileScanTest, TheLinkPhaseTakesNoWriteLockBeforeItsFirstWrite) {
    const auto b1 = copy_sound("b.wav", "b1.wav");
    const auto b2 = copy_sound("b.wav", "b2.wav");
    add_track(b1, "B one");
    add_track(b2, "B two");
    add_remote("r-b", "B", size_of(b1), b3(b1));
    ASSERT_TRUE(scan().ok);  // caches both digests, so the next scan writes none
    auto holder = db::SqliteConnection::open(state->paths().profile_db_path(profile_id));
    ASSERT_TRUE(holder);
    ASSERT_TRUE((*holder)->exec("BEGIN IMMEDIATE"));
    const auto start = std::chrono::steady_clock::now();
    const auto answer = scan();
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE((*holder)->exec("ROLLBACK"));
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_NE(answer.json.find("\"auto_linked\":0"), std::string::npos) << answer.json;
    EXPECT_NE(answer.json.find("\"remote_tracks\":[{\"track_id\":\"r-b\""), std::string::npos) << answer.json;
    EXPECT_LT(waited, std::chrono::seconds(2));
}

// Only rejections made on an exact hash count, each with the proof it was made on.
TEST_F(ReconcileScanTest, RejectedExactPairsAreTheHashRejectionsWithTheirProof) {
    const auto one = add_track(copy_sound("a.wav", "a.wav"), "A");
    const auto two = add_track(copy_sound("b.wav", "b.wav"), "B");
    put("INSERT INTO remote_track_match_rejection VALUES (?, 'r-1', 'exact_full_hash', 'aa', 1)", one);
    put("INSERT INTO remote_track_match_rejection VALUES (?, 'r-1', 'exact_full_hash', 'bb', 1)", one);
    put("INSERT INTO remote_track_match_rejection VALUES (?, 'r-2', 'mbid', 'cc', 1)", two);
    auto pool = state->profile_pool();
    ASSERT_TRUE(pool);
    auto conn = (*pool)->acquire();
    ASSERT_TRUE(conn);
    const auto pairs = reconciliation::rejected_exact_pairs(**conn);
    ASSERT_TRUE(pairs) << pairs.error().message;
    EXPECT_EQ(*pairs, (std::set<reconciliation::Rejection>{{one, "r-1", "aa"}, {one, "r-1", "bb"}}));
}

// A proof that is not text is no proof: the read fails instead of rejecting a pair.
TEST_F(ReconcileScanTest, RejectedExactPairsRefuseAProofThatIsNotText) {
    const auto one = add_track(copy_sound("a.wav", "a.wav"), "A");
    put("INSERT INTO remote_track_match_rejection VALUES (?, 'r-1', 'exact_full_hash', X'6161', 1)", one);
    auto pool = state->profile_pool();
    ASSERT_TRUE(pool);
    auto conn = (*pool)->acquire();
    ASSERT_TRUE(conn);
    const auto pairs = reconciliation::rejected_exact_pairs(**conn);
    ASSERT_FALSE(pairs);
    EXPECT_NE(pairs.error().message.find("proof"), std::string::npos) << pairs.error().message;
}

TEST_F(ReconcileScanTest, ARewrittenLinkedFileTurnsItsLinkStaleAndRestoringItConfirmsItAgain) {
    const auto a = copy_sound("a.wav", "a.wav");
    const auto ida = add_track(a, "A");
    add_remote("r-a", "A", size_of(a), b3(a));
    ASSERT_TRUE(scan().ok);
    ASSERT_EQ(sql("SELECT status FROM remote_track_link"), "confirmed");

    overwrite_same_size(a, sounds / "b.wav");  // the row (size, time) still matches: linked files are always read
    auto answer = scan();
    EXPECT_NE(answer.json.find("\"auto_linked\":0,\"verified_links\":0,\"stale_links\":1"), std::string::npos)
        << answer.json;
    EXPECT_EQ(sql("SELECT status FROM remote_track_link WHERE local_track_id = " + std::to_string(ida)), "stale");

    overwrite_same_size(a, sounds / "a.wav");
    answer = scan();
    EXPECT_NE(answer.json.find("\"auto_linked\":0,\"verified_links\":1,\"stale_links\":0"), std::string::npos)
        << answer.json;
    EXPECT_EQ(sql("SELECT status FROM remote_track_link"), "confirmed");

    // A link whose file is gone is left as it was and not counted.
    std::filesystem::remove(a);
    answer = scan();
    EXPECT_NE(answer.json.find("\"hashed_local_tracks\":0,\"unreadable_local_tracks\":1,\"auto_linked\":0,"
                               "\"verified_links\":0,\"stale_links\":0"),
              std::string::npos)
        << answer.json;
    EXPECT_EQ(sql("SELECT status FROM remote_track_link"), "confirmed");
}

TEST_F(ReconcileScanTest, WithoutAUsableServerDigestNothingIsReadAndEveryCountIsZero) {
    const auto a = copy_sound("a.wav", "a.wav");
    add_track(a, "A");
    add_remote("r-a", "A", size_of(a), std::string(64, 'g'));
    const auto answer = scan();
    EXPECT_TRUE(Succeeds(answer, "{\"hashed_local_tracks\":0,\"unreadable_local_tracks\":0,\"auto_linked\":0,"
                                 "\"verified_links\":0,\"stale_links\":0,\"rejected_pairs\":0,\"cancelled\":false,"
                                 "\"already_running\":false,\"candidates\":[]}"));
    EXPECT_EQ(sql("SELECT count(*) FROM local_full_hash"), "0");
    EXPECT_EQ(harness.take_events().size(), 0u);
    EXPECT_TRUE(Succeeds(call("remote_cancel_reconcile_scan", "{}"), "false"));
}

TEST_F(ReconcileScanTest, ALocalRowWithAValueOfAnotherTypeFailsTheScan) {
    const auto a = copy_sound("a.wav", "a.wav");
    const auto id = add_track(a, "A");
    add_remote("r-a", "A", size_of(a), b3(a));
    put("UPDATE track SET file_modified = 'soon' WHERE id = ?", id);
    const auto answer = scan();
    EXPECT_FALSE(answer.ok) << answer.json;
    EXPECT_NE(answer.json.find("database error: "), std::string::npos) << answer.json;
    EXPECT_NE(answer.json.find("file_modified"), std::string::npos) << answer.json;
    EXPECT_EQ(sql("SELECT count(*) FROM remote_track_link"), "0");
}

// The server candidates, the cached digests and the stored links are read by
// column name too: a value of another type fails the scan and changes no link,
// where it once matched a size of 0, took cached bytes for a digest or
// re-verified a link by a proof read from bytes.
TEST_F(ReconcileScanTest, AServerCacheOrLinkValueOfAnotherTypeFailsTheScan) {
    const auto a = copy_sound("a.wav", "a.wav");
    const auto id = std::to_string(add_track(a, "A"));
    add_remote("r-a", "A", size_of(a), b3(a));
    struct Case {
        std::string change, undo, column;
    };
    const Case cases[] = {
        {"UPDATE remote_track SET size = 'big'", "UPDATE remote_track SET size = " + std::to_string(size_of(a)),
         "size"},
        {"UPDATE remote_track SET title = CAST(title AS BLOB)", "UPDATE remote_track SET title = 'A'", "title"},
        {"INSERT INTO local_full_hash VALUES (" + id + ", CAST('" + b3(a) + "' AS BLOB), " +
             std::to_string(size_of(a)) + ", 1000, 1)",
         "DELETE FROM local_full_hash", "full_hash"},
        {"INSERT INTO remote_track_link (local_track_id, remote_track_id, method, verified_full_hash, status, "
         "confirmed_at, verified_at) VALUES (" + id + ", 'r-a', 'exact_full_hash', CAST('" + b3(a) +
             "' AS BLOB), 'stale', 5, 5)",
         "", "verified_full_hash"},
    };
    for (const auto& c : cases) {
        put(c.change);
        const auto answer = scan();
        EXPECT_FALSE(answer.ok) << c.change << ": " << answer.json;
        EXPECT_EQ(answer.json.rfind("\"database error: ", 0), 0u) << c.change << ": " << answer.json;
        EXPECT_NE(answer.json.find("\\\"" + c.column + "\\\""), std::string::npos) << c.change << ": " << answer.json;
        EXPECT_EQ(sql("SELECT ifnull(group_concat(status), 'none') FROM remote_track_link"),
                  c.undo.empty() ? "stale" : "none")
            << c.change;
        if (!c.undo.empty()) put(c.undo);
    }
}

TEST_F(ReconcileScanTest, ACancelReachesAScanAskedForBeforeIt) {
    const auto a = copy_sound("a.wav", "a.wav");
    add_track(a, "a.wav");
    add_remote("r-a", "a.wav", size_of(a), b3(a));
    // The harness's one blocking thread is busy: the scan waits in the queue, yet
    // it is entered at its request, so the cancel reaches it and nothing is read.
    std::future<Answer> answered;
    {
        HeldPool held(*harness.app->runtime, 1);
        ASSERT_TRUE(held.held());
        answered = harness.start("remote_reconcile_scan", "{}");
        EXPECT_TRUE(Succeeds(call("remote_cancel_reconcile_scan", "{}"), "true"));
    }
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto report = answered.get();
    ASSERT_TRUE(report.ok) << report.json;
    EXPECT_NE(report.json.find(R"("hashed_local_tracks":0,)"), std::string::npos) << report.json;
    EXPECT_NE(report.json.find(R"("cancelled":true,)"), std::string::npos) << report.json;
    EXPECT_EQ(sql("SELECT count(*) FROM remote_track_link"), "0");
    EXPECT_EQ(reconciliation::scan_state(), reconciliation::ReconcileScanState::Idle);
}


// A scan driven directly, with a listener on its progress that acts while the
// scan is between two files.
class ScanDuringProgressTest : public ReconcileScanTest {
protected:
    void SetUp() override {
        ReconcileScanTest::SetUp();
        for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
            const auto path = copy_sound(name, name);
            ids.push_back(add_track(path, name));
            add_remote(std::string("r-") + name, name, size_of(path), b3(path));
        }
    }
    tl::expected<reconciliation::ReconcileScanReport, AppError> scan_with(std::function<void()> on_first) {
        bool fired = false;
        auto sub = harness.app->events->listen("reconcile:progress", [&](const framework::Event&) {
            if (!std::exchange(fired, true)) on_first();
        });
        auto pool = state->profile_pool();
        return reconciliation::scan(harness.app.get(), **pool, true);
    }
    std::vector<std::int64_t> ids;
};

TEST_F(ScanDuringProgressTest, ACancelDuringHashingChangesNoLinkAndKeepsTheDigestsReadSoFar) {
    bool accepted = false;
    auto report = scan_with([&] { accepted = reconciliation::request_cancel(); });
    ASSERT_TRUE(report) << report.error().to_string();
    EXPECT_TRUE(accepted);
    EXPECT_EQ(wire::to_json(*report), "{\"hashed_local_tracks\":0,\"unreadable_local_tracks\":0,\"auto_linked\":0,"
                                      "\"verified_links\":0,\"stale_links\":0,\"rejected_pairs\":0,\"cancelled\":true,"
                                      "\"already_running\":false,\"candidates\":[]}");
    EXPECT_EQ(sql("SELECT count(*) FROM remote_track_link"), "0");
    EXPECT_EQ(sql("SELECT group_concat(track_id) FROM local_full_hash"), std::to_string(ids[0]));
    EXPECT_EQ(reconciliation::scan_state(), reconciliation::ReconcileScanState::Idle);

    // The next scan takes the cached digest and reads the other two.
    auto next = reconciliation::scan(nullptr, **state->profile_pool(), true);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->auto_linked, 3u);
}

TEST_F(ScanDuringProgressTest, TheReconcileTaskShowsWhileFilesAreReadAndItsCancelStopsTheScan) {
    const auto registry = TaskRegistry::create(harness.app);
    harness.app->state->manage(registry);
    std::vector<TaskEntry> seen;
    auto report = scan_with([&] {
        seen = registry->snapshot();
        if (!seen.empty()) registry->cancel(seen.front().id);
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.front().kind, TaskKind::Reconcile);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->cancelled);
    EXPECT_TRUE(registry->snapshot().empty());
    EXPECT_EQ(sql("SELECT count(*) FROM remote_track_link"), "0");
}

TEST_F(ScanDuringProgressTest, ASecondScanWhileOneRunsAnswersAlreadyRunningAndLeavesTheFirstAlone) {
    std::string second;
    auto report = scan_with([&] {
        auto busy = reconciliation::scan(nullptr, **state->profile_pool(), true);
        second = busy ? wire::to_json(*busy) : busy.error().to_string();
    });
    EXPECT_EQ(second, "{\"hashed_local_tracks\":0,\"unreadable_local_tracks\":0,\"auto_linked\":0,\"verified_links\":0,"
                      "\"stale_links\":0,\"rejected_pairs\":0,\"cancelled\":false,\"already_running\":true,"
                      "\"candidates\":[]}");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->auto_linked, 3u);
    EXPECT_FALSE(report->cancelled);
}

}  // namespace
}  // namespace larkspin::test
