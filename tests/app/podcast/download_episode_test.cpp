// One episode download against a real profile database and a real HTTP server
// on 127.0.0.1 serving files that ffmpeg made; the result, the file (compared
// byte for byte with the served one), the row and the leftovers of the folder.
#include "core/http/test_network.hpp"
#include "app/podcast/download_episode.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <fstream>
#include <thread>

#include "app/podcast/download_worker.hpp"
#include "app/podcast/episode_files.hpp"
#include "app/podcast/store.hpp"
#include "core/base/clock.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/runtime/runtime.hpp"
#include "core/podcast/feed/feed_keys.hpp"
#include "support/active_profile.hpp"
#include "support/audio_fixture.hpp"
#include "support/http_peers.hpp"
#include "support/log_capture.hpp"
#include "support/podcast_media.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin::podcast::downloads {
namespace {

namespace fs = std::filesystem;
using Kind = DownloadResult::Kind;

class DownloadEpisodeTest : public test::ActiveProfileTest {
protected:
    void SetUp() override {
        ActiveProfileTest::SetUp();
        // The peer writes its output beside what it serves: a folder of this test's own.
        files = tmp.path() / "served";
        fs::copy(test::podcast_episode_files(), files, fs::copy_options::recursive);
        peer = std::make_unique<test::PythonHttpPeer>(files);
        ASSERT_FALSE(peer->base().empty());
        folder = tmp.path() / "downloads";
        env.profile_pool = [this]() -> std::shared_ptr<db::Pool> {
            auto pool = state->profile_pool_for(profile_id);
            return pool ? pool->first.pool : nullptr;
        };
        env.guard = [this]() -> tl::expected<void, PodcastError> {
            if (offline) return tl::unexpected(PodcastError(PodcastError::Offline{}));
            return {};
        };
        env.open = [](std::string_view url, bool public_only, std::function<bool()> stop)
            -> tl::expected<http::Response, FetchError> {
            http::ClientOptions options;
            options.max_redirects = 5;
            options.public_only = public_only;
            options.allow_loopback = true;
            options.cancelled = std::move(stop);
            auto client = http::Client::create(std::move(options));
            if (!client) return tl::unexpected(FetchError{FetchFailure{}});
            http::Request request;
            request.url = std::string(url);
            auto response = client->send(request);
            if (!response) {
                ADD_FAILURE() << response.error().display();
                return tl::unexpected(FetchError{FetchFailure{}});
            }
            return std::move(*response);
        };
        env.scans_running = [] { return false; };
        env.report = [this](const EpisodeDownload& e) {
            events.push_back(e);
            reported.fetch_add(1);
        };
        env.set_detail = [this](const std::string& title) { detail = title; };
    }

    db::Pool& pool() { return **state->profile_pool(); }
    fs::path folder_of_profile() const {
        return state->paths().podcast_downloads_dir(profile_id);
    }

    // A channel on the loopback server (so private addresses are allowed) with one episode.
    std::int64_t episode(const std::string& path) {
        const std::string feed = peer->base() + "/feed.xml";
        auto channel = pool().with_connection([&](db::SqliteConnection& conn) {
            return store::upsert_channel(conn, keys::feed_key(feed), feed, store::ChannelFields{"Show"}, 1, 1, 1);
        });
        EXPECT_TRUE(channel);
        channel_id = *channel;
        feed::FeedItem item;
        item.key = path;
        item.title = "Episode " + path;
        item.enclosure_url = peer->base() + "/" + path;
        (void)pool().with_connection([&](db::SqliteConnection& conn) {
            return store::upsert_episodes(conn, channel_id, {item}, 10);
        });
        std::int64_t id = 0;
        (void)pool().with_connection([&](db::SqliteConnection& conn) -> store::Result<void> {
            auto stmt = conn.bound("SELECT id FROM podcast_episode WHERE title = ?", item.title);
            if (stmt && (*stmt)->step().value_or(false)) id = (*stmt)->column_int64(0);
            return {};
        });
        EXPECT_GT(id, 0);
        return id;
    }

    DownloadResult run(std::int64_t episode_id, CancelReceiver cancel = {}) {
        if (!cancel_sender_made) {
            auto [s, r] = cancel_signal();
            sender = std::move(s);
            cancel = std::move(r);
        }
        return download_episode(env, DownloadJob{profile_id, channel_id, episode_id}, folder, std::move(cancel));
    }

    std::optional<std::string> stored_file(std::int64_t episode_id) {
        auto name = store::download_file_name(pool(), episode_id);
        return name && *name ? **name : std::nullopt;
    }

    fs::path files;
    std::unique_ptr<test::PythonHttpPeer> peer;
    fs::path folder;
    DownloadEnvironment env;
    std::vector<EpisodeDownload> events;
    std::atomic<int> reported{0};
    std::string detail;
    std::atomic<bool> offline{false};
    std::int64_t channel_id = 0;
    bool cancel_sender_made = false;
    CancelSender sender;

    // An application whose managed state holds this profile's state and a
    // download service over `opener`, on a runtime of one thread of each kind.
    framework::AppHandle app_with_downloads(OpenerFactory opener) {
        framework::AppHandle app;
        app.events = framework::EventBus::create();
        app.state = std::make_shared<framework::ManagedState>();
        app.runtime = std::make_shared<runtime::Runtime>(1, 1);
        app.state->manage(state);
        app.state->manage(DownloadService::create(std::move(opener)));
        return app;
    }
};

TEST_F(DownloadEpisodeTest, EveryFormatLandsWholeUnderItsOwnExtension) {
    for (const char* ext : {"mp3", "m4a", "ogg", "flac", "wav"}) {
        SCOPED_TRACE(ext);
        const auto id = episode("file/ep." + std::string(ext));
        events.clear();
        const auto result = run(id);
        const auto served = test::read_text(files / ("ep." + std::string(ext)));
        ASSERT_EQ(result, (DownloadResult{Kind::Downloaded, served.size(), {}}));
        const std::string name = std::to_string(id) + "." + ext;
        EXPECT_EQ(test::read_text(folder / name), served);
        EXPECT_EQ(stored_file(id), name);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front().state, DownloadState::Running);
        EXPECT_EQ(events.front().received_bytes, 0);
        EXPECT_EQ(events.back().state, DownloadState::Running);
        EXPECT_EQ(detail, "Episode file/ep." + std::string(ext));
    }
    EXPECT_EQ(test::entry_names(folder).size(), 5u);  // no partial stayed

    // Recorded and present: nothing is fetched again, whatever the quota says.
    const auto again = run(episode("file/ep.mp3"));
    EXPECT_EQ(again.kind, Kind::AlreadyPresent);
}

// While the body is written it is "<id>.part" in the folder, whatever an older
// run left under that name, and only the final name stays.
TEST_F(DownloadEpisodeTest, TheBodyIsWrittenToTheEpisodesPartFile) {
    const auto id = episode("file/ep.ogg");
    const std::string part = std::to_string(id) + ".part";
    fs::create_directories(folder);
    std::ofstream(folder / part) << std::string(2'000'000, 'x');
    std::vector<std::string> while_finishing;
    env.scans_running = [&] {
        while_finishing = test::entry_names(folder);
        return false;
    };
    const auto served = test::read_text(files / "ep.ogg");
    ASSERT_EQ(run(id), (DownloadResult{Kind::Downloaded, served.size(), {}}));
    EXPECT_EQ(while_finishing, std::vector<std::string>{part});
    EXPECT_EQ(test::entry_names(folder), std::vector<std::string>{std::to_string(id) + ".ogg"});
    EXPECT_EQ(test::read_text(folder / (std::to_string(id) + ".ogg")), served);
}

TEST_F(DownloadEpisodeTest, WhatIsNotWholeAudioLeavesNothing) {
    struct Case {
        std::string path;
        std::string word;
    };
    const std::vector<Case> cases = {
        {"file/page.html", "not_audio"}, {"file/tiny.mp3", "not_audio"}, {"drop/ep.wav", "unreached"},
        {"status/404", "http_404"},      {"bytes/11", "not_audio"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto id = episode(c.path);
        EXPECT_EQ(run(id), (DownloadResult{Kind::Failed, 0, c.word}));
        EXPECT_EQ(stored_file(id), std::nullopt);
        EXPECT_TRUE(test::entry_names(folder).empty());
    }
}

TEST_F(DownloadEpisodeTest, QuotaEdges) {
    const auto size = fs::file_size(files / "ep.wav");
    // A quota of 1 GiB with everything but exactly this file's size used up.
    put("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) VALUES "
        "('podcasts.download_quota_gb', '1', 'string', 1)");
    const auto filler = episode("file/ep.mp3");
    put("UPDATE podcast_episode SET download_file = 'x.mp3', download_size = ? WHERE id = ?",
        static_cast<std::int64_t>((1ULL << 30) - size), filler);
    EXPECT_EQ(run(episode("file/ep.wav")).kind, Kind::Downloaded);  // exactly the rest
    put("UPDATE podcast_episode SET download_size = download_size + 1 WHERE id = ?", filler);
    fs::remove_all(folder);
    put("UPDATE podcast_episode SET download_file = NULL WHERE title = 'Episode file/ep.wav'");
    EXPECT_EQ(run(episode("file/ep.wav")), (DownloadResult{Kind::Failed, 0, "quota_exceeded"}));
    put("UPDATE podcast_episode SET download_size = ? WHERE id = ?", static_cast<std::int64_t>(1ULL << 30), filler);
    EXPECT_EQ(run(episode("file/ep.ogg")), (DownloadResult{Kind::Failed, 0, "quota_exceeded"}));
    EXPECT_TRUE(test::entry_names(folder).empty());
}

TEST_F(DownloadEpisodeTest, AnUnannouncedLengthIsHeldToTheSizeLimit) {
    // Chunked, so only the bytes counted on the way can stop it; the limit is
    // lowered to the served file rather than sending a gigabyte.
    const auto size = fs::file_size(files / "ep.wav");
    const auto id = episode("chunkedfile/ep.wav");
    env.limits.max_bytes = size - 1;
    EXPECT_EQ(run(id), (DownloadResult{Kind::Failed, 0, "too_large"}));
    EXPECT_TRUE(test::entry_names(folder).empty());
    EXPECT_EQ(stored_file(id), std::nullopt);

    env.limits.max_bytes = size;  // exactly at the limit passes
    EXPECT_EQ(run(id), (DownloadResult{Kind::Downloaded, size, {}}));
    EXPECT_EQ(test::read_text(folder / (std::to_string(id) + ".wav")), test::read_text(files / "ep.wav"));
}

TEST_F(DownloadEpisodeTest, SixHoursOfBodyEndTheDownload) {
    // Only the whole-download limit may end it: the stall watch wants no bytes,
    // and every wait of the transfer ticks and asks the guard, which counts.
    env.limits.stall_min_bytes = 0;
    env.limits.tick = std::chrono::milliseconds(0);
    env.limits.recheck_interval = std::chrono::milliseconds(0);
    std::atomic<std::int64_t> received{0};
    std::atomic<int> guarded{0};
    env.report = [&](const EpisodeDownload& e) { received = e.received_bytes; };
    env.guard = [&]() -> tl::expected<void, PodcastError> {
        ++guarded;
        return {};
    };
    constexpr std::int64_t kStart = 1'000'000'000;
    constexpr std::int64_t kSixHours = 21'600'000;
    clock::ScopedTestClock clock(kStart);
    const auto id = episode("stall/ep.wav?after=20000");  // then silent for 30 s
    DownloadResult result;
    std::atomic<bool> finished{false};
    std::thread download([&] {
        result = run(id);
        finished = true;
    });
    // The clock stood still from the request on, so the body began at kStart.
    EXPECT_TRUE(test::wait_until([&] { return received.load() == 20'000; }));
    clock.set(kStart + kSixHours - 1);
    const int seen = guarded.load();
    // Three more guard calls: at least one whole tick ran at the new time and went on.
    EXPECT_TRUE(test::wait_until([&] { return guarded.load() >= seen + 3; }));
    EXPECT_FALSE(finished.load());
    clock.set(kStart + kSixHours);
    // Well before the server's silence or the client's own wait could end it.
    EXPECT_TRUE(test::wait_until([&] { return finished.load(); }));
    download.join();
    EXPECT_EQ(result, (DownloadResult{Kind::Failed, 0, "unreached"}));
    EXPECT_TRUE(test::entry_names(folder).empty());
}

TEST_F(DownloadEpisodeTest, AStallEndsAsUnreachedWithoutAPartial) {
    env.limits.stall_window = std::chrono::milliseconds(400);
    const auto id = episode("stall/ep.wav?after=20000");
    EXPECT_EQ(run(id), (DownloadResult{Kind::Failed, 0, "unreached"}));
    EXPECT_TRUE(test::entry_names(folder).empty());
}

// Through the service's own opener: a pause longer than the client's default
// wait (cut to 2 s here) in a body that has already brought its 64 KiB of the
// minute ends nothing; only the download's limits do.
TEST_F(DownloadEpisodeTest, APauseWithinTheStallWindowIsWaitedOut) {
    const http::ScopedTestNetwork quick_default({.default_wait = std::chrono::seconds(2)});
    FetcherSettings settings;
    settings.is_offline = [] { return false; };
    auto opener = podcast_episode_opener(std::move(settings), env.limits);
    ASSERT_TRUE(opener);
    env.open = std::move(*opener);
    const auto id = episode("pause/ep.wav?after=70000&for=3");
    const auto served = test::read_text(files / "ep.wav");
    ASSERT_EQ(run(id), (DownloadResult{Kind::Downloaded, served.size(), {}}));
    EXPECT_TRUE(test::read_text(folder / (std::to_string(id) + ".wav")) == served);
}

TEST_F(DownloadEpisodeTest, CancelAndOfflineDuringTheBodyLeaveNothing) {
    const auto id = episode("stall/ep.wav?after=20000");
    auto [s, r] = cancel_signal();
    cancel_sender_made = true;
    std::thread canceller([&, s = s] {
        EXPECT_TRUE(test::wait_until([&] { return reported.load() >= 2; }));
        s.cancel();
    });
    EXPECT_EQ(run(id, std::move(r)).kind, Kind::Cancelled);
    canceller.join();
    EXPECT_TRUE(test::entry_names(folder).empty());

    cancel_sender_made = false;
    reported = 0;
    std::thread offline_later([&] {
        EXPECT_TRUE(test::wait_until([&] { return reported.load() >= 2; }));
        offline = true;
    });
    EXPECT_EQ(run(episode("stall/ep.mp3?after=5000")), (DownloadResult{Kind::Failed, 0, "offline"}));
    offline_later.join();
    EXPECT_TRUE(test::entry_names(folder).empty());
}

TEST_F(DownloadEpisodeTest, AnEpisodeRemovedMeanwhileTakesItsFileAlong) {
    const auto id = episode("file/ep.flac");
    env.scans_running = [&, once = true]() mutable {
        if (once) put("DELETE FROM podcast_episode WHERE id = ?", id);  // an unsubscribe, say
        once = false;
        return false;
    };
    EXPECT_EQ(run(id), (DownloadResult{Kind::Failed, 0, "episode_gone"}));
    EXPECT_TRUE(test::entry_names(folder).empty());
}

TEST_F(DownloadEpisodeTest, TheServiceRunsRequestsOneAtATimeAndReportsEach) {
    put("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) VALUES "
        "('podcasts.enabled', '1', 'string', 1)");
    auto app = app_with_downloads([open = env.open]() -> std::optional<EpisodeOpener> { return open; });
    const auto service = app.state->try_get<DownloadService>();
    std::mutex mutex;
    std::vector<std::string> seen;
    auto listening = app.events->listen("podcast:download", [&](const framework::Event& e) {
        const std::lock_guard lock(mutex);
        seen.push_back(e.payload_json);
    });
    const auto done_count = [&] {
        const std::lock_guard lock(mutex);
        return std::count_if(seen.begin(), seen.end(),
                             [](const std::string& p) { return p.find(R"("state":"done")") != std::string::npos ||
                                                               p.find(R"("state":"failed")") != std::string::npos; });
    };
    std::vector<std::int64_t> ids;
    for (const char* name : {"file/ep.mp3", "file/ep.ogg", "file/page.html"}) ids.push_back(episode(name));
    for (const auto id : ids) service->queue().enqueue(app, {profile_id, channel_id, id});
    ASSERT_TRUE(test::wait_until([&] { return done_count() == 3; }, std::chrono::seconds(30)));
    // Each job's events stand together: queued ones first, then running ... done per job in order.
    std::vector<std::string> order;
    {
        const std::lock_guard lock(mutex);
        for (const auto& p : seen) {
            const auto state_at = p.find(R"("state":")") + 9;
            order.push_back(p.substr(13, p.find(',') - 13) + ":" + p.substr(state_at, p.find('"', state_at) - state_at));
        }
    }
    const auto id = [&](int i) { return std::to_string(ids[static_cast<std::size_t>(i)]); };
    std::vector<std::string> compact;
    for (const auto& o : order)
        if (compact.empty() || compact.back() != o) compact.push_back(o);
    // The worker may start the first job before the later ones are queued, so the
    // queued events are checked per job: each comes before its job runs.
    std::vector<std::string> runs;
    for (const auto& o : compact)
        if (!o.ends_with(":queued")) runs.push_back(o);
    EXPECT_EQ(runs, (std::vector<std::string>{id(0) + ":running", id(0) + ":done", id(1) + ":running", id(1) + ":done",
                                              id(2) + ":running", id(2) + ":failed"}));
    for (int i = 0; i < 3; ++i) {
        const auto queued = std::find(compact.begin(), compact.end(), id(i) + ":queued");
        ASSERT_NE(queued, compact.end()) << id(i);
        EXPECT_LT(queued, std::find(compact.begin(), compact.end(), id(i) + ":running")) << id(i);
    }
    EXPECT_EQ(test::read_text(folder_of_profile() / (id(0) + ".mp3")), test::read_text(files / "ep.mp3"));
    EXPECT_EQ(test::read_text(folder_of_profile() / (id(1) + ".ogg")), test::read_text(files / "ep.ogg"));
    EXPECT_EQ(test::entry_names(folder_of_profile()).size(), 2u);
    EXPECT_TRUE(test::wait_until([&] { return !service->queue().snapshot(profile_id).active; }));
}

// Without an HTTP client the job fails as unreached, told by its final event
// only: no download ran, so none is logged as failed.
TEST_F(DownloadEpisodeTest, AJobWithoutAnHttpClientFailsUnreachedUnlogged) {
    auto& logs = test::LogCapture::instance();
    auto app = app_with_downloads([]() -> std::optional<EpisodeOpener> { return std::nullopt; });
    const auto service = app.state->try_get<DownloadService>();
    std::mutex mutex;
    std::vector<std::string> seen;
    auto listening = app.events->listen("podcast:download", [&](const framework::Event& e) {
        const std::lock_guard lock(mutex);
        seen.push_back(e.payload_json);
    });
    const auto before = logs.count("podcast download failed");
    const auto id = episode("file/ep.mp3");
    service->queue().enqueue(app, {profile_id, channel_id, id});
    const std::string failed = R"({"episodeId":)" + std::to_string(id) +
                               R"(,"state":"failed","receivedBytes":0,"totalBytes":null,"errorWord":"unreached"})";
    ASSERT_TRUE(test::wait_until([&] {
        const std::lock_guard lock(mutex);
        return std::find(seen.begin(), seen.end(), failed) != seen.end();
    }));
    EXPECT_TRUE(test::wait_until([&] { return !service->queue().snapshot(profile_id).active; }));
    EXPECT_EQ(logs.count("podcast download failed"), before);
}

// Root renames over files whatever their mode says, so the refusal comes from an
// immutable target; the flag is always taken off again, or the folder would stay.
class ImmutableFile {
public:
    explicit ImmutableFile(fs::path path) : path_(std::move(path)) {
        set_ = test::run_tool({"chattr", "+i", path_.string()});
    }
    ~ImmutableFile() { release(); }
    bool set() const { return set_; }
    void release() {
        if (std::exchange(set_, false)) (void)test::run_tool({"chattr", "-i", path_.string()});
    }

private:
    fs::path path_;
    bool set_ = false;
};

TEST(RenameIntoPlace, APermissionRefusalIsTriedAgainAfterGrowingPauses) {
    using std::chrono::milliseconds;
    struct Case {
        const char* what;
        std::size_t freed_after_pause;  // 0: never
        std::vector<milliseconds> pauses;
        bool renamed;
    };
    const std::vector<Case> cases = {
        {"freed after the second pause", 2, {milliseconds(100), milliseconds(200)}, true},
        {"never freed", 0, {milliseconds(100), milliseconds(200), milliseconds(300), milliseconds(400)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const auto partial = dir.path() / "7.mp3.1-0.partial";
        const auto target = dir.path() / "7.mp3";
        std::ofstream(partial) << "new";
        std::ofstream(target) << "old";
        ImmutableFile locked(target);
        if (!locked.set()) GTEST_SKIP() << "chattr +i is not available here";
        std::vector<milliseconds> pauses;
        {
            const clock::ScopedTestSleep sleep([&](milliseconds d) {
                pauses.push_back(d);
                if (pauses.size() == c.freed_after_pause) locked.release();
            });
            const auto renamed = rename_into_place(partial, target);
            EXPECT_EQ(renamed.has_value(), c.renamed);
            if (!renamed) {
                EXPECT_EQ(renamed.error().code, std::errc::operation_not_permitted);
            }
        }
        locked.release();
        EXPECT_EQ(pauses, c.pauses);
        EXPECT_EQ(test::read_text(target), c.renamed ? "new" : "old");
    }
}

TEST(RenameIntoPlace, OtherRefusalsAreNotTriedAgain) {
    test::TempDir dir;
    const auto partial = dir.path() / "7.mp3.1-0.partial";
    std::ofstream(partial) << "new";
    const auto target = dir.path() / "7.mp3";
    fs::create_directories(target / "in the way");
    int paused = 0;
    const clock::ScopedTestSleep sleep([&](std::chrono::milliseconds) { ++paused; });
    EXPECT_FALSE(rename_into_place(partial, target));
    EXPECT_EQ(paused, 0);
    EXPECT_TRUE(fs::exists(partial));
}

// The wait step the download runs while library scans hold it back: the cancel
// signal is looked at before the timer, and a signal nobody can raise any more
// leaves the step to its timer instead of answering at once.
TEST(DownloadWaitStep, TheSignalIsLookedAtBeforeTheTimer) {
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        bool cancelled_first;
        bool senders_gone;
        std::chrono::milliseconds timer;
        WaitStep outcome;
    };
    const Case cases[] = {
        {"raised, timer already out", true, false, 0ms, WaitStep::Cancelled},
        {"raised, then every sender gone", true, true, 0ms, WaitStep::Cancelled},
        {"quiet, timer out", false, false, 0ms, WaitStep::TimerElapsed},
        {"quiet, every sender gone", false, true, 30ms, WaitStep::TimerElapsed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [sender, receiver] = cancel_signal();
        if (c.cancelled_first) signal_cancel(sender);
        if (c.senders_gone) sender = CancelSender{};
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(cancel_or_tick(receiver, c.timer), c.outcome);
        EXPECT_GE(std::chrono::steady_clock::now() - start, c.timer);
    }
}

TEST(DownloadWaitStep, ACancelFromAnotherThreadEndsALongStep) {
    auto [sender, receiver] = cancel_signal();
    std::thread canceller([s = sender] { signal_cancel(s); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(cancel_or_tick(receiver, std::chrono::seconds(30)), WaitStep::Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    canceller.join();

    // With no receiver left the action still does its work without failing.
    auto [lone, dropped] = cancel_signal();
    dropped = CancelReceiver{};
    signal_cancel(lone);
}

}  // namespace
}  // namespace larkspin::podcast::downloads
