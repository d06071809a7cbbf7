// The probe of a typed station address against real servers on 127.0.0.1: a
// python server answering with chosen types, playlists and redirects (a public
// name is mapped to it, so the public-only rules apply), HLS playlists made by
// ffmpeg, and an icecast2 fed by ffmpeg whose endless body must not be read.
#include "app/radio/station_probe.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "app/preferences/offline.hpp"
#include "core/http/test_network.hpp"
#include "support/http_peers.hpp"
#include "support/icecast_peer.hpp"
#include "support/loopback_port.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::radio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Missing parent folders are created first, since opening an output stream doesn't create them. An
// existing file is replaced.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// An HLS playlist of three one-second AAC segments, with ffmpeg's extra options.
bool make_hls(const fs::path& folder, const std::vector<std::string>& extra) {
    // The folder must exist before the run: the playlist goes into it, and so do the paths given
    // for ffmpeg's environment and its two outputs.
    fs::create_directories(folder);
    std::vector<std::string> argv{"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                  "sine=frequency=440:duration=3", "-c:a", "aac", "-f", "hls", "-hls_time", "1",
                                  "-hls_list_size", "0"};
    // ffmpeg applies output options to the file named after them, so the extra ones go in before
    // the playlist path, which must stay last.
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back((folder / "live.m3u8").string());
    const auto r = test::run(test::Launch{argv, test::program_env(folder / "env"), folder / "out", folder / "err"}, 60s);
    // Success is judged by whether the playlist is there.
    return fs::exists(folder / "live.m3u8");
}

// The server, its files and the ffmpeg playlists are made once for the suite and shared, so tests
// must not change them. The network mapping belongs to each test and goes away with its fixture
// object.
class StationProbe : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new test::TempDir();
        const fs::path root = dir->path();
        write(root / "tone.mp3", std::string(4096, '\x55'));
        write(root / "page.html", "<html></html>");
        server = new test::PythonHttpPeer(root);
        const std::string port = server->base().substr(server->base().rfind(':') + 1);
        // The playlists below contain this address, so they can only be written once the server
        // has its port.
        pub = "http://radio.example.com:" + port;
        write(root / "station.pls", "[playlist]\nFile1=" + pub + "/typed/tone.mp3?ctype=audio/mpeg&icy=Icy%20FM\n"
                                    "Title1=Tone Station\nNumberOfEntries=1\n");
        write(root / "untitled.m3u", "#EXTM3U\ntone.mp3?ctype=audio/mpeg&icy=Icy%20FM\n");
        // This list names the server by its loopback address. Tests fetch it both through that
        // address and through the public name, with opposite results.
        write(root / "private.m3u", "#EXTM3U\n" + server->base() + "/typed/tone.mp3?ctype=audio/mpeg\n");
        // The entry leads to station.pls, itself a playlist, which makes a second hop.
        write(root / "nested.pls", "[playlist]\nFile1=" + pub + "/typed/station.pls?ctype=audio/x-scpls\n");
        write(root / "hls.pls", "[playlist]\nFile1=" + pub + "/typed/hls/plain/live.m3u8\nTitle1=Hls One\n");
        write(root / "key.bin", std::string(16, 'k'));
        // ffmpeg's key info file has the key's address for the playlist on its first line and the
        // path to read the key from on its second. The key is 16 bytes, the size AES-128 needs.
        write(root / "key.info", "key.bin\n" + (root / "key.bin").string() + "\n");
        // The chain stops at the first playlist that can't be made, leaving hls_ready false, and
        // every test of this fixture then fails in SetUp.
        hls_ready = make_hls(root / "hls" / "plain", {}) &&
                    make_hls(root / "hls" / "fmp4", {"-hls_segment_type", "fmp4"}) &&
                    make_hls(root / "hls" / "single", {"-hls_flags", "single_file"}) &&
                    make_hls(root / "hls" / "keyed", {"-hls_key_info_file", (root / "key.info").string()});
    }
    static void TearDownTestSuite() {
        // The server goes first because it serves files from the folder that is removed next.
        delete server;
        delete dir;
    }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no probe is made without a
        // server or playlists.
        ASSERT_FALSE(server->base().empty()) << "python3 test server did not start";
        ASSERT_TRUE(hls_ready) << "ffmpeg did not make the HLS fixtures";
        // The offline switch outlives a single test, so it is cleared here as well as in TearDown.
        offline::set_offline(false);
        const std::string port = server->base().substr(server->base().rfind(':') + 1);
        // The entry maps host and port to 127.0.0.1. The flag set to true lets the public name
        // reach that loopback address; with false, as in APublicNameResolvingInwardIsRefused, the
        // same connection is refused.
        network = std::make_unique<http::ScopedTestNetwork>(
            http::TestNetwork{{"radio.example.com:" + port + ":127.0.0.1"}, true, {}, std::nullopt});
    }
    void TearDown() override { offline::set_offline(false); }

    static std::string local() { return server->base(); }

    static inline test::TempDir* dir = nullptr;
    static inline test::PythonHttpPeer* server = nullptr;
    static inline std::string pub;
    static inline bool hls_ready = false;
    std::unique_ptr<http::ScopedTestNetwork> network;
};

TEST_F(StationProbe, FindsTheStreamAndItsName) {
    const std::string tone = "/typed/tone.mp3?ctype=audio/mpeg&icy=Icy%20FM";
    // The address returned is the one to play: the entry's when a playlist was given, otherwise
    // the typed one without its surrounding spaces. An HLS playlist is returned as the stream
    // itself, not as one of its segments, and has a name only if a station playlist gave it a
    // title.
    const struct {
        std::string url;
        RadioProbe probed;
    } cases[] = {
        {"  " + local() + tone + " ", {local() + tone, "Icy FM"}},
        // one playlist hop: the entry's title wins over the stream's icy-name
        {pub + "/typed/station.pls?ctype=audio/x-scpls", {pub + tone, "Tone Station"}},
        // a relative entry resolves beside the playlist; without a title the icy-name names it
        {local() + "/typed/untitled.m3u", {local() + "/typed/tone.mp3?ctype=audio/mpeg&icy=Icy%20FM", "Icy FM"}},
        // a private playlist may name a private stream
        {local() + "/typed/private.m3u", {local() + "/typed/tone.mp3?ctype=audio/mpeg", std::nullopt}},
        {pub + "/typed/hls/plain/live.m3u8?ctype=application/vnd.apple.mpegurl",
         {pub + "/typed/hls/plain/live.m3u8?ctype=application/vnd.apple.mpegurl", std::nullopt}},
        {pub + "/typed/hls.pls", {pub + "/typed/hls/plain/live.m3u8", "Hls One"}},
    };
    for (const auto& c : cases) {
        auto probed = probe_station(c.url);
        ASSERT_TRUE(probed.has_value()) << c.url << ": " << probed.error().to_string();
        EXPECT_EQ(probed->stream_url, c.probed.stream_url) << c.url;
        EXPECT_EQ(probed->name, c.probed.name) << c.url;
    }
}

TEST_F(StationProbe, RefusalsInTheUsersWords) {
    // The refused redirect is reported as the 302 itself, because it isn't followed. private.m3u,
    // accepted from the loopback address above, here counts as naming no http(s) stream because it
    // was fetched through the public name. For page.html the message leaves out the charset
    // parameter.
    const struct {
        std::string url;
        std::string error;
    } cases[] = {
        {pub + "/typed/hls/fmp4/live.m3u8", "radio: hls: the segments are fragmented MP4"},
        {pub + "/typed/hls/keyed/live.m3u8", "radio: hls: the segments are encrypted"},
        {pub + "/typed/hls/single/live.m3u8", "radio: hls: the segments are byte ranges of one file"},
        {pub + "/typed/page.html?ctype=text/html;%20charset=utf-8", "radio: not an audio stream: text/html"},
        {pub + "/status/404", "radio: unreachable: 404 Not Found"},
        // a public address may not send the probe into the local network
        {pub + "/goto?to=" + local() + "/typed/tone.mp3", "radio: unreachable: 302 Found"},
        {pub + "/typed/private.m3u", "radio: no stream: the playlist names no http(s) stream"},
        {pub + "/typed/nested.pls", "radio: not an audio stream: the playlist names another playlist"},
        {"ftp://radio.example.com/", "radio: not an http(s) url: ftp"},
        {"radio.example.com/live", "radio: not an http(s) url: relative URL without a base"},
    };
    for (const auto& c : cases) {
        auto probed = probe_station(c.url);
        ASSERT_FALSE(probed.has_value()) << c.url;
        EXPECT_EQ(probed.error().to_string(), c.error) << c.url;
    }

    // Eleven redirects are too many and nine are followed. Ten isn't tried, so these two checks
    // don't fix the exact limit.
    auto looping = probe_station(local() + "/redirect/11/typed/tone.mp3");
    ASSERT_FALSE(looping.has_value());
    const std::string text = looping.error().to_string();
    EXPECT_TRUE(text.starts_with("radio: unreachable: ")) << text;
    EXPECT_TRUE(text.ends_with("too many redirects")) << text;
    EXPECT_TRUE(probe_station(local() + "/redirect/9/typed/tone.mp3").has_value());

    offline::set_offline(true);
    auto offline = probe_station(local() + "/typed/tone.mp3");
    ASSERT_FALSE(offline.has_value());
    EXPECT_EQ(offline.error().to_string(), "radio: offline");
    // The address is checked before the offline switch: a wrong scheme gets its own message even
    // when offline.
    EXPECT_EQ(probe_station("ftp://x.example.com/").error().to_string(), "radio: not an http(s) url: ftp");
}

// A public name that resolves into the local network is refused at the address
// actually connected to, before anything is sent; a private address typed by
// the user is still probed.
TEST_F(StationProbe, APublicNameResolvingInwardIsRefused) {
    const std::string port = local().substr(local().rfind(':') + 1);
    // Without this reset, the assignment would build the new network first and destroy the old one
    // afterwards, so the two scopes would overlap.
    network.reset();
    network = std::make_unique<http::ScopedTestNetwork>(
        http::TestNetwork{{"radio.example.com:" + port + ":127.0.0.1"}, false, {}, std::nullopt});
    // With the flag true, this kind of address gives a stream, so only the changed network setting
    // explains the refusal.
    auto probed = probe_station(pub + "/typed/tone.mp3?ctype=audio/mpeg");
    ASSERT_FALSE(probed.has_value());
    const std::string text = probed.error().to_string();
    EXPECT_TRUE(text.starts_with("radio: unreachable: ")) << text;
    EXPECT_NE(text.find("is not public"), std::string::npos) << text;
    EXPECT_TRUE(probe_station(local() + "/typed/tone.mp3?ctype=audio/mpeg").has_value());
}

TEST(ClassifyContentType, ByTypeThenByTheAddressEnding) {
    using K = ContentKind::Kind;
    // A missing, blank or unusable type leaves the decision to the address ending, with Stream as
    // the fallback. The ending is that of the whole address, so "live.pls?x=1" is a Stream.
    // text/plain and application/octet-stream also yield to a playlist ending, but without one the
    // first is Other and the second a Stream. text/html stays Other even on a .pls address, and
    // audio/x-mpegurl is a Playlist despite its audio prefix.
    const struct {
        std::optional<std::string> type;
        std::string url;
        ContentKind kind;
    } cases[] = {
        {std::nullopt, "http://a.example.com/live.PLS", {K::Playlist, {}}},
        {std::nullopt, "http://a.example.com/live.pls?x=1", {K::Stream, {}}},
        {"  ", "http://a.example.com/x.m3u", {K::Playlist, {}}},
        {"AUDIO/MPEG; charset=x", "http://a.example.com/", {K::Stream, {}}},
        {"audio/x-mpegurl", "http://a.example.com/", {K::Playlist, {}}},
        {"application/ogg", "http://a.example.com/", {K::Stream, {}}},
        {"text/plain", "http://a.example.com/a.m3u8", {K::Playlist, {}}},
        {"text/plain", "http://a.example.com/a", {K::Other, "text/plain"}},
        {"application/octet-stream", "http://a.example.com/A.M3U", {K::Playlist, {}}},
        {"application/octet-stream", "http://a.example.com/a", {K::Stream, {}}},
        {"text/html", "http://a.example.com/a.pls", {K::Other, "text/html"}},
        {"audio/mp\xC3\xA9g", "http://a.example.com/a.pls", {K::Playlist, {}}},  // not visible ASCII: unusable
    };
    for (const auto& c : cases) {
        std::vector<http::Header> headers;
        // No header at all and a header holding only blanks are separate cases, so nullopt must
        // add nothing.
        if (c.type) headers.push_back({"content-type", *c.type});
        EXPECT_EQ(classify_content_type(headers, c.url), c.kind) << c.type.value_or("(none)") << " " << c.url;
    }
    // The header name matches in either case. A value of only blanks means no name, not an empty
    // one.
    EXPECT_EQ(icy_name({{"ICY-NAME", "  \t "}}), std::nullopt);
    EXPECT_EQ(icy_name({{"icy-name", " Radio \xFF "}}), "Radio \xEF\xBF\xBD");
}

// A real station: the head arrives, the endless body is never read.
TEST(IcecastProbe, AnswersAtOnceWithTheStationsName) {
    if (!fs::exists("/usr/bin/icecast2")) GTEST_SKIP() << "icecast2 is not installed";
    offline::set_offline(false);
    test::TempDir dir;
    // Execute permission lets other accounts pass through the folder to paths inside it; without
    // read permission they can't list it.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    std::unique_ptr<test::Icecast> icecast;
    bool started = false;
    std::string failures;
    // A port found free can be taken before icecast binds it, so each attempt asks for a new port
    // and uses its own folder. The failures are collected and shown only if all three attempts
    // fail.
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        icecast = std::make_unique<test::Icecast>(dir.path() / ("icecast" + std::to_string(attempt)),
                                                  test::free_loopback_port().value_or(0));
        started = icecast->start();
        if (!started) failures += icecast->failure() + '\n';
    }
    ASSERT_TRUE(started) << "icecast did not start: " << failures;
    // The source must be feeding before the probe, and its start-up stays outside the timed part.
    ASSERT_TRUE(icecast->feed("/live.mp3", "sine=frequency=440:sample_rate=44100",
                              {"-c:a", "libmp3lame", "-b:a", "128k", "-ice_name", "Loopback FM"}, "mp3", "audio/mpeg"));
    const auto began = std::chrono::steady_clock::now();
    auto probed = probe_station(icecast->url("/live.mp3"));
    // The time is taken before the result is checked, so it covers the probe alone. The body has
    // no end, so a probe that tried to read it all could not finish within the five seconds
    // allowed.
    const auto took = std::chrono::steady_clock::now() - began;
    ASSERT_TRUE(probed.has_value()) << probed.error().to_string();
    EXPECT_EQ(probed->stream_url, icecast->url("/live.mp3"));
    EXPECT_EQ(probed->name, "Loopback FM");
    EXPECT_LT(took, 5s);
}

}  // namespace
}  // namespace larkspin::radio
