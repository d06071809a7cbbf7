// The now-playing notices against the stand-in services, over a scanned library
// and a real engine state: what each service receives, when nothing is sent,
// what a refusal forgets, and that the wait lets a quick skip go untold.
#include "app/player/now_playing_task.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "core/audio/engine/channel.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/base/clock.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/event_bus.hpp"
#include "platform/framework/managed_state.hpp"
#include "platform/runtime/runtime.hpp"
#include "support/log_capture.hpp"
#include "support/scrobble_profile.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

constexpr std::string_view kLastfmPath = "POST /2.0/";
constexpr std::string_view kListensPath = "POST /1/submit-listens";

class NowPlayingTest : public ScrobbleProfileTest {
protected:
    void SetUp() override {
        ScrobbleProfileTest::SetUp();
        if (HasFatalFailure()) return;
        auto [tx, rx] = audio::command_channel();
        decoder_rx = std::make_unique<audio::CommandReceiver>(std::move(rx));
        engine = std::make_shared<audio::AudioEngine>(std::move(tx), std::make_shared<audio::PlaybackState>(),
                                                      audio::EngineHooks{});
        app.events = framework::EventBus::create();
        app.state = std::make_shared<framework::ManagedState>();
        app.state->manage(state);
        app.state->manage(seal);
        app.state->manage(engine);
        listening = app.events->listen("", [this](const framework::Event& e) {
            std::lock_guard lock(mutex);
            events.push_back(e.name);
        });
    }

    // Both services accept; Last.fm checks signature and field order.
    void plan_accepting() {
        peer->plan(R"({")" + std::string(kLastfmPath) + R"(":[{"lastfm_secret":")" + std::string(kScrobbleSecret) +
                   R"(","json":{"nowplaying":{}}}],")" + std::string(kListensPath) + R"(":[{"json":{"status":"ok"}}]})");
    }
    announce::NowPlayingNotice notice(std::string_view title, std::optional<std::string> album, std::int64_t ms) {
        const auto id = track_id(title);
        return {id, std::string(title), std::move(album), ms};
    }
    void send_playing(const announce::NowPlayingNotice& n) {
        engine->state().clock_track_id.store(n.track_id);
        announce::send_now_playing(app, n);
    }
    // The bodies the stand-in got at `path` ("POST /2.0/" ...), oldest first.
    std::vector<std::string> bodies(std::string_view target) {
        std::vector<std::string> out;
        for (const auto& r : peer->requests())
            if (*r["method"].if_string() + " " + *r["target"].if_string() == target) out.push_back(*r["body"].if_string());
        return out;
    }
    std::vector<std::string> taken_events() {
        std::lock_guard lock(mutex);
        return events;
    }

    std::unique_ptr<audio::CommandReceiver> decoder_rx;
    std::shared_ptr<audio::AudioEngine> engine;
    framework::AppHandle app;
    framework::Subscription listening;
    std::mutex mutex;
    std::vector<std::string> events;
};

TEST_F(NowPlayingTest, BothServicesHearOfTheTrackInTheirOwnForm) {
    connect_lastfm();
    connect_listenbrainz();
    plan_accepting();
    put("INSERT INTO artist (name, canonical_name) VALUES ('Carol', 'carol')");
    put("INSERT INTO track_artist (track_id, artist_id, position) SELECT ?, id, 2 FROM artist WHERE name = 'Carol'",
        track_id("Short"));
    auto& log = LogCapture::instance();
    // Both outcomes are the announcement module's records.
    constexpr std::string_view kLastfmOk = "debug larkspin_lib::commands::player::announce: lastfm updateNowPlaying ok";
    constexpr std::string_view kListensOk = "debug larkspin_lib::commands::player::announce: listenbrainz playing_now ok";
    const auto ok_before = log.count(kLastfmOk);
    const auto listens_ok_before = log.count(kListensOk);
    send_playing(notice("Short", "First", 1500));

    const auto lastfm = bodies(kLastfmPath);
    ASSERT_EQ(lastfm.size(), 1U);
    EXPECT_TRUE(lastfm[0].starts_with("api_key=key-1&artist=Alice&method=track.updateNowPlaying&sk=SESSION-KEY-77"
                                      "&track=Short&album=First&duration=1&api_sig="))
        << lastfm[0];
    EXPECT_TRUE(lastfm[0].ends_with("&format=json")) << lastfm[0];
    EXPECT_EQ(log.count(kLastfmOk), ok_before + 1);  // the stand-in took form and signature

    const auto listens = bodies(kListensPath);
    ASSERT_EQ(listens.size(), 1U);
    EXPECT_EQ(listens[0],
              R"({"listen_type":"playing_now","payload":[{"track_metadata":{"additional_info":{"artist_names":)"
              R"(["Alice","Carol"],"duration_ms":1500,"media_player":"Larkspin","submission_client":"Larkspin",)"
              R"("submission_client_version":"2.4.0"},"artist_name":"Alice","release_name":"First",)"
              R"("track_name":"Short"}}]})");
    EXPECT_EQ(log.count(kListensOk), listens_ok_before + 1);
    EXPECT_EQ(log.text().find(kScrobbleSession), std::string::npos);
    EXPECT_EQ(profile_sql("SELECT COUNT(*) FROM scrobble_queue"), "0");  // a notice is never queued
}

// Duration 0 and no album leave those fields out; a blank album still goes to
// Last.fm but not to ListenBrainz.
TEST_F(NowPlayingTest, AbsentAndBlankFieldsFollowEachService) {
    connect_lastfm();
    connect_listenbrainz();
    plan_accepting();
    send_playing(notice("Long", std::nullopt, 0));
    send_playing(notice("Long", "  ", 999));
    const auto lastfm = bodies(kLastfmPath);
    const auto listens = bodies(kListensPath);
    ASSERT_EQ(lastfm.size(), 2U);
    ASSERT_EQ(listens.size(), 2U);
    EXPECT_NE(lastfm[0].find("&track=Long&api_sig="), std::string::npos) << lastfm[0];
    EXPECT_NE(lastfm[1].find("&track=Long&album=++&duration=0&api_sig="), std::string::npos) << lastfm[1];
    for (const auto& body : listens) {
        EXPECT_EQ(body.find("release_name"), std::string::npos) << body;
        EXPECT_EQ(body.find("artist_names"), std::string::npos) << body;  // one artist only
        EXPECT_EQ(body.find("listened_at"), std::string::npos) << body;
    }
    EXPECT_EQ(listens[0].find("duration_ms"), std::string::npos) << listens[0];
    EXPECT_NE(listens[1].find(R"("duration_ms":999)"), std::string::npos) << listens[1];
}

// Nothing at all goes out for another loaded track, a track without artists, or
// offline mode; without a Last.fm sign-in only ListenBrainz is told.
TEST_F(NowPlayingTest, NothingIsSentUnlessTheTrackStillPlaysHasArtistsAndWeAreOnline) {
    connect_lastfm();
    connect_listenbrainz();
    plan_accepting();
    const auto short_track = notice("Short", "First", 999);
    engine->state().clock_track_id.store(track_id("Long"));
    announce::send_now_playing(app, short_track);
    offline::set_offline(true);
    send_playing(short_track);
    offline::set_offline(false);
    put("DELETE FROM track_artist WHERE track_id = ?", track_id("Long"));
    send_playing(notice("Long", std::nullopt, 3000));
    EXPECT_EQ(peer->request_count(), 0U);

    put("DELETE FROM auth_credential WHERE provider = 'lastfm'");
    send_playing(short_track);
    EXPECT_EQ(bodies(kLastfmPath).size(), 0U);
    EXPECT_EQ(bodies(kListensPath).size(), 1U);
}

// Last.fm's error 9 drops the session and its queued plays and asks for a new
// sign-in, and ListenBrainz is still told; an error page is a failure, logged.
TEST_F(NowPlayingTest, RefusedSessionIsDroppedAndListenBrainzIsStillTold) {
    connect_lastfm();
    connect_listenbrainz();
    queue(scrobbler::kLastfm, "Short");
    const auto listen = queue(scrobbler::kListenbrainz, "Short");
    peer->plan(R"({"POST /2.0/":[{"json":{"error":9,"message":"Invalid session key"}}],)"
               R"("POST /1/submit-listens":[{"json":{"status":"ok"}}]})");
    send_playing(notice("Short", "First", 999));
    EXPECT_EQ(profile_sql("SELECT provider FROM auth_credential"), "listenbrainz");
    EXPECT_EQ(profile_sql("SELECT id FROM scrobble_queue"), std::to_string(listen));
    EXPECT_EQ(taken_events(), std::vector<std::string>{"lastfm:reauth-required"});
    EXPECT_EQ(bodies(kListensPath).size(), 1U);

    connect_lastfm();
    peer->plan(R"({"POST /2.0/":[{"status":503,"body":"<html>busy</html>"}]})");
    auto& log = LogCapture::instance();
    const auto failed_before = log.count("Last.fm answered HTTP 503");
    send_playing(notice("Short", "First", 999));
    EXPECT_EQ(log.count("Last.fm answered HTTP 503"), failed_before + 1);
    EXPECT_EQ(bodies(kLastfmPath).size(), 2U);  // never retried
}

// A refused token is forgotten with the queued listens, but a token stored while
// the notice was out stays, with its listens.
TEST_F(NowPlayingTest, RefusedTokenIsForgottenOnlyWhileUnchanged) {
    connect_listenbrainz();
    queue(scrobbler::kListenbrainz, "Short");
    peer->plan(R"({"POST /1/submit-listens":[{"status":401,"json":{"error":"bad token"}}]})");
    send_playing(notice("Short", "First", 999));
    EXPECT_EQ(profile_sql("SELECT COUNT(*) FROM auth_credential"), "0");
    EXPECT_EQ(profile_sql("SELECT COUNT(*) FROM scrobble_queue"), "0");

    connect_listenbrainz("old-token");
    queue(scrobbler::kListenbrainz, "Short");
    peer->plan(R"({"POST /1/submit-listens":[{"status":401,"json":{"error":"bad token"},"delay_ms":500}]})");
    std::thread sender([&] { send_playing(notice("Short", "First", 999)); });
    const bool asked = wait_until([&] { return peer->request_count() == 2; });
    connect_listenbrainz("new-token");
    sender.join();
    ASSERT_TRUE(asked);
    EXPECT_EQ(profile_sql("SELECT COUNT(*) FROM auth_credential"), "1");
    EXPECT_EQ(profile_sql("SELECT COUNT(*) FROM scrobble_queue"), "1");
    EXPECT_EQ(LogCapture::instance().text().find("new-token"), std::string::npos);
}

// The wait runs on the program's clock: a track skipped within it is never
// announced, the one that stays is, once.
TEST_F(NowPlayingTest, OnlyTheTrackStillPlayingAfterTheWaitIsAnnounced) {
    connect_listenbrainz();
    plan_accepting();
    clock::ScopedTestClock test_clock{1'000};
    app.runtime = std::make_shared<runtime::Runtime>(1, 1);
    const auto skipped = notice("Short", "First", 999);
    const auto kept = notice("Long", std::nullopt, 3000);
    engine->state().clock_track_id.store(skipped.track_id);
    announce::now_playing_task(app, skipped);
    test_clock.advance(2'000);
    engine->state().clock_track_id.store(kept.track_id);
    announce::now_playing_task(app, kept);
    test_clock.advance(2'100);  // the first wait is over: its track was skipped
    test_clock.advance(1'899);  // one millisecond before the second one's end
    EXPECT_FALSE(wait_until([&] { return peer->request_count() > 0; }, std::chrono::milliseconds(100)));
    test_clock.advance(1);
    ASSERT_TRUE(wait_until([&] { return peer->request_count() == 1; }));
    EXPECT_NE(bodies(kListensPath)[0].find(R"("track_name":"Long")"), std::string::npos);
    app.runtime->shutdown();
}

}  // namespace
}  // namespace larkspin::test
