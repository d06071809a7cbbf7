// Opening network tracks for playback, the next-track prewarm and the list of
// blocked tracks, over registered sources whose transport the test decides and
// the profile's real cache folder and database.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/audio/sources/library_file.hpp"
#include "app/netlib/blocked_tracks.hpp"
#include "app/netlib/live_source.hpp"
#include "app/netlib/media_release.hpp"
#include "app/netlib/network_reader.hpp"
#include "app/netlib/open_track.hpp"
#include "app/netlib/prewarm.hpp"
#include "app/netlib/registry.hpp"
#include "app/netlib/track_availability.hpp"
#include "app/preferences/offline.hpp"
#include "core/media/read_seek.hpp"
#include "core/audio/decoder/decoder_rig.hpp"
#include "core/netlib/cache.hpp"
#include "core/playback/stream/network_opener.hpp"
#include "core/playback/read_ahead/preload.hpp"
#include "support/fake_network_backend.hpp"
#include "support/log_capture.hpp"
#include "support/network_source_profile.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Time the fake share reports for its file, in milliseconds since the Unix epoch. put_copy dates
// cached copies relative to it, so an offset in a test is the exact distance between copy and
// share file.
constexpr std::int64_t kShareTimeMs = 1'700'000'000'000;

// Without the i / 509 term the content would repeat every 256 bytes, and a read from a wrong
// offset could go unnoticed: byte 0 is 0, while byte 512 is 6656 + 1, cut to 1. A shorter result
// is a prefix of a longer one, so tests tell a short copy from the share file by its length.
Bytes share_bytes(std::size_t n) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>((i * 13 + i / 509) & 0xff);
    return out;
}

// A failed read ends the loop just as the end of the file does and gives back what came so far.
// Callers therefore compare the result with the whole expected content; a read that broke off
// part-way shows up as missing bytes.
Bytes drain(larkspin::media::ReadSeek& source) {
    Bytes out;
    Bytes buffer(65'536);
    for (;;) {
        const auto n = source.read(buffer);
        if (!n || *n == 0) return out;
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
    }
}

// Fixture with one registered source, aaaa-1, whose fake backend lists a 300,000-byte Rock/a.flac.
// Tests replace the file, the backend's callbacks or the set of sources as they go. They then
// judge an open by the bytes it yields, the backend's counters and what lies in the cache folder.
class NetworkPlaybackTest : public test::NetworkSourceProfileTest {
protected:
    // The base goes first because register_sources needs the profile, its pool and the temporary
    // folder. Offline mode is not part of the fixture, so it is switched off here and again in
    // TearDown to keep one test's setting from reaching the next.
    void SetUp() override {
        NetworkSourceProfileTest::SetUp();
        offline::set_offline(false);
        serve(share_bytes(300'000));
        register_sources({"aaaa-1"});
    }
    // A test may end with a call still held at the backend, so the hold is lifted before the
    // prewarm is cancelled and the profile goes away.
    void TearDown() override {
        backend->release();
        netlib::media::cancel_prewarm();
        offline::set_offline(false);
        NetworkSourceProfileTest::TearDown();
    }

    // Installs a whole new set in place of the earlier one. Even an id that was registered before
    // gets a new source object, over the same backend, which is how tests stand in for a reload.
    // An empty list leaves no source registered, and `source` then still points to the last aaaa-1
    // object.
    void register_sources(const std::vector<std::string>& ids) {
        netlib::LoadedSources loaded;
        loaded.profile_id = profile_id;
        loaded.database_path = (*state->profile_pool())->database_path();
        loaded.cache_dir = cache_dir();
        for (const auto& id : ids) {
            auto live = std::make_shared<netlib::LiveNetworkSource>(id, "NAS", backend);
            if (id == "aaaa-1") source = live;
            loaded.sources.emplace(id, live);
        }
        ASSERT_TRUE(netlib::sources::install(std::move(loaded)));
    }
    fs::path cache_dir() const { return tmp.path() / "network-audio"; }
    // Both callbacks hold the file through their own shared pointer, so a read that began before
    // another serve() keeps its bytes. Only the stat looks at the path; reads answer for whatever
    // file is being served.
    void serve(Bytes file) {
        file_ = std::make_shared<Bytes>(std::move(file));
        backend->on_stat = [file = file_](std::string_view path) -> netlib::NetResult<netlib::RemoteEntry> {
            if (path != "Rock/a.flac") return tl::unexpected(netlib::NetError::not_found());
            return netlib::RemoteEntry{"a.flac", file->size(), kShareTimeMs, false};
        };
        backend->on_read = [file = file_](std::string_view, std::uint64_t offset, std::uint64_t count) {
            // Clamping both ends gives short and empty answers without an error: of 300,000 bytes,
            // a read of 4096 at 299,000 returns 1000, and one at or past 300,000 returns none.
            const auto from = std::min<std::uint64_t>(offset, file->size());
            const auto to = std::min<std::uint64_t>(from + count, file->size());
            return netlib::NetResult<Bytes>(Bytes(file->begin() + from, file->begin() + to));
        };
    }
    // A finished copy of the share file in the cache, its time `offset_ms` from the share's.
    fs::path put_copy(const std::string& uri, const Bytes& bytes, std::int64_t offset_ms = 0) {
        fs::create_directories(cache_dir());
        const fs::path path = cache_dir() / *netlib::cache::cache_name(uri);
        // The stream is a temporary that closes at the end of this statement. The content is thus
        // on file before the time is set below; a later flush would move the time again.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        // File times use the file clock, whose epoch need not be the system clock's, so the
        // share's time is converted rather than cast.
        const auto when = std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(kShareTimeMs + offset_ms));
        fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
        return path;
    }

    const std::string uri = "lsnet://aaaa-1/Rock/a.flac";
    // The bytes now being served; serve() replaces the pointer, so comparisons with it must come
    // after the last serve().
    std::shared_ptr<Bytes> file_;
    std::shared_ptr<test::FakeNetworkBackend> backend = std::make_shared<test::FakeNetworkBackend>();
    // The newest aaaa-1 object, kept so that tests can set its state directly.
    std::shared_ptr<netlib::LiveNetworkSource> source;
};

TEST_F(NetworkPlaybackTest, APreloadedTrackReadsTheShareFileAndLeavesItsCopyInTheCache) {
    // Held weakly so that the test does not itself keep the memory copy alive; the reader's scope
    // below decides when it goes.
    std::weak_ptr<playback::read_ahead::PreloadShared> in_memory;
    {
        auto opened = netlib::media::open_network_track(uri);
        ASSERT_TRUE(opened) << opened.error();
        // A reader streaming straight from the share would yield the same bytes, so the type is
        // checked to show that the open took the preloading path.
        const auto* preloaded = dynamic_cast<playback::read_ahead::PreloadReader*>(opened->get());
        ASSERT_NE(preloaded, nullptr);
        in_memory = preloaded->handle();
        EXPECT_EQ(drain(**opened), *file_);
    }
    EXPECT_TRUE(in_memory.expired());  // the copy in memory goes with its reader
    const auto copy = netlib::cache::cached_file(cache_dir(), uri);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->size, file_->size());
    // Played again: from the copy, even offline.
    offline::set_offline(true);
    // Counted before the second open: an equal count afterwards means the replay took no byte from
    // the share.
    const int reads = backend->reads.load();
    auto again = netlib::media::open_network_track(uri);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(drain(**again), *file_);
    EXPECT_EQ(backend->reads.load(), reads);
}

TEST_F(NetworkPlaybackTest, ASourceReplacedByAReloadDuringTheStatPlaysWithoutWritingTheCache) {
    // The hold keeps the open inside its stat. Waiting for a held call before the reload makes
    // sure the open already works with the old source object; had it started later, it would have
    // picked the new one and could rightly have written the cache.
    backend->hold();
    auto opened = std::async(std::launch::async, [this] { return netlib::media::open_network_track(uri); });
    ASSERT_TRUE(test::wait_until([&] { return backend->held_calls.load() > 0; }));
    register_sources({"aaaa-1"});  // the reload: the same id, a new source object
    backend->release();
    auto track = opened.get();
    ASSERT_TRUE(track) << track.error();
    EXPECT_EQ(drain(**track), *file_);
    // The preload test finds its copy once the reader is gone. The cache is looked at here at the
    // same point, so an absent copy was not merely late.
    track->reset();
    EXPECT_FALSE(netlib::cache::cached_file(cache_dir(), uri));
}

TEST_F(NetworkPlaybackTest, ASeekFarPastTheCopyReadsTheShareDirectly) {
    serve(share_bytes(8 * 1'048'576));
    // Taken before on_read is replaced, since the gated callback below passes its reads on to the
    // one serve() made.
    const auto whole = backend->on_read;
    // The copy stalls on its first piece; reads further in are answered.
    std::mutex gate_mutex;
    std::condition_variable gate_opened;
    bool gate_open = false;
    backend->on_read = [&](std::string_view path, std::uint64_t offset, std::uint64_t count) {
        if (offset < 1'048'576) {
            std::unique_lock lock(gate_mutex);
            // The ten seconds bound the stall: if the test ends early and never opens the gate,
            // the read still returns and the copying thread is not stuck.
            gate_opened.wait_for(lock, 10s, [&] { return gate_open; });
        }
        return whole(path, offset, count);
    };
    // Declared after the gate's mutex, condition and flag, so the reader is destroyed before the
    // objects its reads refer to.
    auto opened = netlib::media::open_network_track(uri);
    ASSERT_TRUE(opened) << opened.error();
    auto& reader = **opened;
    // 5 MiB in: beyond the first MiB, where reads stall, and within the 8 MiB file. The copy is
    // still waiting for its first piece, so these bytes have to be asked for at their own offset.
    const std::uint64_t far = 5 * 1'048'576;
    ASSERT_EQ(reader.seek(larkspin::media::Whence::Start, static_cast<std::int64_t>(far)).value(), far);
    Bytes got(4096);
    ASSERT_EQ(reader.read(got).value(), got.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), file_->begin() + static_cast<std::ptrdiff_t>(far)));
    {
        // The flag changes under the mutex so that a read between testing it and going to sleep
        // cannot miss the notification.
        std::lock_guard lock(gate_mutex);
        gate_open = true;
    }
    gate_opened.notify_all();
    // Going back to the start after the detour must give the complete file, with the direct read
    // having left no gap or shift in the copy.
    ASSERT_EQ(reader.seek(larkspin::media::Whence::Start, 0).value(), 0u);
    EXPECT_EQ(drain(reader), *file_);
}

TEST_F(NetworkPlaybackTest, AFileAboveThePreloadCapStreamsFromTheShareUncached) {
    // One byte below the file's size, the tightest cap that still puts the file above it. It holds
    // for the rest of this scope.
    const netlib::media::ScopedPreloadCap cap(file_->size() - 1);
    auto opened = netlib::media::open_network_track(uri);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_NE(dynamic_cast<netlib::NetworkReader*>(opened->get()), nullptr);
    EXPECT_EQ(drain(**opened), *file_);
    EXPECT_FALSE(netlib::cache::cached_file(cache_dir(), uri));
}

TEST_F(NetworkPlaybackTest, ACachedCopyPlaysWheneverTheShareCannot) {
    // 500 bytes against the share's 300,000, so the length of what is played tells whether it came
    // from the copy or the share.
    const Bytes copy = share_bytes(500);
    put_copy(uri, copy);
    offline::set_offline(true);
    auto offline_open = netlib::media::open_network_track(uri);
    ASSERT_TRUE(offline_open) << offline_open.error();
    EXPECT_EQ(drain(**offline_open), copy);
    EXPECT_EQ(backend->stats.load(), 0);  // no background check while offline

    offline::set_offline(false);
    register_sources({});  // the source was removed from the profile
    auto removed = netlib::media::open_network_track(uri);
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(drain(**removed), copy);
    // With neither a registered source nor a copy there is nothing to play, and the missing source
    // is what gets reported.
    EXPECT_EQ(netlib::media::open_network_track("lsnet://aaaa-1/Rock/other.flac").error(), "network source unknown");
}

TEST_F(NetworkPlaybackTest, ACopyPlayedWhileItsShareAnswersIsMarkedUsedAndDroppedWhenStale) {
    auto& log = test::LogCapture::instance();
    constexpr std::string_view kStale = "debug larkspin_lib::netlib::media: network track: the cached copy is stale";
    // The log capture is one object for the whole process and may already hold this line from
    // earlier, so only the increase is judged.
    const std::size_t stale_before = log.count(kStale);
    const Bytes copy = share_bytes(500);  // the share's file is 300000 bytes now
    const fs::path path = put_copy(uri, copy);
    // Sets the access time to second 1000 and leaves the modification time as put_copy made it,
    // equal to the share's. The copy is therefore stale by its size alone, and any later access
    // time shows that the play marked it.
    const struct timespec old[2] = {{1000, 0}, {0, UTIME_OMIT}};
    ::utimensat(AT_FDCWD, path.c_str(), old, 0);

    // The share's answer waits until the copy's use is seen: the check that
    // finds it stale removes it, on a busy machine before the test could look.
    backend->hold();
    auto opened = netlib::media::open_network_track(uri);
    ASSERT_TRUE(opened) << opened.error();
    struct stat st{};
    // The look is taken while the share is held but asserted only after the release, so a failure
    // cannot leave the test with the background check still waiting.
    const int looked = ::stat(path.c_str(), &st);
    backend->release();
    ASSERT_EQ(looked, 0);
    EXPECT_GT(st.st_atim.tv_sec, 1000) << "playing a copy makes it the most recently used";
    EXPECT_EQ(drain(**opened), copy) << "the stale copy still plays to its end";
    // The stale check runs beside the play, so both its effects, the removed file and the one new
    // log line, are polled for.
    EXPECT_TRUE(test::wait_until([&] { return !fs::exists(path); }));
    EXPECT_TRUE(test::wait_until([&] { return log.count(kStale) == stale_before + 1; }));
}

TEST_F(NetworkPlaybackTest, TheStaleCheckKeepsACopyThatStillMatchesTheShareFile) {
    const Bytes same = share_bytes(300'000);
    struct Case {
        const char* what;
        Bytes bytes;
        std::int64_t offset_ms;
        bool share_answers;
        bool kept;
    };
    // The limit is two seconds either way and includes the limit itself: -2000 ms stays, 2500 ms
    // goes. A different size makes a copy stale even when the times agree. With no answer from the
    // share nothing is known against the copy, so it stays in spite of its size.
    const Case cases[] = {
        {"same size, 1500 ms away", same, 1500, true, true},
        {"same size, 2000 ms away", same, -2000, true, true},
        {"same size, 2500 ms away", same, 2500, true, false},
        {"another size", share_bytes(500), 0, true, false},
        {"the share cannot be asked", share_bytes(500), 0, false, true},
    };
    for (const auto& c : cases) {
        const fs::path path = put_copy(uri, c.bytes, c.offset_ms);
        if (!c.share_answers)
            backend->on_stat = [](std::string_view) -> netlib::NetResult<netlib::RemoteEntry> {
                return tl::unexpected(netlib::NetError::unreachable("down"));
            };
        const auto copy = netlib::cache::cached_file(cache_dir(), uri);
        ASSERT_TRUE(copy) << c.what;
        // Called directly rather than through an open, so its effect can be looked at on the next
        // line without waiting.
        netlib::media::drop_stale_cached_copy(source, "Rock/a.flac", *copy);
        EXPECT_EQ(fs::exists(path), c.kept) << c.what;
        // Where the check already removed the copy this does nothing: fs::remove reports a missing
        // file by returning false, not by throwing.
        fs::remove(path);
        // Restores the answering on_stat that the last case replaces.
        serve(share_bytes(300'000));
    }
}

TEST_F(NetworkPlaybackTest, OpenFailuresSayWhatStandsInTheWay) {
    EXPECT_EQ(netlib::media::open_network_track("lsnet://").error(), "bad locator");
    EXPECT_EQ(netlib::media::open_network_track("lsnet://aaaa-1/Rock/missing.flac").error(),
              "file not found on the share");
    // The backend would still answer a stat, so this refusal comes from the recorded state alone.
    // Each obstacle is cleared before the next is set, which ties every message to one cause.
    source->set_state(netlib::SourceState::Unreachable, "down");
    EXPECT_EQ(netlib::media::open_network_track(uri).error(), "network source unreachable");
    source->set_state(netlib::SourceState::Online, std::nullopt);
    offline::set_offline(true);
    EXPECT_EQ(netlib::media::open_network_track(uri).error(), "network source unreachable");
    offline::set_offline(false);
    // The source is usable again at this point, so the failure arises in the stat itself. A
    // refused login reads the same to the player as an unreachable share.
    backend->on_stat = [](std::string_view) -> netlib::NetResult<netlib::RemoteEntry> {
        return tl::unexpected(netlib::NetError::auth("denied"));
    };
    EXPECT_EQ(netlib::media::open_network_track(uri).error(), "network source unreachable");
}

// The decoder plays a share file read straight from the share; the share goes
// out of reach part-way: the play ends idle, and the user is told the network
// source was lost rather than that the track is broken.
TEST_F(NetworkPlaybackTest, AShareThatDropsAwayMidPlayIsReportedAsALostNetworkSource) {
    // The decoder opens network tracks through this hook, so it must be set before the load is
    // sent.
    playback::decode::set_network_opener(&netlib::media::open_network_track);
    // Noise hardly compresses, which keeps the FLAC large. It has to reach beyond two read chunks,
    // or the callback below would never switch offline mode on and the track would simply play to
    // its end.
    const auto flac = test::make_flac(tmp.path(), "share", test::noise_frames(48000 * 8));
    std::ifstream in(flac, std::ios::binary);
    serve(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    // Set after serve(), as it depends on the new file's size. A preloaded track would not be read
    // chunk by chunk from the share, and losing the share would then take another path.
    const netlib::media::ScopedPreloadCap cap(file_->size() - 1);
    backend->on_read = [file = file_](std::string_view, std::uint64_t offset, std::uint64_t count) {
        // Offline mode comes on once a few chunks were read: the next read finds
        // the share out of reach.
        if (offset >= 2 * netlib::kReadChunk) offline::set_offline(true);
        const auto from = std::min<std::uint64_t>(offset, file->size());
        const auto to = std::min<std::uint64_t>(from + count, file->size());
        return netlib::NetResult<Bytes>(Bytes(file->begin() + from, file->begin() + to));
    };
    test::DecoderRig rig;
    audio::LoadInfo info;
    info.track_id = 5;
    rig.send(audio::library_file_load(uri, info, 1));
    ASSERT_TRUE(rig.wait_state("idle", 5));
    const auto errors = rig.payloads("player:error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]["kind"], "network-source-lost");
    EXPECT_NE(test::as<std::string>(errors[0]["message"]).find("network source unreachable"), std::string::npos)
        << test::as<std::string>(errors[0]["message"]);
    EXPECT_FALSE(rig.captured().empty());  // it played until then
}

TEST_F(NetworkPlaybackTest, AStopDuringTheStatOfASilentShareEndsTheOpenAtOnce) {
    // The test never lifts this hold itself, so the open can only end through a bump, not through
    // an answer from the share.
    backend->hold();
    auto opened = std::async(std::launch::async, [this] { return netlib::media::open_network_track(uri); });
    // Playback moves on; the open notices the first bump after it began waiting.
    ASSERT_TRUE(test::wait_until([&] {
        // Bumps are repeated, at most 20 ms apart, because the test cannot see when the open
        // starts to wait, and a bump made before that does not count.
        netlib::media::bump_generation();
        return opened.wait_for(20ms) == std::future_status::ready;
    }, 5s));
    const auto result = opened.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "network read released");
}

TEST_F(NetworkPlaybackTest, APrewarmCopiesTheNextTrackOnceAndThenAsksForARevision) {
    std::atomic<int> revisions{0};
    // Held so that the first prewarm is still busy when the second is asked for; otherwise the
    // second could start a run of its own.
    backend->hold();
    netlib::media::start_prewarm(uri, [&] { ++revisions; });
    netlib::media::start_prewarm(uri, [&] { ++revisions; });  // already running: nothing new
    backend->release();
    ASSERT_TRUE(test::wait_until([&] { return revisions.load() == 1; }));
    EXPECT_TRUE(netlib::cached_local_file(uri));
    // One stat in all: the ignored second ask did not reach the share.
    EXPECT_EQ(backend->stats.load(), 1);
    // The slot is free again once the thread ends: a new ask finds the copy fresh.
    ASSERT_TRUE(test::wait_until([&] {
        netlib::media::start_prewarm(uri, [&] { ++revisions; });
        // At least two, not exactly two: an ask is dropped while the old thread is ending, and
        // several polls may each start a run.
        return revisions.load() >= 2;
    }));
}

TEST_F(NetworkPlaybackTest, APrewarmKeepsAFreshCopyAndReplacesAStaleOne) {
    struct Case {
        std::int64_t copy_offset_ms;
        bool downloads;
    };
    // The same two-second limit as the stale check, tested at its edge: 2000 ms either way is
    // fresh, 2001 ms is not. The copy has the share file's size, so its time alone decides.
    for (const Case c : {Case{2000, false}, Case{-2000, false}, Case{2001, true}}) {
        SCOPED_TRACE(c.copy_offset_ms);
        put_copy(uri, *file_, c.copy_offset_ms);
        const int reads = backend->reads.load();
        const std::atomic<bool> stop{false};
        // True means the track is cached afterwards, whether it had to be downloaded or not; the
        // read counter below tells the two apart.
        EXPECT_TRUE(netlib::media::prewarm_one(uri, stop).value());
        EXPECT_EQ(backend->reads.load() > reads, c.downloads);
        EXPECT_TRUE(netlib::cache::cached_file(cache_dir(), uri));
    }
}

TEST_F(NetworkPlaybackTest, APrewarmOfAShareFileShorterThanListedCommitsNothing) {
    // The stat still lists 300,000 bytes, but only 1000 arrive and every later read is empty. The
    // download must take that as a failure rather than keep a cut-off track.
    backend->on_read = [](std::string_view, std::uint64_t offset, std::uint64_t count) {
        return netlib::NetResult<Bytes>(offset == 0 ? Bytes(std::min<std::uint64_t>(count, 1000), 1) : Bytes{});
    };
    const std::atomic<bool> stop{false};
    const auto outcome = netlib::media::prewarm_one(uri, stop);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().display(), "shorter than listed");
    EXPECT_FALSE(netlib::cache::cached_file(cache_dir(), uri));
    // Being stopped is no error: the call succeeds with the value false.
    const std::atomic<bool> stopped{true};
    EXPECT_FALSE(netlib::media::prewarm_one(uri, stopped).value());
    EXPECT_EQ(netlib::media::prewarm_one("lsnet://zzzz-9/a.flac", stop).error().display(), "unknown source");
}

// Adds library rows to the fixture: a cached and an uncached track on aaaa-1, an uncached one on
// bbbb-2, one with a malformed source id and one local file. The ids of the last two are not kept,
// because no expected list contains them.
class BlockedTracksTest : public NetworkPlaybackTest {
protected:
    void SetUp() override {
        NetworkPlaybackTest::SetUp();
        put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Main', 0, 0)");
        put("INSERT INTO network_source (uuid, kind, name, endpoint, created_at) VALUES ('aaaa-1', 'smb', 'A', 'h', 1)");
        put("INSERT INTO network_source (uuid, kind, name, endpoint, created_at) VALUES ('bbbb-2', 'smb', 'B', 'h2', 1)");
        // Replaces the set the parent registered, so both sources start as new objects that have
        // not been contacted.
        register_sources({"aaaa-1", "bbbb-2"});
        cached = track("lsnet://aaaa-1/cached.flac");
        uncached = track("lsnet://aaaa-1/uncached.flac");
        other = track("lsnet://bbbb-2/b.flac");
        track("lsnet://bad_id!/x.flac");
        track("/music/local.flac");
        put_copy("lsnet://aaaa-1/cached.flac", share_bytes(10));
    }
    // The path doubles as the hash, giving each track its own. It is also pasted into the lookup's
    // SQL, so it must contain no single quote.
    std::int64_t track(const std::string& path) {
        put("INSERT INTO track (library_id, file_path, file_hash, file_size, file_modified, title, duration_ms, "
            "added_at, is_available) VALUES (1, ?, ?, 1, 1, 'T', 1, 1, 0)",
            path, path);
        return std::stoll(sqlite("SELECT id FROM track WHERE file_path = '" + path + "';"));
    }
    std::vector<std::int64_t> blocked() {
        auto ids = netlib::blocked_track_ids(**state->profile_pool());
        // A fatal assertion cannot be used in a function that returns a value, so a failed query
        // is recorded here and the caller goes on with an empty list.
        EXPECT_TRUE(ids) << ids.error().to_string();
        return ids ? *ids : std::vector<std::int64_t>{};
    }

    std::int64_t cached = 0, uncached = 0, other = 0;
};

TEST_F(BlockedTracksTest, OnlyUncachedTracksOfSourcesThatCannotBeUsedAreBlocked) {
    // Sources that were never contacted block nothing; it takes offline mode or a known failure.
    EXPECT_TRUE(blocked().empty());
    offline::set_offline(true);
    // Offline mode blocks across all sources, whereas the states set below concern aaaa-1 only and
    // leave bbbb-2's track playable. The cached track is absent every time.
    EXPECT_EQ(blocked(), (std::vector<std::int64_t>{uncached, other}));
    offline::set_offline(false);
    netlib::sources::get("aaaa-1")->set_state(netlib::SourceState::Unreachable, "down");
    EXPECT_EQ(blocked(), std::vector<std::int64_t>{uncached});
    netlib::sources::get("aaaa-1")->set_state(netlib::SourceState::AuthFailed, "denied");
    EXPECT_EQ(blocked(), std::vector<std::int64_t>{uncached});
}

TEST_F(BlockedTracksTest, APathThatIsNoTextFailsTheList) {
    offline::set_offline(true);
    // Only a text passes the statement's LIKE; bytes that are no UTF-8 fail the read.
    put("UPDATE track SET file_path = CAST(file_path || X'FF' AS TEXT) WHERE id = ?", other);
    auto ids = netlib::blocked_track_ids(**state->profile_pool());
    offline::set_offline(false);
    // One unreadable path fails the whole list; the row is not skipped, although the other
    // uncached track could still have been reported.
    ASSERT_FALSE(ids);
    EXPECT_TRUE(ids.error().to_string().starts_with("database error: ")) << ids.error().to_string();
}

TEST_F(BlockedTracksTest, ASourceThatCouldNotBeRegisteredBlocksItsUncachedTracks) {
    register_sources({"aaaa-1"});  // bbbb-2's transport could not be built
    // bbbb-2 has its database row but no live object whose state could be asked, and that alone
    // blocks its track while online.
    EXPECT_EQ(blocked(), std::vector<std::int64_t>{other});
}

}  // namespace
}  // namespace larkspin
