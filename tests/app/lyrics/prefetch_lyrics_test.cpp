// The library-wide lyrics prefetch through its commands, on a real profile with
// loopback services: what it takes, what each source stores, its progress
// events and summary, one run at a time, and a cancel between tracks. Pauses go
// through the replaceable sleep, so the walk never waits for real.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include <pthread.h>

#include "app/lyrics/prefetch_lyrics.hpp"
#include "app/lyrics/sidecar.hpp"
#include "app/tasks/registry.hpp"
#include "core/base/clock.hpp"
#include "core/base/thread_name.hpp"
#include "core/wire/codec.hpp"
#include "lyrics_fixture.hpp"
#include "support/held_pool.hpp"
#include "app/commands/library/library_commands.hpp"
#include "app/commands/lyrics/lyrics_commands.hpp"

namespace larkspin::test {
namespace {

class PrefetchLyricsTest : public LyricsFixture {
protected:
    void SetUp() override {
        LyricsFixture::SetUp();
        commands::register_library_lyrics_prefetch_commands(h.table);
        commands::register_lyrics_prefetch_commands(h.table);
        registry = TaskRegistry::create(h.app);
        h.app->state->manage(registry);
    }
    std::vector<std::string> progress_events() {
        std::vector<std::string> out;
        for (const auto& e : h.take_events())
            if (e.name == "lyrics:prefetch-progress") out.push_back(e.payload_json);
        return out;
    }
    std::string row(const std::string& hash) {
        return value("SELECT content || '|' || format || '|' || source || '|' || ifnull(provider, 'NULL') || '|' || "
                     "ifnull(retry_after, 'NULL') FROM app.lyrics WHERE file_hash = ?",
                     hash)
            .value_or("<none>");
    }
    std::shared_ptr<TaskRegistry> registry;
};

TEST_F(PrefetchLyricsTest, TwoHundredTracksWithEverySourceAndAnExactSummary) {
    std::vector<std::chrono::milliseconds> pauses;
    std::mutex pauses_mutex;
    // The walk runs on this thread; another of the test's program may pause
    // meanwhile (a write retried on a busy database, under load).
    const auto walker = std::this_thread::get_id();
    clock::ScopedTestSleep sleep([&](std::chrono::milliseconds d) {
        if (std::this_thread::get_id() != walker) return;
        std::lock_guard lock(pauses_mutex);
        pauses.push_back(d);
    });
    // Local lyrics first: no request and no pause for these two.
    track(copy_of("both.mp3", "tagged.mp3"), "h-tagged", "Tagged");
    track(music / "again.mp3", "h-tagged", "Tagged");
    track(copy_of("bare.mp3", "beside.mp3"), "h-beside", "Beside");
    write_text(music / "beside.lrc", "[00:03.00]beside");
    // Left out: an excluded genre and a settled row; the second track of the tagged recording
    // shares its row.
    const auto excluded = track(music / "beats.mp3", "h-beats", "Beats");
    insert("INSERT INTO genre (name, canonical_name) VALUES ('Chillhop / LoFi', 'chillhop lofi')");
    insert("INSERT INTO track_genre (track_id, genre_id) SELECT ?, id FROM genre", excluded);
    track(music / "settled.mp3", "h-settled", "Settled");
    insert("INSERT INTO app.lyrics (file_hash, content, format, source, fetched_at) VALUES ('h-settled', 'x', "
           "'plain', 'api', 1)");
    // No artist: a miss without any request.
    track(music / "anon.mp3", "h-anon", "Anon", std::nullopt);
    for (int i = 0; i < 197; ++i)
        track(music / ("t" + std::to_string(i) + ".mp3"), "h" + std::to_string(i), "T" + std::to_string(i));
    // LRCLIB: instrumental, then nothing (the fallback chain finds nothing too), then lyrics for the rest.
    peer.plan(R"({"/api/get": [{"json": {"instrumental": true}}, {"status": 404, "json": {"code": 404}},
                               {"json": {"syncedLyrics": "[00:01.00]net"}}],
                  "/api/search": [{"json": []}], "/api/search/pc": [{"json": {"result": {}}}],
                  "/search/all": [{"body": "<html><body>nothing</body></html>"}]})");

    // Called directly: the walk of 200 loopback lookups may outlast the harness's bound on one call.
    auto pool = state->profile_pool();
    tl::expected<lyrics::LyricsPrefetchSummary, AppError> summary =
        lyrics::lyrics_prefetch::prefetch_library_lyrics(*h.app, *services, **pool);
    ASSERT_TRUE(summary) << summary.error().to_string();
    EXPECT_EQ(wire::to_json(*summary), R"({"processed":200,"hits":198,"misses":2,"failed":0,"cancelled":false})");
    EXPECT_EQ(row("h-tagged"), "[00:01.00]one\n[00:02.00]two|lrc|embedded|NULL|NULL");
    EXPECT_EQ(row("h-beside"), "[00:03.00]beside|lrc|lrc_file|NULL|NULL");
    EXPECT_EQ(row("h0"), "|plain|api|lrclib|NULL") << "instrumental";
    EXPECT_EQ(row("h1"), "|plain|api|NULL|NULL") << "a complete miss is kept for good";
    EXPECT_EQ(row("h196"), "[00:01.00]net|lrc|api|lrclib|NULL");
    EXPECT_EQ(row("h-anon"), "<none>");
    EXPECT_EQ(row("h-beats"), "<none>");
    {
        std::lock_guard lock(pauses_mutex);
        EXPECT_EQ(pauses.size(), 197U) << "one pause after each track that reached LRCLIB";
        EXPECT_EQ(pauses.front(), std::chrono::milliseconds(500));
    }
    const auto events = progress_events();
    ASSERT_EQ(events.size(), 202U);
    EXPECT_EQ(events.front(), R"({"processed":0,"total":200,"hits":0,"misses":0,"failed":0,"current_title":null})");
    EXPECT_EQ(events[1], R"({"processed":0,"total":200,"hits":0,"misses":0,"failed":0,"current_title":"Tagged"})");
    EXPECT_EQ(events.back(), R"({"processed":200,"total":200,"hits":198,"misses":2,"failed":0,"current_title":null})");
    EXPECT_TRUE(registry->snapshot().empty()) << "the task entry ends with the run";

    // Everything is settled except the artist-less track, which is looked at again.
    EXPECT_TRUE(Succeeds(h.call("prefetch_library_lyrics"),
                         R"({"processed":1,"hits":0,"misses":1,"failed":0,"cancelled":false})"));
}

// Before, each track listed its folder for a sidecar: 150 listings of 300
// names for one folder, the square of its size.
TEST_F(PrefetchLyricsTest, AFolderOfManyTracksIsListedOnceForTheirSidecars) {
    clock::ScopedTestSleep sleep([](std::chrono::milliseconds) {});
    constexpr int kTracks = 150;
    for (int i = 0; i < kTracks; ++i) {
        const std::string stem = "t" + std::to_string(i);
        track(music / (stem + ".mp3"), "h" + std::to_string(i), stem);
        write_text(music / (stem + ".lrc"), "[00:01.00]beside " + std::to_string(i));
    }
    fs::last_write_time(music, fs::file_time_type::clock::now() - std::chrono::minutes(5));

    const std::uint64_t before = lyrics::sidecar::folder_listings_made();
    auto pool = state->profile_pool();
    const auto summary = lyrics::lyrics_prefetch::prefetch_library_lyrics(*h.app, *services, **pool);
    ASSERT_TRUE(summary) << summary.error().to_string();
    EXPECT_EQ(summary->hits, static_cast<std::uint32_t>(kTracks));
    EXPECT_EQ(lyrics::sidecar::folder_listings_made() - before, 1u);
    EXPECT_EQ(row("h149"), "[00:01.00]beside 149|lrc|lrc_file|NULL|NULL");
}

TEST_F(PrefetchLyricsTest, AnIncompleteMissWaitsAWeekAndOfflineStartsNothing) {
    clock::ScopedTestSleep sleep([](std::chrono::milliseconds) {});
    clock::ScopedTestClock now(1'000'000);
    track(music / "a.mp3", "h-a", "A");
    peer.plan(R"({"/api/get": [{"status": 404, "json": {}}], "/api/search": [{"json": []}],
                  "/api/search/pc": [{"status": 503, "body": "down"}], "/search/all": [{"body": "<html></html>"}]})");
    EXPECT_TRUE(Succeeds(h.call("prefetch_library_lyrics"),
                         R"({"processed":1,"hits":0,"misses":1,"failed":0,"cancelled":false})"));
    EXPECT_EQ(row("h-a"), "|plain|api|NULL|" + std::to_string(1'000'000 + 604'800'000));
    EXPECT_TRUE(Succeeds(h.call("prefetch_library_lyrics"),
                         R"({"processed":0,"hits":0,"misses":0,"failed":0,"cancelled":false})"));
    offline::set_offline(true);
    EXPECT_TRUE(Fails(h.call("prefetch_library_lyrics"), R"("offline mode is enabled")"));
}

TEST_F(PrefetchLyricsTest, OneRunAtATimeAndACancelStopsBetweenTracks) {
    for (int i = 0; i < 5; ++i) track(music / ("c" + std::to_string(i) + ".mp3"), "hc" + std::to_string(i));
    std::mutex m;
    std::condition_variable cv;
    bool paused = false;
    bool release = false;
    // The first pause (after the first track) holds the run until the test lets go.
    // The run is the one blocking worker's; another thread of the test's program
    // may pause meanwhile (a write retried on a busy database, under load), and
    // that pause, which may come before the run has even registered, passes.
    clock::ScopedTestSleep sleep([&](std::chrono::milliseconds) {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        if (name != base::kernel_thread_name("larkspin-blocking")) return;
        std::unique_lock lock(m);
        paused = true;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
    });
    EXPECT_TRUE(Succeeds(h.call("cancel_lyrics_prefetch"), "false"));
    auto first = std::async(std::launch::async, [&] { return h.call("prefetch_library_lyrics"); });
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return paused; }));
    }
    const auto tasks = registry->snapshot();
    ASSERT_EQ(tasks.size(), 1U);
    EXPECT_EQ(tasks[0].kind, TaskKind::LyricsPrefetch);
    // The harness has one blocking worker, held by the run: the second start is made here.
    auto pool = state->profile_pool();
    auto second = lyrics::lyrics_prefetch::prefetch_library_lyrics(*h.app, *services, **pool);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().to_string(), "lyrics prefetch already running");
    EXPECT_TRUE(Succeeds(h.call("cancel_lyrics_prefetch"), "true"));
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    EXPECT_TRUE(Succeeds(first.get(), R"({"processed":1,"hits":0,"misses":1,"failed":0,"cancelled":true})"));
    const auto events = progress_events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), R"({"processed":1,"total":5,"hits":0,"misses":1,"failed":0,"current_title":null})");
    EXPECT_TRUE(Succeeds(h.call("cancel_lyrics_prefetch"), "false"));
}

// Offline mode switched on during a run: the remaining tracks keep their local
// sources and count LRCLIB's refusal as a failure, but with nothing sent there
// is nothing to pace, so the run ends at once rather than half a second a track.
TEST_F(PrefetchLyricsTest, GoingOfflineDuringARunPacesNoRequestThatWasNeverSent) {
    for (int i = 0; i < 40; ++i) track(music / ("o" + std::to_string(i) + ".mp3"), "ho" + std::to_string(i));
    std::mutex m;
    std::condition_variable cv;
    std::size_t pauses = 0;
    bool release = false;
    // The first pause (after the first track) holds the run until offline mode is on.
    clock::ScopedTestSleep sleep([&](std::chrono::milliseconds) {
        std::unique_lock lock(m);
        ++pauses;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
    });
    auto run = std::async(std::launch::async, [&] { return h.call("prefetch_library_lyrics"); });
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return pauses > 0; }));
        offline::set_offline(true);
        release = true;
    }
    cv.notify_all();
    EXPECT_TRUE(Succeeds(run.get(), R"({"processed":40,"hits":0,"misses":1,"failed":39,"cancelled":false})"));
    std::lock_guard lock(m);
    EXPECT_EQ(pauses, 1U) << "one pause, after the one request that went out";
    EXPECT_EQ(row("ho1"), "<none>") << "a refusal offline caches nothing, so the next run takes the track again";
}

// Refused offline, a start is answered where it came in: a blocking pool busy
// with other work does not hold the refusal back.
TEST_F(PrefetchLyricsTest, AnOfflineStartIsRefusedAtOnceWhileThePoolIsBusy) {
    track(music / "a.mp3", "h-a", "A");
    offline::set_offline(true);
    HeldPool held(*h.app->runtime, 1);
    ASSERT_TRUE(held.held());
    auto answered = h.start("prefetch_library_lyrics");
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(Fails(answered.get(), R"("offline mode is enabled")"));
    EXPECT_TRUE(Succeeds(h.call("cancel_lyrics_prefetch"), "false")) << "the refused start claimed nothing";
}

TEST_F(PrefetchLyricsTest, ACancelReachesAPrefetchAskedForBeforeIt) {
    clock::ScopedTestSleep sleep([](std::chrono::milliseconds) {});
    track(music / "a.mp3", "h-a", "A");
    // The harness's one blocking thread is busy: the start waits in the queue,
    // yet the run is claimed, so the cancel reaches it and it stops before its
    // first track.
    std::future<Answer> answered;
    {
        HeldPool held(*h.app->runtime, 1);
        ASSERT_TRUE(held.held());
        answered = h.start("prefetch_library_lyrics");
        EXPECT_TRUE(Succeeds(h.call("cancel_lyrics_prefetch"), "true"));
    }
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(Succeeds(answered.get(), R"({"processed":0,"hits":0,"misses":0,"failed":0,"cancelled":true})"));
    EXPECT_EQ(row("h-a"), "<none>");
    EXPECT_TRUE(Succeeds(h.call("cancel_lyrics_prefetch"), "false"));
}

TEST(LyricsPrefetchTaskCancel, RaisesTheStopRequestWhateverItHeld) {
    for (const bool held : {false, true}) {
        lyrics::lyrics_prefetch::cancel_requested.store(held);
        lyrics::prefetch::request_cancel();
        EXPECT_TRUE(lyrics::lyrics_prefetch::cancel_requested.load()) << held;
    }
    lyrics::lyrics_prefetch::cancel_requested.store(false);
}

}  // namespace
}  // namespace larkspin::test
