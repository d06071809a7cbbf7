// HLS stations against segments made by ffmpeg and served over HTTP on the
// loopback address by a python3 http.server child: where playback starts, how the
// poller picks up, ends and backs off, and the refusals of oversized playlists,
// private entries in public playlists and a codec change.
#include "core/audio/live/hls_stream.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/audio_fixture.hpp"
#include "support/http_peers.hpp"
#include "support/log_capture.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin::live {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// One-second segments of a tone in MPEG-TS: "aac" (AAC) or "mp2" (MPEG audio).
bool make_segments(const fs::path& dir, const std::string& codec, int count) {
    fs::create_directories(dir);
    return test::run_tool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                           "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(count), "-c:a",
                           codec == "aac" ? "aac" : "mp2", "-b:a", "128k", "-f", "hls", "-hls_time", "1",
                           "-hls_list_size", "0", "-hls_segment_filename", (dir / "seg%d.ts").string(),
                           (dir / "index.m3u8").string()});
}

// A media playlist naming `uris` with sequence numbers from `first`.
void write_playlist(const fs::path& file, std::uint64_t first, const std::vector<std::string>& uris, bool ended) {
    std::ofstream out(file);
    out << "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:" << first << "\n";
    for (const auto& uri : uris) out << "#EXTINF:1.0,\n" << uri << "\n";
    if (ended) out << "#EXT-X-ENDLIST\n";
}

class HlsStream : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir.path() / "www";
        ASSERT_TRUE(make_segments(root / "aac", "aac", 6));
        ASSERT_TRUE(make_segments(root / "mp2", "mp2", 6));
        server = std::make_unique<test::StaticHttpServer>(root, dir.path() / "server");
        base = server->base();
        ASSERT_FALSE(base.empty()) << server->log();
    }

    LiveContext context() {
        LiveContext c;
        c.track_id = -5;
        c.timings.reconnect_waits = {20ms, 20ms, 20ms, 20ms, 20ms};
        c.timings.wait_slice = 5ms;
        c.ingest_threads = ingests;
        return c;
    }

    test::TempDir dir;
    fs::path root;
    std::unique_ptr<test::StaticHttpServer> server;
    std::string base;
    // Stopped and joined first, while the server still answers.
    std::shared_ptr<IngestThreads> ingests = std::make_shared<IngestThreads>();
};

std::vector<std::uint8_t> drain(Timeshift& buffer) {
    std::array<std::uint8_t, 65536> chunk{};
    std::vector<std::uint8_t> all;
    for (;;) {
        auto got = buffer.read(chunk, 10s);
        if (!got || *got == 0) return all;
        all.insert(all.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*got));
    }
}

// How many segments ffmpeg's playlist lists (the last one may be short).
int segment_count(const fs::path& playlist) {
    std::ifstream in(playlist);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.ends_with(".ts") ? 1 : 0;
    return n;
}

// ffmpeg's copy of the segments' audio into a plain elementary stream.
std::vector<std::uint8_t> ffmpeg_audio(const fs::path& folder, const std::vector<int>& segments, const std::string& format) {
    std::string concat = "concat:";
    for (std::size_t i = 0; i < segments.size(); ++i)
        concat += (i ? "|" : "") + (folder / ("seg" + std::to_string(segments[i]) + ".ts")).string();
    const fs::path out = folder / ("copy." + format);
    if (!test::run_tool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", concat, "-c", "copy", "-f", format,
                         out.string()}))
        return {};
    std::ifstream in(out, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(HlsStream, EndedPlaylistPlaysFromThreeBehindTheEdgeToItsEndInEitherCodec) {
    struct Case {
        const char* folder;
        const char* hint;
        const char* ffmpeg_format;
    };
    for (const auto& [folder, hint, ffmpeg_format] : {Case{"aac", "aac", "adts"}, Case{"mp2", "mp3", "mp2"}}) {
        SCOPED_TRACE(folder);
        auto& log = test::LogCapture::instance();
        const std::size_t opened_before = log.count("hls stream opened");
        auto stream = open_hls(base + "/" + folder + "/index.m3u8", context());
        ASSERT_TRUE(stream) << stream.error();
        EXPECT_EQ(stream->format_hint, hint);
        EXPECT_EQ(log.count("hls stream opened"), opened_before + 1);
        // The last three segments, byte for byte the audio ffmpeg copies out of them.
        const int n = segment_count(root / folder / "index.m3u8");
        ASSERT_GE(n, 4);
        const auto audio = drain(*stream->timeshift);
        const auto expected = ffmpeg_audio(root / folder, {n - 3, n - 2, n - 1}, ffmpeg_format);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(audio.size(), expected.size());
        EXPECT_TRUE(audio == expected);
        EXPECT_EQ(stream->timeshift->end_state(), TimeshiftEnd::finished());
    }
}

TEST_F(HlsStream, MultivariantPlaylistLeadsToItsAudioOnlyRendition) {
    std::ofstream(root / "master.m3u8") << "#EXTM3U\n"
                                           "#EXT-X-STREAM-INF:BANDWIDTH=64000,CODECS=\"mp4a.40.2\"\naac/index.m3u8\n"
                                           "#EXT-X-STREAM-INF:BANDWIDTH=128000,CODECS=\"mp4a.40.34\"\nmp2/index.m3u8\n";
    auto stream = open_hls(base + "/master.m3u8", context());
    ASSERT_TRUE(stream) << stream.error();
    EXPECT_EQ(stream->format_hint, "mp3");  // the greater bandwidth
    stream->timeshift->finish(TimeshiftEnd::closed());

    std::ofstream(root / "nested.m3u8") << "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nmaster.m3u8\n";
    auto nested = open_hls(base + "/nested.m3u8", context());
    ASSERT_FALSE(nested);
    EXPECT_EQ(nested.error(), "hls: a multivariant playlist names another");
}

TEST_F(HlsStream, OversizedPlaylistAndUndecodableSegmentAreRefused) {
    {
        std::ofstream big(root / "big.m3u8");
        big << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n";
        while (big.tellp() <= 1'048'576) big << "#EXT-X-PROGRAM-DATE-TIME:2026-01-01T00:00:00Z\n";
    }
    auto big = open_hls(base + "/big.m3u8", context());
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error(), "answer larger than 1048576 bytes");

    std::ofstream(root / "text.bin") << "not audio at all";
    write_playlist(root / "text.m3u8", 0, {"text.bin"}, false);
    auto text = open_hls(base + "/text.m3u8", context());
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "hls: the stream carries no audio Larkspin can decode");

    auto missing = open_hls(base + "/none.m3u8", context());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "http status 404 Not Found");
}

TEST_F(HlsStream, CodecChangeEndsTheStreamNamingBothCodecs) {
    write_playlist(root / "switch.m3u8", 0, {"aac/seg0.ts", "aac/seg1.ts", "aac/seg2.ts", "mp2/seg3.ts"}, true);
    // Starts at aac/seg1.ts (three behind the edge); mp2/seg3.ts changes the codec.
    auto stream = open_hls(base + "/switch.m3u8", context());
    ASSERT_TRUE(stream) << stream.error();
    EXPECT_EQ(stream->format_hint, "aac");
    ASSERT_TRUE(test::wait_until([&] { return stream->timeshift->end_state().has_value(); }, 10s));
    EXPECT_EQ(*stream->timeshift->end_state(), TimeshiftEnd::failed("hls: the stream changed from aac to mp3"));
}

TEST_F(HlsStream, PollerPicksUpSequenceJumpsAndGivesUpAfterSixFailedPolls) {
    auto& log = test::LogCapture::instance();
    std::vector<std::string> six;
    for (int i = 0; i < 6; ++i) six.push_back("aac/seg" + std::to_string(i) + ".ts");
    // Sequence 100..105: playback starts at 103.
    write_playlist(root / "live.m3u8", 100, six, false);
    const std::size_t picked_before = log.count("hls: picked the stream up again");
    const std::size_t failed_before = log.count("hls: poll failed");
    auto stream = open_hls(base + "/live.m3u8", context());
    ASSERT_TRUE(stream) << stream.error();
    // The first poll feeds 104 and 105; then the numbering jumps to 110.
    ASSERT_TRUE(test::wait_until([&] { return stream->timeshift->snapshot().buffered.has_value() &&
                                              *stream->timeshift->snapshot().buffered >= 2500ms; }, 10s));
    write_playlist(root / "live.m3u8", 110, {"aac/seg0.ts", "aac/seg1.ts"}, false);
    ASSERT_TRUE(test::wait_until([&] { return log.count("hls: picked the stream up again") > picked_before; }, 10s));
    EXPECT_NE(log.text().find("from=106 to=110"), std::string::npos) << log.text();

    // The playlist goes away: five retries, and the sixth failure ends the stream.
    fs::remove(root / "live.m3u8");
    ASSERT_TRUE(test::wait_until([&] { return stream->timeshift->end_state().has_value(); }, 10s));
    EXPECT_EQ(*stream->timeshift->end_state(), TimeshiftEnd::failed("http status 404 Not Found"));
    EXPECT_EQ(log.count("hls: poll failed"), failed_before + 6);
}

TEST_F(HlsStream, ClientOfAPublicStreamNeverConnectsToAPrivateAddress) {
    // A public stream's client refuses the loopback server outright (a public name
    // resolving to a private address meets the same check at connect time); a
    // stream opened from a private address reaches it.
    auto guarded = hls_client(true);
    ASSERT_TRUE(guarded) << guarded.error();
    auto refused = fetch_capped(context(), *guarded, base + "/aac/index.m3u8", kPlaylistCap);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("http get: ")) << refused.error();
    auto local = hls_client(false);
    ASSERT_TRUE(local) << local.error();
    auto fetched = fetch_capped(context(), *local, base + "/aac/index.m3u8", kPlaylistCap);
    ASSERT_TRUE(fetched) << fetched.error();
    EXPECT_TRUE(fetched->body.starts_with("#EXTM3U"));
}

// An exception out of one poll (here from the offline switch, on the poller's
// first fetch) is that poll's failure: warned about and retried, never the end
// of the program. The segments are bare ADTS frame headers: enough to be taken
// for AAC.
TEST(HlsPoller, AnExceptionInAPollIsAFailedPollThatIsRetried) {
    const test::TempDir dir;
    const fs::path root = dir.path() / "www";
    fs::create_directories(root);
    for (int i = 0; i < 4; ++i) std::ofstream(root / ("s" + std::to_string(i) + ".aac"), std::ios::binary) << "\xFF\xF1\x50\x80";
    write_playlist(root / "live.m3u8", 0, {"s0.aac", "s1.aac", "s2.aac", "s3.aac"}, true);
    const test::StaticHttpServer server(root, dir.path() / "server");
    ASSERT_FALSE(server.base().empty()) << server.log();

    auto& log = test::LogCapture::instance();
    const std::size_t failed_before = log.count("reason=\"switch broke\"");
    const auto ingests = std::make_shared<IngestThreads>();
    LiveContext context;
    context.timings.reconnect_waits = {20ms, 20ms, 20ms, 20ms, 20ms};
    context.timings.wait_slice = 5ms;
    context.ingest_threads = ingests;
    auto calls = std::make_shared<std::atomic<int>>(0);
    // Two fetches at open (playlist, start segment); the third is the poller's.
    context.offline = [calls] {
        if (calls->fetch_add(1) == 2) throw std::runtime_error("switch broke");
        return false;
    };
    auto stream = open_hls(server.base() + "/live.m3u8", context);
    ASSERT_TRUE(stream) << stream.error();
    EXPECT_EQ(drain(*stream->timeshift).size(), 12U);  // s1, s2 and s3
    EXPECT_EQ(stream->timeshift->end_state(), TimeshiftEnd::finished());
    EXPECT_EQ(log.count("reason=\"switch broke\""), failed_before + 1) << log.text();
    ingests->stop_and_join();
}

// Each request has one limit for the whole of it: a server that keeps sending a
// byte now and then is cut off, not waited on for as long as it trickles.
TEST(HlsClient, ARequestThatTricklesEndsAtItsLimit) {
    const test::TempDir dir;
    const test::PythonHttpPeer peer(dir.path());
    ASSERT_FALSE(peer.base().empty());
    auto client = hls_client(false, {}, 300ms);
    ASSERT_TRUE(client) << client.error();
    LiveContext context;
    const auto started = std::chrono::steady_clock::now();
    auto fetched = fetch_capped(context, *client, peer.base() + "/trickle/40?every=0.05", kPlaylistCap);
    EXPECT_FALSE(fetched) << "the whole body came";
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
}

TEST(HlsEntries, PublicPlaylistsNameOnlyPublicHttpAddresses) {
    struct Case {
        bool is_public;
        const char* playlist;
        const char* uri;
        const char* result;
    };
    const std::vector<Case> cases{
        {true, "https://radio.example.com/live/index.m3u8", "seg1.ts", "https://radio.example.com/live/seg1.ts"},
        {true, "https://radio.example.com/live/index.m3u8", "http://192.168.1.20/seg1.ts",
         "hls: a public playlist names a private address"},
        {false, "http://192.168.1.20/live/index.m3u8", "http://192.168.1.20/seg1.ts", "http://192.168.1.20/seg1.ts"},
        {true, "https://radio.example.com/index.m3u8", "ftp://radio.example.com/seg1.ts",
         "unsupported scheme in a playlist: ftp"},
        {false, "not a url?ticket=secret", "seg1.ts", "playlist url: relative URL without a base"},
    };
    for (const Case& c : cases) {
        const auto got = resolve_playlist_entry(c.is_public, c.playlist, c.uri);
        EXPECT_EQ(got ? *got : got.error(), c.result) << c.uri;
    }
}

}  // namespace
}  // namespace larkspin::live
