// Uploads against the stand-in's chunk store: the chunks a file is cut into and
// where a later offer resumes, the verdicts that skip or link, the server
// answers that fail a track (stalls, resized or hostile chunk positions, empty
// chunks, a differing commit digest), the cancel between chunks, and the
// survey's events, counts and links.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "app/commands/remote/remote_commands.hpp"
#include "app/remote_library/reconcile/link_fixture.hpp"
#include "app/remote_library/upload/upload_switches.hpp"
#include "app/remote_library/upload/upload_track.hpp"
#include "core/wire/value.hpp"
#include "platform/framework/event_bus.hpp"
#include "support/held_pool.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

namespace upload = remote_library::upload;

// Drives uploads in two ways. sweep() goes through the registered command, with its switch and its
// report, where a failing track shows up as "failed"; upload_one() calls upload_track directly, so
// a test can see the text of the error behind it. The helpers then look at the three traces an
// upload leaves: requests at the peer, progress events and the link row.
class UploadTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        // The commands have to be in the table before call() or start() can find them by name.
        commands::register_remote_import_upload_commands(harness.table);
        sign_in_here();
    }

    // A library track whose file holds `bytes`, named `name` in music/.
    std::int64_t add_bytes_track(const std::string& name, const std::string& bytes) {
        const auto path = tmp.path() / "music" / name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before add_track is given its path.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return add_track(path, name);
    }
    std::filesystem::path music(const std::string& name) const { return tmp.path() / "music" / name; }

    Answer sweep(const std::vector<std::int64_t>& ids) {
        std::string list;
        // An empty id list gives "trackIds":[], which a sweep accepts.
        for (auto id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
        return call("remote_upload_tracks", R"({"libraryId":"lib-1","trackIds":[)" + list + "]}");
    }
    // The outcome of one track's upload, or the error's text.
    std::string upload_one(std::int64_t id) {
        auto leased = state->profile_pool();
        EXPECT_TRUE(leased);
        auto outcome = upload::upload_track(nullptr, access, **leased, profile_id, "lib-1", id);
        // The error is handled first because the outcome may be dereferenced only after success.
        // What is then neither uploaded nor skipped is a cancel. Reasons go through the JSON
        // writer and keep their quotes, as in: skipped "present".
        if (!outcome) return outcome.error().to_string();
        if (auto* up = std::get_if<upload::TrackUploaded>(&*outcome)) return "uploaded " + up->remote_track_id;
        if (auto* skipped = std::get_if<upload::TrackSkipped>(&*outcome))
            return "skipped " + wire::to_json(skipped->reason);
        return "cancelled";
    }
    // Keeps the peer's order and drops requests outside the upload routes, such as a token
    // refresh.
    std::vector<std::string> upload_lines() {
        std::vector<std::string> out;
        for (auto& line : peer->request_lines())
            if (line.find("/uploads") != std::string::npos) out.push_back(line);
        return out;
    }
    // Other events taken in the same call are dropped.
    std::vector<std::string> progress() {
        std::vector<std::string> out;
        for (auto& e : harness.take_events())
            if (e.name == "remote:upload-progress") out.push_back(e.payload_json);
        return out;
    }
    // Gives the empty text when the track has no link, which is how the tests assert that none was
    // made.
    std::string link_of(std::int64_t id) {
        return sql("SELECT remote_track_id || ':' || verified_full_hash FROM remote_track_link WHERE local_track_id = " +
                   std::to_string(id));
    }
    // The first verdict the stand-in gives for any offer, as plan JSON.
    void verdict(const std::string& json) {
        peer->plan(R"({"POST /api/v2/libraries/lib-1/uploads": [{"json": {"verdicts": [)" + json + "]}}]}");
    }
    // received_bytes stays 0 and expires_at stays 1 whatever position is given, so the outcomes
    // expected from these sessions follow from next_chunk and chunk_bytes.
    static std::string session(std::int64_t next, std::int64_t chunk) {
        return R"({"session_id":"s1","next_chunk":)" + std::to_string(next) + R"(,"received_bytes":0,"chunk_bytes":)" +
               std::to_string(chunk) + R"(,"expires_at":1})";
    }
};

// The server's chunk size is 4, so chunk 0 holds bytes 0 to 3, chunk 1 bytes 4 to 7, and chunk 2
// just the remaining two.
TEST_F(UploadTest, TenBytesGoAsFourFourTwoThenCommitAndLink) {
    const auto id = add_bytes_track("ten.flac", "0123456789");
    const auto answer = sweep({id});
    ASSERT_TRUE(answer.ok) << answer.json;
    const auto digest = b3(music("ten.flac"));
    EXPECT_EQ(answer.json, R"({"uploaded":[{"track_id":)" + std::to_string(id) +
                               R"(,"remote_track_id":"track-up-1","full_hash":")" + digest +
                               R"("}],"skipped":[],"cancelled":false})");
    EXPECT_EQ(upload_lines(), (std::vector<std::string>{"POST /api/v2/libraries/lib-1/uploads",
                                                        "PUT /api/v2/uploads/up-1/chunks/0",
                                                        "PUT /api/v2/uploads/up-1/chunks/1",
                                                        "PUT /api/v2/uploads/up-1/chunks/2",
                                                        "POST /api/v2/uploads/up-1/commit"}));
    const auto sent = "{\"track_id\":" + std::to_string(id) + ",\"sent\":";
    // "sent" is a running sum that is reported once per chunk, 4, 8, then 10, and ends equal to
    // the total.
    EXPECT_EQ(progress(), (std::vector<std::string>{sent + "4,\"total\":10}", sent + "8,\"total\":10}",
                                                    sent + "10,\"total\":10}"}));
    EXPECT_EQ(link_of(id), "track-up-1:" + digest);
    const auto world = peer->world();
    EXPECT_EQ(*world["upload_sessions"]["up-1"]["data"].if_string(), "30313233343536373839");
    // The offer must be the first request of all, as the server's verdict on it decides whether
    // bytes are sent. The extension goes without its dot.
    const auto offer = peer->requests().front();
    EXPECT_EQ(*offer["body"].if_string(),
              R"({"offers":[{"full_hash":")" + digest + R"(","size_bytes":10,"extension":"flac"}]})");
}

TEST_F(UploadTest, AnInterruptedUploadResumesAtTheServersNextChunk) {
    const auto id = add_bytes_track("ten.flac", "0123456789");
    // The server kept two chunks of an earlier attempt that broke off.
    const auto digest = b3(music("ten.flac"));
    // The session is found by the file's digest. Its data is "01234567" in hex, two chunks of 4
    // bytes, so chunk 2 starts at byte 8.
    ASSERT_TRUE(peer->control("world", R"({"upload_sessions": {"up-1": {"full_hash": ")" + digest +
                                           R"(", "size": 10, "extension": "flac", "library": "lib-1",
                                           "chunk_bytes": 4, "next_chunk": 2, "data": "3031323334353637",
                                           "committed": false}}})"));
    const auto answer = sweep({id});
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_NE(answer.json.find("\"remote_track_id\":\"track-up-1\""), std::string::npos) << answer.json;
    EXPECT_EQ(upload_lines(), (std::vector<std::string>{"POST /api/v2/libraries/lib-1/uploads",
                                                        "PUT /api/v2/uploads/up-1/chunks/2",
                                                        "POST /api/v2/uploads/up-1/commit"}));
    // Only "89" was sent, yet the stored data is the whole file: the resumed chunk was cut at the
    // right offset.
    EXPECT_EQ(*peer->world()["upload_sessions"]["up-1"]["data"].if_string(), "30313233343536373839");
}

TEST_F(UploadTest, AChunkTheServerLostFailsTheTrackAndTheNextSweepResumesThere) {
    const auto id = add_bytes_track("ten.flac", "0123456789");
    // The token runs out after the first chunk: the second is sent again once,
    // after one refresh; then the server loses the third.
    auto expire_once = harness.app->events->listen("remote:upload-progress", [this, fired = false](const framework::Event&) mutable {
        // The exchange lets the token expire on the first progress event alone. Without it each
        // acknowledged chunk would expire the token again and add refreshes to the request list
        // checked below.
        if (!std::exchange(fired, true)) peer->control("expire");
    });
    // The 503 reaches the upload as a failed chunk, unlike the expired token, which is cured by a
    // refresh and one repeat.
    peer->plan(R"({"PUT /api/v2/uploads/up-1/chunks/2": [{"status": 503, "json": {"code": "unavailable", "message": "down"}}]})");
    const auto first = sweep({id});
    ASSERT_TRUE(first.ok) << first.json;
    // A failed track does not fail the command: the answer is still ok and the track is listed
    // among the skipped ones.
    EXPECT_EQ(first.json, R"({"uploaded":[],"skipped":[{"track_id":)" + std::to_string(id) +
                              R"(,"reason":"failed"}],"cancelled":false})");
    // All request lines are compared here, because the refresh lies outside the upload routes and
    // upload_lines() would hide it.
    EXPECT_EQ(peer->request_lines(), (std::vector<std::string>{"POST /api/v2/libraries/lib-1/uploads",
                                                               "PUT /api/v2/uploads/up-1/chunks/0",
                                                               "PUT /api/v2/uploads/up-1/chunks/1",
                                                               "POST /api/v2/auth/refresh",
                                                               "PUT /api/v2/uploads/up-1/chunks/1",
                                                               "PUT /api/v2/uploads/up-1/chunks/2"}));
    // The link is written only after a commit, so a broken transfer leaves none.
    EXPECT_EQ(link_of(id), "");

    // The planned failure has to go, or the resumed chunk 2 could meet it again; clearing the
    // requests leaves just the second sweep's lines to compare.
    peer->plan("{}");
    ASSERT_TRUE(peer->control("clear_requests"));
    const auto second = sweep({id});
    ASSERT_TRUE(second.ok) << second.json;
    EXPECT_NE(second.json.find("\"remote_track_id\":\"track-up-1\""), std::string::npos) << second.json;
    EXPECT_EQ(upload_lines(), (std::vector<std::string>{"POST /api/v2/libraries/lib-1/uploads",
                                                        "PUT /api/v2/uploads/up-1/chunks/2",
                                                        "POST /api/v2/uploads/up-1/commit"}));
    EXPECT_EQ(*peer->world()["upload_sessions"]["up-1"]["data"].if_string(), "30313233343536373839");
}

// Each case plans one verdict, and sometimes one chunk answer, and checks three things: the
// outcome's text, how many upload requests went out, and that no link was written.
TEST_F(UploadTest, VerdictsAndServerAnswersDecideEachTrack) {
    const auto id = add_bytes_track("ten.flac", "0123456789");
    const auto digest = b3(music("ten.flac"));
    const std::string hash = R"("full_hash":")" + digest + "\"";
    struct Case {
        const char* what;
        std::string verdict;
        std::string chunk_answer;  // the stand-in's answer to chunk 0 of session s1, when set
        // Compared as a prefix of what upload_one returns.
        std::string want;
        std::size_t requests;      // upload requests sent
    };
    // A count of 1 means the offer went out and the session was refused before any chunk; 2 means
    // chunk 0 was sent and its answer was refused. 4611686018427387904 is 2^62, and times the
    // chunk size of 4 it gives 2^64, which no signed 64-bit offset can hold. In the stall the
    // answer names chunk 0 again, and accepting it would repeat that chunk forever. In the resized
    // case the position moves on but the size goes from 4 to 5, which would shift where chunk 1
    // begins.
    const Case cases[] = {
        {"present without track", "{" + hash + R"(,"decision":"present"})", "", "skipped \"present\"", 1},
        {"refused", "{" + hash + R"(,"decision":"too_large"})", "", "skipped \"too_large\"", 1},
        {"other case", "{" + hash + R"(,"decision":"Accepted","session":)" + session(0, 4) + "}", "",
         "skipped \"unknown_verdict\"", 1},
        {"no session", "{" + hash + R"(,"decision":"accepted"})", "", "upload: accepted without a session", 1},
        {"empty chunks", "{" + hash + R"(,"decision":"accepted","session":)" + session(0, 0) + "}", "",
         "upload: server asked for empty chunks", 1},
        {"negative position", "{" + hash + R"(,"decision":"accepted","session":)" + session(-1, 4) + "}", "",
         "upload: server sent an unusable chunk position -1", 1},
        {"overflowing position", "{" + hash + R"(,"decision":"accepted","session":)" + session(4611686018427387904, 4) + "}",
         "", "upload: server sent an unusable chunk position 4611686018427387904", 1},
        {"stall", "{" + hash + R"(,"decision":"accepted","session":)" + session(0, 4) + "}", session(0, 4),
         "upload: session stalled at chunk 0", 2},
        {"resized", "{" + hash + R"(,"decision":"accepted","session":)" + session(0, 4) + "}", session(1, 5),
         "upload: server changed the fragment size mid-transfer", 2},
        // The array form, positions as the record lists them: hash, decision,
        // track id, session.
        {"array accepted", "[\"" + digest + R"(","accepted",null,)" + session(0, 0) + "]", "",
         "upload: server asked for empty chunks", 1},
        {"array present", "[\"" + digest + R"(","present"])", "", "skipped \"present\"", 1},
        {"short array", "[\"" + digest + "\"]", "",
         "upload negotiation: malformed response body: invalid length 1, expected struct WireVerdict with 4 elements", 1},
        {"malformed", "{" + hash + R"(,"decision":"accepted","session":{"session_id":"s1","next_chunk":0.5,)"
                      R"("received_bytes":0,"chunk_bytes":4,"expires_at":1}})", "", "upload negotiation: malformed", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case counts its own requests, so those of the case before must be gone.
        ASSERT_TRUE(peer->control("clear_requests"));
        std::string plan = R"({"POST /api/v2/libraries/lib-1/uploads": [{"json": {"verdicts": [)" + c.verdict + "]}}]";
        if (!c.chunk_answer.empty()) plan += R"(, "PUT /api/v2/uploads/s1/chunks/0": [{"json": )" + c.chunk_answer + "}]";
        peer->plan(plan + "}");
        const auto got = upload_one(id);
        EXPECT_EQ(got.substr(0, c.want.size()), c.want) << got;
        EXPECT_EQ(upload_lines().size(), c.requests);
        // This holds for "present" too: without a remote track id there is nothing to link to.
        EXPECT_EQ(link_of(id), "");
    }
}

TEST_F(UploadTest, AChunkReadThatCannotCompleteFailsTheTrackWithTheReadTaskText) {
    // A stale row that claims an enormous file and a server that asks for it in
    // one chunk: the chunk buffer cannot even be made, so the read never completes.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators end the process on an allocation this large";
#endif
    const auto id = add_bytes_track("ten.flac", "0123456789");
    // 2^62 still fits the signed 64-bit fields, and chunk 0 starts at byte 0, so the checks on the
    // position let the session through and the read itself is what fails.
    const std::int64_t huge = std::int64_t{1} << 62;
    put("UPDATE track SET file_size = ? WHERE id = ?", huge, id);
    verdict(R"({"full_hash":")" + b3(music("ten.flac")) + R"(","decision":"accepted","session":)" + session(0, huge) +
            "}");
    const std::string want = "upload read task failed: ";
    const auto got = upload_one(id);
    EXPECT_EQ(got.substr(0, want.size()), want) << got;
    EXPECT_GT(got.size(), want.size()) << "the text of what the read threw follows";
    EXPECT_EQ(link_of(id), "");
}

// Covers a track the server already holds, a commit digest in the other letter case, a digest of
// other content and a format that is not uploaded.
TEST_F(UploadTest, PresentLinksAndACommitDigestCountsWithoutCase) {
    const auto held = add_bytes_track("held.flac", "held bytes");
    const auto fresh = add_bytes_track("fresh.flac", "fresh bytes");
    const auto mismatched = add_bytes_track("odd.mp3", "odd bytes");
    const auto unsupported = add_bytes_track("tune.mpc", "mpc bytes");
    std::string upper = b3(music("fresh.flac"));
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Maps a digest to the server's track id, so an offer of this file is answered "present"
    // together with a track to link.
    ASSERT_TRUE(peer->control("world", R"({"server_hashes": {")" + b3(music("held.flac")) + R"(": "srv-held"}})"));

    // This adds to the world set above, where the held file stays known. From here on each commit
    // answers with the fresh file's digest in upper case, which is right for that file and wrong
    // for odd.mp3.
    ASSERT_TRUE(peer->control("world", R"({"commit_full_hash": ")" + upper + "\"}"));
    EXPECT_EQ(upload_one(fresh), "uploaded track-up-1");
    EXPECT_EQ(upload_one(mismatched),
              "upload: server hashed track " + std::to_string(mismatched) + " differently");
    EXPECT_EQ(link_of(mismatched), "");
    // The mismatch that gave an error text above is only "failed" here, and the sweep carries on
    // past it. The skipped tracks come back in the order in which they were asked for.
    const auto answer = sweep({held, unsupported, mismatched});
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, R"({"uploaded":[],"skipped":[{"track_id":)" + std::to_string(held) +
                               R"(,"reason":"present"},{"track_id":)" + std::to_string(unsupported) +
                               R"(,"reason":"unsupported_format"},{"track_id":)" + std::to_string(mismatched) +
                               R"(,"reason":"failed"}],"cancelled":false})");
    // A "present" track is reported as skipped and still gets its link.
    EXPECT_EQ(link_of(held), "srv-held:" + b3(music("held.flac")));
    // The stored proof is the lower-case local digest, not the upper-case text the server answered
    // with.
    EXPECT_EQ(link_of(fresh), "track-up-1:" + b3(music("fresh.flac")));
}

TEST_F(UploadTest, ACancelStopsTheTrackBeforeItsNextChunkAndTheRestOfTheSweep) {
    const auto first = add_bytes_track("one.flac", "one bytes");
    const auto second = add_bytes_track("two.flac", "0123456789");
    const auto third = add_bytes_track("three.flac", "three");
    // Raised on the uploading thread as the second track's first chunk is
    // acknowledged, so the next check is the one that must see it.
    std::string first_hash = b3(music("one.flac"));
    // The server already holds the first file, so no chunk of it is sent and the listener cannot
    // fire before the second track.
    ASSERT_TRUE(peer->control("world", R"({"server_hashes": {")" + first_hash + R"(": "srv-1"}})"));
    auto cancel_on_progress = harness.app->events->listen("remote:upload-progress",
                                                          [](const framework::Event&) { upload::request_cancel(); });
    const auto answer = sweep({first, second, third});
    ASSERT_TRUE(answer.ok) << answer.json;
    // The interrupted second track and the untouched third appear in neither list; the cancel flag
    // alone accounts for them.
    EXPECT_EQ(answer.json, R"({"uploaded":[],"skipped":[{"track_id":)" + std::to_string(first) +
                               R"(,"reason":"present"}],"cancelled":true})");
    // Two offers and one chunk: the second track stops before its chunk 1, and the third is never
    // offered.
    EXPECT_EQ(upload_lines(), (std::vector<std::string>{"POST /api/v2/libraries/lib-1/uploads",
                                                        "POST /api/v2/libraries/lib-1/uploads",
                                                        "PUT /api/v2/uploads/up-1/chunks/0"}));
    // The switches were cleared: the next sweep runs and resumes the session.
    cancel_on_progress = {};
    const auto again = sweep({second});
    ASSERT_TRUE(again.ok) << again.json;
    EXPECT_NE(again.json.find("track-up-1"), std::string::npos) << again.json;
}

TEST_F(UploadTest, ACancelLetsTheChunkInFlightCompleteAndStopsAtTheNextBoundary) {
    const auto id = add_bytes_track("ten.flac", "0123456789");
    // Discards what was recorded so far, so that progress() below sees only this upload.
    harness.take_events();
    // The second chunk is held a moment on its way, long enough for the cancel
    // to arrive while it is being sent.
    peer->plan(R"({"PUT /api/v2/uploads/up-1/chunks/1": [{"delay_ms": 400, "pass": true}]})");
    // Started without waiting for its answer, because the test has to send the cancel while the
    // upload is running.
    auto answered = harness.start("remote_upload_tracks", R"({"libraryId":"lib-1","trackIds":[)" + std::to_string(id) + "]}");
    const auto chunk_sent = [this] {
        const auto lines = upload_lines();
        return std::find(lines.begin(), lines.end(), "PUT /api/v2/uploads/up-1/chunks/1") != lines.end();
    };
    // The cancel must wait until chunk 1 has reached the peer. Sent earlier, it could stop the
    // upload after chunk 0, and the expected progress would end at 4.
    ASSERT_TRUE(wait_until(chunk_sent));
    EXPECT_EQ(call("remote_cancel_upload", "{}").json, "null");
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(answered.get().json, R"({"uploaded":[],"skipped":[],"cancelled":true})");
    const auto track = std::to_string(id);
    // The report of 8 bytes shows that the chunk in flight was acknowledged after the cancel; the
    // missing 10 shows that chunk 2 was not sent.
    EXPECT_EQ(progress(), (std::vector<std::string>{R"({"track_id":)" + track + R"(,"sent":4,"total":10})",
                                                    R"({"track_id":)" + track + R"(,"sent":8,"total":10})"}));
    EXPECT_EQ(link_of(id), "");

    peer->plan("{}");
    ASSERT_TRUE(peer->control("clear_requests"));
    const auto again = sweep({id});
    ASSERT_TRUE(again.ok) << again.json;
    EXPECT_NE(again.json.find("track-up-1"), std::string::npos) << again.json;
    // The chunk that was allowed to finish is not wasted: the next sweep resumes at 2, not at 1.
    EXPECT_EQ(upload_lines(), (std::vector<std::string>{"POST /api/v2/libraries/lib-1/uploads",
                                                        "PUT /api/v2/uploads/up-1/chunks/2",
                                                        "POST /api/v2/uploads/up-1/commit"}));
}

TEST_F(UploadTest, ASurveyOrSweepIsRefusedWhileAnotherHoldsTheSwitch) {
    // Takes the switch by hand, without a sweep behind it, so the refusals below do not depend on
    // timing.
    ASSERT_TRUE(upload::SweepRun::try_enter());
    {
        // This object takes over the switch entered above and gives it back at the end of the
        // block, after which the sweep below can run.
        const upload::SweepRun held;
        EXPECT_EQ(call("remote_upload_survey", "{}").json, text("an upload sweep is already running"));
        // Even an empty sweep is refused: the switch is tried before the list of ids matters.
        EXPECT_EQ(sweep({}).json, text("an upload sweep is already running"));
    }
    // A cancel asked while nothing runs is forgotten when the next sweep starts.
    EXPECT_EQ(call("remote_cancel_upload", "{}").json, "null");
    EXPECT_EQ(sweep({}).json, R"({"uploaded":[],"skipped":[],"cancelled":false})");
}

// The hook returns what the request flag held before it set it: false on the first call, true on
// the second. Both calls leave the cancel requested.
TEST_F(UploadTest, TheTaskListsCancelHookAsksTheStopAsTheCommandDoes) {
    {
        // Holds the switch for this block, so the request is made during a run and is not one left
        // over from before.
        const auto run = upload::SweepRun::enter();
        ASSERT_TRUE(run);
        EXPECT_FALSE(upload::cancel_requested());
        EXPECT_FALSE(upload::upload_cancel_hook());
        EXPECT_TRUE(upload::cancel_requested());
        EXPECT_TRUE(upload::upload_cancel_hook()) << "the swap answers the earlier request";
    }
    // The next sweep starts with the request cleared.
    EXPECT_EQ(sweep({}).json, R"({"uploaded":[],"skipped":[],"cancelled":false})");
}

TEST_F(UploadTest, ACancelReachesASurveyOrSweepAskedForBeforeIt) {
    const auto id = add_bytes_track("ten.flac", "0123456789");
    const std::string ids = R"({"libraryId":"lib-1","trackIds":[)" + std::to_string(id) + "]}";
    struct Case {
        const char* command;
        std::string args;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"remote_upload_tracks", ids, R"({"uploaded":[],"skipped":[],"cancelled":true})"},
        {"remote_upload_survey", "{}",
         R"({"candidates":[],"linked_offline":0,"unreadable":0,"unsupported":0,"cancelled":true})"},
    };
    // Each case waits for its answer before the next begins, since a call still holding the switch
    // would have the other refused as already running.
    for (const auto& c : cases) {
        // The harness's one blocking thread is busy: the call waits in the queue,
        // yet it holds the switch from its request on, so the cancel reaches it
        // and nothing is read or sent.
        std::future<Answer> answered;
        {
            HeldPool held(*harness.app->runtime, 1);
            // If the thread were not really held, the call could run before the cancel and the
            // expected answer would depend on timing.
            ASSERT_TRUE(held.held());
            answered = harness.start(c.command, c.args);
            // The cancel answers while the blocking thread is still held, so it does not queue
            // behind the very call it has to reach.
            EXPECT_EQ(call("remote_cancel_upload", "{}").json, "null");
        }
        // The block's end has released the thread, and only now can the queued call run and find
        // the request.
        ASSERT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.command;
        EXPECT_EQ(answered.get().json, c.answer) << c.command;
        // Not even an offer is sent, so the cancel is checked before the first request.
        EXPECT_EQ(peer->request_count(), 0U) << c.command;
    }
    EXPECT_EQ(link_of(id), "");
}

TEST_F(UploadTest, SurveySortsTracksAndReportsEveryTwentyFifth) {
    const auto candidate = copy_sound("a.wav", "a.wav");
    const auto held = copy_sound("b.wav", "b.wav");
    const auto linked = copy_sound("c.wav", "c.wav");
    const auto candidate_id = add_track(candidate, "Candidate");
    const auto held_id = add_track(held, "Held");
    const auto linked_id = add_track(linked, "Linked");
    add_link(linked_id, "r-c", b3(linked));
    // A server row with the same size and digest lets the survey link this track from local data
    // alone, which the zero request count at the end confirms.
    add_remote("r-b", "B", size_of(held), b3(held));
    // The upper-case extension is accepted as a supported format: the missing file counts as
    // unreadable, not as unsupported.
    const auto vanished = music("gone.FLAC");
    put("INSERT INTO track (library_id, file_path, file_hash, file_size, file_modified, title, duration_ms, added_at, "
        "is_available) VALUES (1, ?, 'h', 10, 1000, 'Gone', 400, 1, 1)",
        vanished.string());
    put("INSERT INTO track (library_id, file_path, file_hash, file_size, file_modified, title, duration_ms, added_at, "
        "is_available) VALUES (1, 'lsnet://share/x.flac', 'h', 10, 1000, 'Share', 400, 1, 1)");
    // None of these files exists, yet they count as unsupported and not as unreadable, so the
    // extension is judged before the file is opened.
    for (int i = 0; i < 57; ++i)
        put("INSERT INTO track (library_id, file_path, file_hash, file_size, file_modified, title, duration_ms, "
            "added_at, is_available) VALUES (1, ?, 'h', 10, 1000, 'Mpc', 400, 1, 1)",
            music("t" + std::to_string(i) + ".mpc").string());

    const auto answer = call("remote_upload_survey", "{}");
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, R"({"candidates":[{"track_id":)" + std::to_string(candidate_id) +
                               R"(,"title":"Candidate","artist":null,"size":)" + std::to_string(size_of(candidate)) +
                               R"(,"full_hash":")" + b3(candidate) +
                               R"(","extension":"wav"}],"linked_offline":1,"unreadable":1,"unsupported":57,)"
                               R"("cancelled":false})");
    std::vector<std::string> events;
    for (auto& e : harness.take_events())
        if (e.name == "remote:upload-survey") events.push_back(e.payload_json);
    // There is an event at 0 and after each 25 tracks, then a closing one at 60, which is not a
    // multiple of 25 and would otherwise go unreported.
    EXPECT_EQ(events, (std::vector<std::string>{R"({"processed":0,"total":60})", R"({"processed":25,"total":60})",
                                                R"({"processed":50,"total":60})", R"({"processed":60,"total":60})"}));
    EXPECT_EQ(link_of(held_id), "r-b:" + b3(held));
    EXPECT_EQ(peer->request_count(), 0U);
}

// The candidate's title and artist are read by name as text: a stored value of
// another type gives the empty title and a null artist, where its bytes were
// once shown as though they were text.
TEST_F(UploadTest, ASurveyTitleOrArtistOfAnotherTypeReadsEmptyOrNull) {
    const auto id = add_track(copy_sound("a.wav", "a.wav"), "Candidate");
    put("INSERT INTO artist (id, name, canonical_name) VALUES (40, 'Someone', 'someone')");
    put("UPDATE track SET primary_artist = 40 WHERE id = ?", id);
    // Returns both names as JSON text, with their quotes, so that an empty title ("") and a null
    // artist stay distinguishable.
    const auto survey_names = [&] {
        const auto answer = call("remote_upload_survey", "{}");
        EXPECT_TRUE(answer.ok) << answer.json;
        const auto json = wire::Value::parse(answer.json);
        // The test adds a single track, so the first candidate is the one whose names are changed.
        const auto& candidate = (*json)["candidates"][0];
        return candidate["title"].dump() + " " + candidate["artist"].dump();
    };
    EXPECT_EQ(survey_names(), R"("Candidate" "Someone")");
    // The cast keeps the bytes and changes only the stored type, so it is the type, and not odd
    // content, that the reader turns away.
    put("UPDATE track SET title = CAST('Blob title' AS BLOB) WHERE id = ?", id);
    put("UPDATE artist SET name = CAST('Blob name' AS BLOB) WHERE id = 40");
    // The track stays a candidate: a name of the wrong type costs the name, not the survey.
    EXPECT_EQ(survey_names(), R"("" null)");
}

TEST_F(UploadTest, LibrariesListByName) {
    EXPECT_EQ(call("remote_upload_libraries", "{}").json, "[]");
    // Zeta is stored before Alpha, so the order expected below cannot be that of insertion.
    put("INSERT INTO remote_library (remote_id, name) VALUES ('lib-z', 'Zeta'), ('lib-a', 'Alpha')");
    EXPECT_EQ(call("remote_upload_libraries", "{}").json,
              R"([{"library_id":"lib-a","name":"Alpha"},{"library_id":"lib-z","name":"Zeta"}])");
}

}  // namespace
}  // namespace larkspin::test
