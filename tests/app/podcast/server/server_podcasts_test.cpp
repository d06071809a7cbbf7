// The podcast side of the companion server against the stand-in: failure codes,
// the client of a scope, the bookmark write queue and the stream support.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "app/podcast/playback_services.hpp"
#include "app/podcast/server/failure_code.hpp"
#include "app/podcast/server/server_client.hpp"
#include "app/podcast/server/server_episode_load.hpp"
#include "app/podcast/server/stream_support.hpp"
#include "app/podcast/position_save.hpp"
#include "app/podcast/store.hpp"
#include "app/podcast/server/write_queue.hpp"
#include "app/preferences/offline.hpp"
#include "app/remote/podcast_requests.hpp"
#include "support/companion_profile.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

namespace server = podcast::server;
using remote::RemoteErrorKind;
using remote::RemoteRequestError;

// Scope guard for offline mode. Leaving the scope switches it back even when an ASSERT returns
// early, so later tests don't inherit it. The destructor sets false rather than the earlier value,
// so an inner guard would end an outer one's offline state.
struct OfflineOn {
    OfflineOn() { offline::set_offline(true); }
    ~OfflineOn() { offline::set_offline(false); }
};


// The rows fix the precedence. A message of exactly "http_" plus three digits, or "unreached",
// beats the server's code; the code beats the status, and the status is followed by the error
// kind. So 422 gives invalid_feed with the code feed_rejected, but address_refused without a code.
TEST(FailureCode, FirstMatchingRowWins) {
    struct Case {
        std::optional<std::string> code;
        std::string message;
        std::optional<std::uint16_t> status;
        RemoteErrorKind kind;
        const char* expected;
    };
    using C = RemoteErrorKind;
    // Each row gives code, message, status, kind, expected. The near misses "http_5030" and
    // "HTTP_503" show that the message must match in length and case, else the code decides. The
    // last three rows have no status, so only the kind separates signed out from unreachable.
    const Case cases[] = {
        {"feed_rejected", "http_503", 422, C::Permanent, "http_503"},
        {"feed_rejected", "unreached", 422, C::Permanent, "unreached"},
        {"feed_rejected", "http_5030", 422, C::Permanent, "invalid_feed"},
        {"feed_rejected", "HTTP_503", 422, C::Permanent, "invalid_feed"},
        {"feed_rejected", "the feed is bad", 422, C::Permanent, "invalid_feed"},
        {std::nullopt, "x", 401, C::Unauthorized, "server_signed_out"},
        {std::nullopt, "x", 409, C::Permanent, "server_conflict"},
        {std::nullopt, "x", 422, C::Permanent, "address_refused"},
        {std::nullopt, "x", 404, C::Permanent, "server_refused"},
        {std::nullopt, "x", 403, C::Permanent, "server_refused"},
        {std::nullopt, "x", 408, C::Retryable, "server_unreachable"},
        {std::nullopt, "x", 429, C::Retryable, "server_unreachable"},
        {std::nullopt, "x", 503, C::Retryable, "server_unreachable"},
        {std::nullopt, "x", std::nullopt, C::Retryable, "server_unreachable"},
        {std::nullopt, "x", std::nullopt, C::Permanent, "server_unreachable"},
        {std::nullopt, "x", std::nullopt, C::Unauthorized, "server_signed_out"},
    };
    // The error is initialised with the message before the code, the reverse of the order in Case;
    // swapping them would still compile for the rows that have a code.
    for (const auto& c : cases)
        EXPECT_EQ(server::failure_code({c.message, c.code, c.status, c.kind}), c.expected) << c.message;
    // A 404 without a code is server_refused in the table above but episode_gone here, so the two
    // functions can't stand in for each other.
    EXPECT_EQ(server::map_server_error({"gone", std::nullopt, 404, C::Permanent}).to_string(), "podcast: episode_gone");
    EXPECT_EQ(server::server_error(server::ServerErrorReason::Unreachable).to_string(), "podcast: server_unreachable");
}

TEST(ServerStart, LastTwoSecondsCountAsFinished) {
    struct Case {
        std::optional<std::int64_t> position, duration;
        std::uint64_t start;
    };
    // The boundary is inclusive: 600,000 - 598,000 leaves exactly 2,000 ms and restarts at 0,
    // while 597,999 leaves 2,001 ms and is kept. Without a duration the position stands as it is,
    // and a negative or absent position starts at 0.
    const Case cases[] = {{598'000, 600'000, 0},       {597'999, 600'000, 597'999}, {120'000, std::nullopt, 120'000},
                          {-5, 600'000, 0},            {std::nullopt, 600'000, 0}};
    for (const auto& c : cases) {
        remote::podcasts::ServerEpisode episode;
        episode.position_ms = c.position;
        episode.duration_ms = c.duration;
        EXPECT_EQ(server::server_start_ms(episode), c.start);
    }
    remote::podcasts::ServerEpisode blank;
    // A title of spaces only counts as absent, so the label falls back to the channel title.
    blank.title = "  ";
    blank.channel_title = "Morning Show";
    EXPECT_EQ(server::server_label(blank), "Morning Show");
}

class ServerPodcastsTest : public CompanionProfileTest {
protected:
    void SetUp() override {
        CompanionProfileTest::SetUp();
        podcasts_enabled(true);
    }
    // This has to name the same server, account and profile that here() signs in with; the tests
    // that expect a current scope depend on that match.
    server::ServerScope scope() const { return {peer->base(), "acct-1", profile_id}; }
};

TEST_F(ServerPodcastsTest, AScopeIsCurrentOnlyForItsOwnBindingAndSignIn) {
    auto slashed = here();
    // Trailing slashes on the stored server address must not make it a different server, or
    // bookmarks queued under the plain form would count as belonging to an ended scope.
    slashed.server_url += "//";
    sign_in(*state, *seal, slashed);
    EXPECT_TRUE(server::client_for_scope(access, scope()));
    EXPECT_TRUE(server::scope_current(access, scope()));

    auto other = here();
    other.account_id = "acct-2";
    sign_in(*state, *seal, other);
    auto gone = server::client_for_scope(access, scope());
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), server::ServerUnavailable::ScopeGone);

    // Server, account and profile all match again here. Only the flavour differs, and that alone
    // is enough for the scope not to be current.
    auto subsonic = here();
    subsonic.flavour = "subsonic";
    sign_in(*state, *seal, subsonic);
    EXPECT_FALSE(server::scope_current(access, scope()));
}

TEST_F(ServerPodcastsTest, ARefusedRefreshTellsSignedOutFromUnreachable) {
    struct Case {
        int status;
        server::ServerUnavailable why;
    };
    // Only a 401 on the refresh means the sign-in is over. A 403 is reported as unreachable, so a
    // caller must not take it for a sign-out.
    for (const Case c : {Case{401, server::ServerUnavailable::SignedOut}, Case{403, server::ServerUnavailable::Unreachable}}) {
        auto expiring = here();
        expiring.expires_at = 1;  // long past: loading refreshes first
        // Signing in again for each case keeps the second one from starting with whatever the
        // refused refresh left behind.
        sign_in(*state, *seal, expiring);
        peer->plan(R"({"POST /api/v2/auth/refresh": [{"status": )" + std::to_string(c.status) + "}]}");
        auto client = server::client_for_scope(access, scope());
        ASSERT_FALSE(client);
        EXPECT_EQ(client.error(), c.why) << c.status;
    }
}

TEST_F(ServerPodcastsTest, TheGateSaysDisabledBeforeOffline) {
    sign_in_here();
    podcasts_enabled(false);
    // The guard lives to the end of the test, so the first call meets both obstacles and has to
    // name the disabled feature. Once podcasts are enabled again, offline is the only one left.
    // Neither call may contact the server.
    OfflineOn offline;
    auto loaded = server::server_client(access);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().to_string(), "podcast: disabled");
    podcasts_enabled(true);
    loaded = server::server_client(access);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().to_string(), "podcast: offline");
    EXPECT_EQ(peer->request_count(), 0U);
}

// Every tenth job is a clear, which makes 90 writes and 10 clears in one mixed sequence. Writes
// and clears therefore have to share one order: a clear that overtook an earlier write would let
// the old position come back.
TEST_F(ServerPodcastsTest, WritesAndClearsReachTheServerInHandOverOrder) {
    sign_in_here();
    peer->plan(R"({"PUT /api/v2/bookmarks/ep%2F1": [{"status": 204}], "DELETE /api/v2/bookmarks/ep%2F1": [{"status": 204}]})");
    server::ServerWriteQueue queue(&podcast::playback::counts_as_finished);
    std::vector<std::string> expected;
    std::vector<std::future<void>> writes;
    std::vector<std::future<tl::expected<void, AppError>>> clears;
    for (int i = 0; i < 100; ++i) {
        if (i % 10 == 9) {
            // The slash in the episode id must arrive as %2F, otherwise it would split the id into
            // two path segments.
            clears.push_back(queue.enqueue_position_clear({access, scope(), "ep/1"}));
            // The trailing space belongs to the comparison: the lines are built below as method,
            // target and body, and a clear has an empty body.
            expected.push_back("DELETE /api/v2/bookmarks/ep%2F1 ");
        } else {
            // With a duration of 0 and ended false, no position counts as finished, so each of
            // these stays a PUT. Only the position goes into the body.
            writes.push_back(queue.enqueue_position_write({access, scope(), "ep/1", std::uint64_t(i) * 1000, 0, false}));
            expected.push_back("PUT /api/v2/bookmarks/ep%2F1 {\"position_ms\":" + std::to_string(i * 1000) + "}");
        }
    }
    // A write's future carries no result and only tells that the job is over. Clears also return
    // success or an error, which is why only their values are checked.
    for (auto& w : writes) ASSERT_EQ(w.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    for (auto& c : clears) {
        ASSERT_EQ(c.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_TRUE(c.get());
    }
    std::vector<std::string> seen;
    for (const auto& r : peer->requests())
        seen.push_back(*r["method"].if_string() + " " + *r["target"].if_string() + " " + *r["body"].if_string());
    EXPECT_EQ(seen, expected);
}

TEST_F(ServerPodcastsTest, FailedJobsEndOnlyThemselves) {
    sign_in_here();
    // The short limit has to be in place before the first job is queued, so that the hanging
    // request already runs against it.
    const base::ShortenedWait bookmark_limit(remote::podcasts::bookmark_timeout(), std::chrono::seconds(1));
    // The first bookmark hangs past its limit (1 s here), the clear meets a 404.
    peer->plan(R"({"PUT /api/v2/bookmarks/a": [{"hang": true}], "DELETE /api/v2/bookmarks/b": [{"status": 404}],
                  "PUT /api/v2/bookmarks/c": [{"status": 204}], "DELETE /api/v2/bookmarks/c": [{"status": 204}]})");
    server::ServerWriteQueue queue(&podcast::playback::counts_as_finished);
    auto hung = queue.enqueue_position_write({access, scope(), "a", 1000, 0, false});
    auto refused = queue.enqueue_position_clear({access, scope(), "b"});
    // An ended write goes out as a DELETE of the bookmark although its position is 1000. The next
    // job is the opposite case: position 0 without ended is an ordinary PUT and must not be taken
    // for a clear.
    auto ended = queue.enqueue_position_write({access, scope(), "c", 1000, 0, true});
    auto zero = queue.enqueue_position_write({access, scope(), "c", 0, 0, false});
    // Jobs run one after another, so once the last is done the earlier ones must be too; the
    // zero-second wait on the next line checks exactly that for the hung one.
    ASSERT_EQ(zero.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(hung.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    auto answer = refused.get();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().to_string(), "podcast: server_refused");
    EXPECT_EQ(peer->request_lines(),
              (std::vector<std::string>{"PUT /api/v2/bookmarks/a", "DELETE /api/v2/bookmarks/b",
                                        "DELETE /api/v2/bookmarks/c", "PUT /api/v2/bookmarks/c"}));
    EXPECT_EQ(*peer->requests().back()["body"].if_string(), R"({"position_ms":0})");
}

TEST_F(ServerPodcastsTest, TheSaverGoesOnWhenTheServerTakesTooLong) {
    sign_in_here();
    peer->plan(R"({"PUT /api/v2/bookmarks/a": [{"hang": true}], "PUT /api/v2/bookmarks/b": [{"hang": true}]})");
    server::ServerWriteQueue queue(&podcast::playback::counts_as_finished);
    podcast::PlaybackServices services;
    // Turns the playback side's write into a queue job, with the scope taken from the episode
    // itself. It captures the queue by reference, so the queue is declared before the services
    // that hold this callback.
    services.server.hand_over_position = [&](podcast::ServerPositionWrite w) {
        return queue.enqueue_position_write({access, w.episode.scope, w.episode.episode_id, w.position_ms,
                                             w.duration_ms, w.ended});
    };
    // A home of the Server kind sends save_position down the server path instead of the local
    // store.
    const auto home_of = [&](const char* id) {
        return queue::EpisodeHome{queue::EpisodeHome::Server{
            std::make_shared<const queue::ServerEpisodeRef>(queue::ServerEpisodeRef{scope(), id, "ch"})}};
    };
    // The program's 5 s and 8 s, shortened in the same proportion.
    const base::ShortenedWait bookmark_limit(remote::podcasts::bookmark_timeout(), std::chrono::milliseconds(1'000));
    const base::ShortenedWait saver_wait(podcast::playback::server_write_wait(), std::chrono::milliseconds(1'600));
    // The second save waits behind a bookmark that hangs for its whole limit,
    // then hangs itself: its saver gives up first, before its job has ended.
    auto first = std::async(std::launch::async, [&] {
        podcast::playback::save_position(services, profile_id, 1000, 0, false, false, home_of("a"));
    });
    // Once the first request has arrived, its job occupies the queue, so the second save is
    // certain to line up behind it and the clock starts with nearly the whole 1,000 ms hang ahead.
    ASSERT_TRUE(wait_until([&] { return peer->request_count() == 1; }));
    const auto started = std::chrono::steady_clock::now();
    podcast::playback::save_position(services, profile_id, 2000, 0, false, false, home_of("b"));
    const auto waited = std::chrono::steady_clock::now() - started;
    // The second job starts after about 1,000 ms and could hang until about 2,000 ms, while its
    // saver stops at 1,600 ms. The lower bound leaves 20 ms of slack; the upper one is wide to
    // tolerate slow machines.
    EXPECT_GE(waited, std::chrono::milliseconds(1'580));
    EXPECT_LT(waited, std::chrono::seconds(20));
    first.get();
    EXPECT_EQ(peer->request_lines(), (std::vector<std::string>{"PUT /api/v2/bookmarks/a", "PUT /api/v2/bookmarks/b"}));
}

TEST(ServerPositionWrite, HandsThePositionOverAndAnnouncesOnlyWhenAsked) {
    framework::AppHandle app;
    app.events = framework::EventBus::create();
    std::mutex mutex;
    std::vector<std::string> announced;
    const auto sub = app.events->listen("podcast:server-updated", [&](const framework::Event& e) {
        const std::lock_guard lock(mutex);
        announced.push_back(e.payload_json);
    });
    podcast::PlaybackServices services;
    services.app = app;
    std::vector<podcast::ServerPositionWrite> handed;
    std::vector<std::promise<void>> unanswered;  // a queue that never answers
    services.server.hand_over_position = [&](podcast::ServerPositionWrite w) {
        handed.push_back(w);
        // The promises are kept in the vector because destroying one would make its future ready
        // with a broken_promise error, and the wait under test would no longer run into its limit.
        return unanswered.emplace_back().get_future();
    };
    const base::ShortenedWait wait(podcast::playback::server_write_wait(), std::chrono::milliseconds(20));
    const queue::ServerEpisodeRef episode{{}, "ep-1", "ch-9"};
    server::write_position(services, episode, 3'000, 0, false, false);
    // Both flags are true here and false in the call before, so exactly one event is expected. It
    // must arrive even though the hand-over is never answered.
    server::write_position(services, episode, 3'590'000, 3'600'000, true, true);
    ASSERT_EQ(handed.size(), 2U);
    EXPECT_EQ(handed[1].position_ms, 3'590'000U);  // no finished rule here: the queue's
    EXPECT_TRUE(handed[1].ended);
    // The event may be delivered on another thread, so the list is polled under its mutex rather
    // than read straight after the call.
    EXPECT_TRUE(wait_until([&] {
        const std::lock_guard lock(mutex);
        return !announced.empty();
    }));
    const std::lock_guard lock(mutex);
    EXPECT_EQ(announced, std::vector<std::string>{R"({"channel_id":"ch-9"})"});
    // The local path's busy retry passes a result straight through.
    int calls = 0;
    const auto once = podcast::store::with_busy_retry([&] {
        ++calls;
        return tl::expected<int, AppError>(7);
    });
    EXPECT_EQ(once.value_or(0), 7);
    EXPECT_EQ(calls, 1);
}

TEST_F(ServerPodcastsTest, WritesOfAnEndedScopeSendNothing) {
    sign_in_here();
    server::ServerWriteQueue queue(&podcast::playback::counts_as_finished);
    auto other_profile = scope();
    other_profile.profile_id += 1;
    // The profile differs from the signed-in one, so this job is dropped whether it runs before or
    // after the sign-out below.
    auto dropped = queue.enqueue_position_write({access, other_profile, "a", 1000, 0, false});
    sign_out(*state);
    auto signed_out = queue.enqueue_position_write({access, scope(), "a", 1000, 0, false});
    auto cleared = queue.enqueue_position_clear({access, scope(), "a"});
    // A dropped write still completes its future, so a saver waiting on it is released. Only the
    // clear reports the reason, and it says profile_changed for a sign-out as well.
    ASSERT_EQ(dropped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_EQ(signed_out.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    auto answer = cleared.get();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().to_string(), "podcast: profile_changed");
    EXPECT_EQ(peer->request_count(), 0U);
}

TEST_F(ServerPodcastsTest, StreamChecksFollowTheScope) {
    using Code = podcast::stream::StreamFailure::Code;
    sign_in_here();
    const queue::ServerEpisodeRef episode{scope(), "ep 1", "ch"};
    // Built once and asked again after every change below: the checks must read the current state
    // on each call instead of remembering what held when the support was made.
    auto support = server::stream_support(access, episode);
    EXPECT_TRUE(support.still_allowed());
    {
        OfflineOn offline;
        EXPECT_EQ(support.still_allowed().error(), podcast::stream::StreamFailure::of(Code::Offline));
    }
    podcasts_enabled(false);
    EXPECT_EQ(support.still_allowed().error(), podcast::stream::StreamFailure::of(Code::Disabled));
    podcasts_enabled(true);

    struct Case {
        std::string answer;
        std::optional<podcast::stream::StreamFailure> refusal;
    };
    // A relative URL is joined to the server's base. The last row makes the joined address exactly
    // 2,049 characters: with a base of 22, one slash and 2,026 letters. That is refused as an
    // address, whereas a 404 means not stored and a 500 unreached.
    const Case cases[] = {
        {R"({"json": {"url": "/api/v2/media/ep.mp3"}})", std::nullopt},
        {R"({"status": 404})", podcast::stream::StreamFailure::of(Code::NotStored)},
        {R"({"status": 500})", podcast::stream::StreamFailure::of(podcast::FetchFailure::Kind::Unreached)},
        {R"({"json": {"url": "/)" + std::string(2049 - peer->base().size() - 1, 'a') + R"("}})",
         podcast::stream::StreamFailure::of(podcast::FetchFailure::Kind::AddressRefused)},
    };
    for (const auto& c : cases) {
        peer->plan(R"({"POST /api/v2/tracks/ep%201/stream-ticket": [)" + c.answer + "]}");
        auto address = support.fresh_address();
        if (c.refusal) {
            ASSERT_FALSE(address) << c.answer;
            EXPECT_EQ(address.error(), *c.refusal) << c.answer;
        } else {
            ASSERT_TRUE(address) << c.answer;
            EXPECT_EQ(*address, peer->base() + "/api/v2/media/ep.mp3");
        }
    }
    // After the sign-out the existing support and a direct call must agree on Released, so a
    // stream that is already open learns that its scope has ended.
    sign_out(*state);
    EXPECT_EQ(support.still_allowed().error(), podcast::stream::StreamFailure::of(Code::Released));
    EXPECT_EQ(support.fresh_address().error(), podcast::stream::StreamFailure::of(Code::Released));
    EXPECT_EQ(server::fresh_stream_address(access, episode).error(), podcast::stream::StreamFailure::of(Code::Released));
}

TEST(ServerStreamAddressTask, ATaskThatDoesNotCompleteAnswersReleased) {
    using Code = podcast::stream::StreamFailure::Code;
    EXPECT_EQ(server::run_on_runtime([] { return tl::expected<std::string, podcast::stream::StreamFailure>("a"); }),
              "a");
    // The exception must not reach the caller; it comes back as the Released failure. The return
    // type is spelled out because a lambda that only throws would be deduced as void.
    const auto thrown = server::run_on_runtime(
        []() -> tl::expected<std::string, podcast::stream::StreamFailure> { throw std::runtime_error("boom"); });
    ASSERT_FALSE(thrown);
    EXPECT_EQ(thrown.error(), podcast::stream::StreamFailure::of(Code::Released));
}

}  // namespace
}  // namespace larkspin::test
