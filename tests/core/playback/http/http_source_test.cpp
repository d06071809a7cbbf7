// The HTTP stream source against nginx (real ranges) and a python3 server whose
// answers go wrong: ranged seeks with their checks, decoding and seeking an
// ffmpeg-made file over HTTP, Icy titles, the stream cache and every error text.
#include "core/playback/http/http_source.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <numeric>
#include <vector>

#include "core/io/existing_file.hpp"
#include "core/playback/stereo_layout.hpp"
#include "core/playback/stream/open_track_decoder.hpp"
#include "support/audio_fixture.hpp"
#include "support/http_peers.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::http_source {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Any failed read is recorded as a non-fatal test failure and ends the loop, so the caller still
// gets the bytes collected up to then. A read of 0 is the normal end.
std::vector<std::uint8_t> read_rest(media::ReadSeek& source, std::size_t chunk = 3000) {
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> buf(chunk);
    for (;;) {
        auto got = source.read(buf);
        EXPECT_TRUE(got.has_value()) << (got ? "" : got.error().display());
        if (!got || *got == 0) return out;
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*got));
    }
}

// The result shrinks to what really arrived, and to nothing on an error, so a short read shows up
// as a mismatch against the expected slice instead of as trailing zeros.
std::vector<std::uint8_t> read_n(media::ReadSeek& source, std::size_t n) {
    std::vector<std::uint8_t> out(n);
    auto got = media::read_fully(source, out);
    EXPECT_TRUE(got.has_value());
    out.resize(got.value_or(0));
    return out;
}

// There is no bounds check: from + n must not exceed v.size(). The tests rely on the minimum file
// size asserted in SetUp for this.
std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& v, std::size_t from, std::size_t n) {
    return {v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(from + n)};
}

class HttpSourceTest : public ::testing::Test {
protected:
    // Runs once for the whole suite. The directory has to exist before ffmpeg writes into it, and
    // both servers are handed that same directory, so the bytes on disk are the expected answer
    // whichever peer a test asks.
    static void SetUpTestSuite() {
        shared_dir = new test::TempDir();
        const fs::path www = shared_dir->path() / "www";
        fs::create_directories(www);
        ASSERT_TRUE(test::run_tool({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                    "sine=frequency=440:duration=6:sample_rate=44100", "-ac", "2", "-c:a", "flac",
                                    (www / "tone.flac").string()}));
        nginx = new test::NginxPeer(www, shared_dir->path() / "nginx");
        python = new test::PythonHttpPeer(www);
    }
    // Reverse order of creation: the servers go before the directory they serve from.
    static void TearDownTestSuite() {
        delete python;
        delete nginx;
        delete shared_dir;
    }
    void SetUp() override {
        ASSERT_FALSE(nginx->base().empty()) << nginx->failure();
        ASSERT_FALSE(python->base().empty()) << "python3 test server did not start";
        file = read_file(shared_dir->path() / "www" / "tone.flac");
        // Keeps the fixed offsets of the tests inside the file. With more than 20000 bytes the
        // middle lies at 10000 or later, so a slice of 5000 from there still fits, as do the seeks
        // to 5000 and 10000.
        ASSERT_GT(file.size(), 20000u);
    }

    static SourceOptions options() {
        SourceOptions o;
        // Bounds how long a test can hang on a silent server; the test of stalled bodies sets a
        // shorter wait of its own.
        o.wait_timeout = 2s;
        return o;
    }
    // Returns null after recording the failure, because a fatal assertion cannot be used in a
    // function that returns a value. Callers that go on to use the source therefore assert on the
    // pointer first.
    static std::unique_ptr<HttpSource> open_ok(const std::string& url, bool allow_seek = true,
                                               std::optional<CacheTarget> cache = std::nullopt) {
        auto opened = HttpSource::open(url, std::nullopt, allow_seek, std::move(cache), options());
        EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error());
        return opened ? std::move(*opened) : nullptr;
    }

    // Shared by all tests of the suite and owned by the two suite functions; tests only read
    // through them. The file bytes below are loaded anew for each test.
    static inline test::TempDir* shared_dir = nullptr;
    static inline test::NginxPeer* nginx = nullptr;
    static inline test::PythonHttpPeer* python = nullptr;
    std::vector<std::uint8_t> file;
};

TEST_F(HttpSourceTest, SeeksThroughRangedRequestsOnNginx) {
    auto source = open_ok(nginx->base() + "/tone.flac");
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->is_seekable());
    EXPECT_EQ(source->byte_length(), file.size());
    EXPECT_EQ(read_n(*source, 1000), slice(file, 0, 1000));

    const std::size_t mid = file.size() / 2;
    // The fallback of value_or is a number the right answer cannot be, so an error fails the
    // comparison: 0 here, where mid is at least 10000, and 99 further down, where 0 is expected.
    ASSERT_EQ(source->seek(media::Whence::Start, static_cast<std::int64_t>(mid)).value_or(0), mid);
    EXPECT_EQ(read_n(*source, 5000), slice(file, mid, 5000));
    // From the current position, backwards past the start: lands on 0.
    ASSERT_EQ(source->seek(media::Whence::Current, -static_cast<std::int64_t>(file.size())).value_or(99), 0u);
    EXPECT_EQ(read_n(*source, 10), slice(file, 0, 10));
    // An offset from the end is negative to point inside the file: -100 leaves exactly the last
    // 100 bytes to read.
    ASSERT_EQ(source->seek(media::Whence::End, -100).value_or(0), file.size() - 100);
    EXPECT_EQ(read_rest(*source), slice(file, file.size() - 100, 100));

    // Exactly at the end: no request, reads answer 0; back inside clears the mark.
    ASSERT_EQ(source->seek(media::Whence::Start, static_cast<std::int64_t>(file.size())).value_or(0), file.size());
    // The buffer must not be empty, otherwise a read of 0 would say nothing about having reached
    // the end.
    std::uint8_t one[1];
    EXPECT_EQ(source->read(one).value_or(99), 0u);
    ASSERT_TRUE(source->seek(media::Whence::Start, 7).has_value());
    EXPECT_EQ(read_n(*source, 3), slice(file, 7, 3));
}

TEST_F(HttpSourceTest, AFileOverHttpDecodesAndSeeksLikeTheLocalFile) {
    // A local decode by ffmpeg to two channels gives the expected amount of samples. Only the
    // counts are compared, not the sample values.
    const auto reference = test::ffmpeg_decode(shared_dir->path() / "www" / "tone.flac", 2);
    ASSERT_FALSE(reference.empty());
    auto decode_all = [](playback::PlaybackStream& stream) {
        std::vector<float> samples;
        std::vector<float> scratch;
        // The step limit stops a decoder that never reports its end; the sample count then fails
        // the test instead of the run hanging.
        for (int step = 0; step < 100'000; ++step) {
            auto ended = stream.decode_next(samples, scratch, 44100, test::kStereo);
            EXPECT_TRUE(ended.has_value()) << (ended ? "" : ended.error().text);
            if (!ended || *ended) break;
        }
        return samples;
    };
    // Each decoder takes over its own source, so the seek test further down starts from a fresh
    // connection and not from one already read to its end.
    auto whole = host_impl::open_track_decoder(open_ok(nginx->base() + "/tone.flac"), "flac", {}, "radio");
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(decode_all(*whole).size(), reference.size());

    auto seeked = host_impl::open_track_decoder(open_ok(nginx->base() + "/tone.flac"), "flac", {}, "radio");
    ASSERT_TRUE(seeked) << seeked.error();
    // The decoder may land beside the target, so the position it reports is kept and the remaining
    // length is worked out from that, not from the 4000 asked for. The reset comes after the seek
    // and before decoding goes on.
    const std::uint64_t reached = seeked->seek(4000).position_ms;
    seeked->reset();
    EXPECT_NEAR(static_cast<double>(reached), 4000.0, 200.0);
    // Samples are interleaved in two channels. If the seek reached exactly 4000 ms, 176400 values
    // should remain: divided by 2 and by 44100 that is 2.0 seconds, matching 6.0 - 4.0.
    const double left = static_cast<double>(decode_all(*seeked).size()) / 2 / 44100;
    EXPECT_NEAR(left, 6.0 - static_cast<double>(reached) / 1000.0, 0.1);
}

TEST_F(HttpSourceTest, BrokenRangeAnswersGiveTheirErrorsAndLeaveTheSourceWhereItWas) {
    struct Case {
        std::string route;
        std::string error;
    };
    const Case cases[] = {
        {"/norange/tone.flac", "range not honoured: HTTP 200"},
        {"/wrongrange/tone.flac", "range start mismatch: asked for byte 5000, got 5001"},
        {"/norangeheader/tone.flac", "206 response without a usable Content-Range header"},
    };
    for (const auto& c : cases) {
        auto source = open_ok(python->base() + c.route);
        ASSERT_TRUE(source);
        // The source opens as seekable on all these routes; the bad answer only comes to light
        // when a seek asks for a range.
        ASSERT_TRUE(source->is_seekable()) << c.route;
        EXPECT_EQ(read_n(*source, 100), slice(file, 0, 100));
        auto seek = source->seek(media::Whence::Start, 5000);
        ASSERT_FALSE(seek.has_value()) << c.route;
        EXPECT_EQ(seek.error().display(), c.error);
        EXPECT_EQ(seek.error().io_kind, media::IoKind::Other);
        // Reading goes on at byte 100, right behind the first read. The running body may therefore
        // be given up only once the new answer has passed its checks.
        EXPECT_EQ(read_n(*source, 100), slice(file, 100, 100)) << c.route;
    }
}

TEST_F(HttpSourceTest, SourcesThatCannotSeek) {
    // No Accept-Ranges, or seeking not allowed by the caller.
    for (auto [route, allow] : {std::pair{"/noaccept/tone.flac", true}, std::pair{"/file/tone.flac", false}}) {
        // The first route leaves out the server's offer while the caller allows seeking, the
        // second does the reverse, so each condition is shown to be enough by itself.
        auto source = open_ok(python->base() + route, allow);
        ASSERT_TRUE(source);
        EXPECT_FALSE(source->is_seekable());
        // The length is withheld along with seeking, even where it is known: the next test gets it
        // from resource_length() for these same routes.
        EXPECT_FALSE(source->byte_length().has_value());
        // Even a seek that would not move is refused, and the full body read afterwards shows that
        // the refusal used up no bytes.
        auto seek = source->seek(media::Whence::Current, 0);
        ASSERT_FALSE(seek.has_value());
        EXPECT_EQ(seek.error().io_kind, media::IoKind::Unsupported);
        EXPECT_EQ(seek.error().display(), "live HTTP stream is not seekable");
        EXPECT_EQ(read_rest(*source), file);
    }
}

// What the ingest of a stream learns of a body: whether it is a file of known
// length and where in it the body began, also when asked for the rest only.
TEST_F(HttpSourceTest, TheBodysPlaceInItsFileAndAStartByte) {
    // start_at is what is asked for and body_start where the answer really begins. They differ on
    // the /norange route, where byte 5000 is requested and the body starts at 0.
    struct Case {
        std::string route;
        std::uint64_t start_at;
        std::uint64_t body_start;
        std::optional<std::uint64_t> length;
        bool ranges;
    };
    const std::uint64_t size = file.size();
    const Case cases[] = {
        {"/file/tone.flac", 0, 0, size, true},
        {"/noaccept/tone.flac", 0, 0, size, false},
        {"/chunkedfile/tone.flac", 0, 0, std::nullopt, false},
        {"/file/tone.flac", 5000, 5000, size, true},
        // A server that sends the whole body again is taken at its word.
        {"/norange/tone.flac", 5000, 0, size, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route + " from " + std::to_string(c.start_at));
        SourceOptions o = options();
        o.start_at = c.start_at;
        // Seeking is not allowed here, yet offers_ranges() is still expected to be true for some
        // routes: it tells what the server offers, not what the caller permits.
        auto opened = HttpSource::open(python->base() + c.route, std::nullopt, false, std::nullopt, std::move(o));
        ASSERT_TRUE(opened) << opened.error();
        EXPECT_EQ((*opened)->body_start(), c.body_start);
        EXPECT_EQ((*opened)->resource_length(), c.length);
        EXPECT_EQ((*opened)->offers_ranges(), c.ranges);
        // The bytes must agree with the reported place: a body_start of 5000 means the file
        // without its first 5000 bytes, a body_start of 0 means all of it.
        EXPECT_EQ(read_rest(**opened), slice(file, c.body_start, file.size() - c.body_start));
    }
    // With a start byte the very first request already asks for a range, so these faults, with the
    // same texts as for a seek, make the open itself fail.
    for (const auto& [route, error] :
         {std::pair{"/wrongrange/tone.flac", "range start mismatch: asked for byte 5000, got 5001"},
          std::pair{"/norangeheader/tone.flac", "206 response without a usable Content-Range header"}}) {
        SourceOptions o = options();
        o.start_at = 5000;
        auto opened = HttpSource::open(python->base() + route, std::nullopt, false, std::nullopt, std::move(o));
        ASSERT_FALSE(opened) << route;
        EXPECT_EQ(opened.error(), error);
    }
}

TEST_F(HttpSourceTest, OpenErrors) {
    // Success is turned into the text "opened", so that one string comparison covers both outcomes
    // and a wrong one prints what happened.
    const auto open_error = [](const std::string& url, SourceOptions o = options()) {
        auto opened = HttpSource::open(url, std::nullopt, true, std::nullopt, std::move(o));
        return opened ? std::string("opened") : opened.error();
    };
    EXPECT_EQ(open_error(python->base() + "/status/404"), "http status 404 Not Found");
    // A code without a standard reason phrase gets a placeholder in its place, so the text keeps
    // the same form.
    EXPECT_EQ(open_error(python->base() + "/status/599"), "http status 599 <unknown status code>");
    SourceOptions offline = options();
    offline.offline = [] { return true; };
    // The same address opens without the callback further down, so the refusal comes from the
    // offline check and not from the server.
    EXPECT_EQ(open_error(python->base() + "/file/tone.flac", offline), "offline mode is enabled");
    // The query is there to be looked for: it must not turn up in the error text, which may end up
    // in front of a user or in a log.
    const std::string refused = open_error("http://127.0.0.1:1/x?key=secret");
    // The client's text without its " for url (…)" part, and no query anywhere.
    EXPECT_TRUE(refused.starts_with("http get: error sending request: ")) << refused;
    EXPECT_EQ(refused.find("secret"), std::string::npos);
    // Redirects are followed; a scheme change away from http is refused.
    EXPECT_EQ(open_error(python->base() + "/redirect/3/file/tone.flac"), "opened");
    // Only the prefix is compared, since the rest of the message is the client's own wording.
    EXPECT_TRUE(open_error(python->base() + "/goto?to=ftp://127.0.0.1/x").starts_with("http get: ")) ;
    // The guard for public stations: a loopback server is refused unless allowed.
    SourceOptions guarded = options();
    guarded.public_only = true;
    EXPECT_TRUE(open_error(python->base() + "/file/tone.flac", guarded).starts_with("http get: "));
    // public_only stays set: the exception lets the loopback address through without switching the
    // guard off.
    guarded.allow_loopback = true;
    EXPECT_EQ(open_error(python->base() + "/file/tone.flac", guarded), "opened");
}

TEST_F(HttpSourceTest, ADroppedOrStalledBodyIsAReadError) {
    for (const std::string route : {"/drop/tone.flac", "/stall/tone.flac?after=3000"}) {
        // The lambda is called on the spot to build the options inside the argument list. Its wait
        // of 500 ms makes the stalled route fail quickly.
        auto opened = HttpSource::open(python->base() + route, std::nullopt, true, std::nullopt, [] {
            SourceOptions o;
            o.wait_timeout = 500ms;
            return o;
        }());
        ASSERT_TRUE(opened) << opened.error();
        std::vector<std::uint8_t> buf(4096);
        std::size_t total = 0;
        media::Result<std::size_t> got;
        const auto started = std::chrono::steady_clock::now();
        while ((got = (*opened)->read(buf)) && *got > 0) total += *got;
        // The loop ends on an error or on 0, and only the error is right here: a 0 would make a
        // body that was cut short look complete.
        ASSERT_FALSE(got.has_value()) << route;
        EXPECT_LT(total, file.size()) << route;
        EXPECT_TRUE(got.error().display().starts_with("error decoding response body: ")) << got.error().display();
        // A wide upper bound for slow machines; what matters is that the stalled read ends by
        // itself.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    }
}

TEST_F(HttpSourceTest, TheCacheRecordsTheBodyAndASecondPlayReadsTheCachedFile) {
    // Both sources of this test share the target, which is how the second one can find the entry
    // made by the first.
    const CacheTarget target{shared_dir->path() / "cache", "tone-entry.flac"};
    auto first = open_ok(nginx->base() + "/tone.flac", true, target);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->is_recording());
    // The decoder reads the tail first (seek), then the head: ranges out of order.
    ASSERT_TRUE(first->seek(media::Whence::Start, 10000).has_value());
    read_rest(*first);
    // Bytes from 10000 to the end are recorded, but the first 10000 are still missing, so no entry
    // may appear under its final name yet.
    EXPECT_FALSE(fs::exists(target.dir / target.file_name));
    ASSERT_TRUE(first->seek(media::Whence::Start, 0).has_value());
    // Exactly the missing 10000 bytes. This read completes the file, and the entry is there while
    // the source is still open.
    read_n(*first, 10000);
    const auto cached = fs_util::existing_file_in(target.dir, target.file_name);
    ASSERT_TRUE(cached.has_value());
    // Full equality proves that each range was stored at its own offset and not in the order of
    // arrival, which would put the tail first.
    EXPECT_EQ(read_file(*cached), file);

    // The entry exists now: a second source does not record again.
    auto second = open_ok(nginx->base() + "/tone.flac", true, target);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->is_recording());
}

TEST_F(HttpSourceTest, IcyBlocksAreTakenOutAndTitlesReportedOnce) {
    std::vector<std::optional<std::string>> titles;
    // The listener keeps a reference to titles, which is declared before the source and so
    // outlives it.
    TitleListener listener = [&titles](std::optional<std::string> t) { titles.push_back(std::move(t)); };
    const std::string url = python->base() + "/icy/16000?blocks=6&titles=Artist%20-%20Song|Artist%20-%20Song||~|~|B";
    auto opened = HttpSource::open(url, listener, false, std::nullopt, options());
    ASSERT_TRUE(opened) << opened.error();
    HttpSource& source = **opened;
    EXPECT_EQ(source.metaint(), 16000u);
    EXPECT_FALSE(source.is_seekable());
    EXPECT_EQ(source.icy_bitrate_kbps(), 128u);

    // Larger than the 16000 bytes between two blocks, so the check below shows that a single read
    // does not run across a block.
    std::vector<std::uint8_t> big(65536);
    auto first = source.read(big);
    ASSERT_TRUE(first);
    EXPECT_LE(*first, 16000u);
    std::vector<std::uint8_t> audio(big.begin(), big.begin() + static_cast<std::ptrdiff_t>(*first));
    // Six blocks separate seven runs of audio, 112000 bytes in all. The loop has to stop there,
    // because the next read is expected to fail.
    while (audio.size() < 7u * 16000) {
        auto got = source.read(big);
        ASSERT_TRUE(got.has_value()) << got.error().display();
        ASSERT_GT(*got, 0u);
        audio.insert(audio.end(), big.begin(), big.begin() + static_cast<std::ptrdiff_t>(*got));
    }
    ASSERT_EQ(audio.size(), 7u * 16000);
    // 251 does not divide 16000, so the pattern does not restart with each run: the second one
    // begins with 187. A byte lost or left in at a block would shift everything after it.
    for (std::size_t i = 0; i < audio.size(); ++i)
        ASSERT_EQ(audio[i], i % 251) << "metadata leaked into the audio at byte " << i;
    // The body ends where a length byte is due: an unexpected end, as for any
    // block cut short.
    auto after = source.read(big);
    ASSERT_FALSE(after.has_value());
    EXPECT_TRUE(after.error().is_unexpected_eof());
    // Six announcements give three reports. The repeated first title is reported once, the empty
    // one becomes a single nullopt, and the two "~" entries add nothing before "B".
    const std::vector<std::optional<std::string>> expected{"Artist - Song", std::nullopt, "B"};
    EXPECT_EQ(titles, expected);
}

TEST_F(HttpSourceTest, WithoutAListenerTheBodyIsUntouched) {
    const std::string url = python->base() + "/icy/1000?blocks=2&always=1&br=2000";
    // open_ok passes no listener, and that alone decides that title blocks are neither asked for
    // nor taken out.
    auto source = open_ok(url, true);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->metaint(), 0u);
    EXPECT_FALSE(source->icy_bitrate_kbps().has_value());
    // Audio, block, audio, block, audio: the blocks stay in the bytes.
    EXPECT_GT(read_rest(*source).size(), 3000u);

    // This route sends the request's own headers back as the body, which lets the test see what
    // the client put on the wire.
    auto headers = HttpSource::open(python->base() + "/headers", std::nullopt, true, std::nullopt, options());
    ASSERT_TRUE(headers);
    const auto text = read_rest(**headers);
    const std::string sent(text.begin(), text.end());
    EXPECT_NE(sent.find("Icy-MetaData: 0\n"), std::string::npos) << sent;
    EXPECT_NE(sent.find("Accept: audio/*,*/*;q=0.8\n"), std::string::npos);
    EXPECT_NE(sent.find(std::string("User-Agent: ") + std::string(kUserAgent) + "\n"), std::string::npos);
}

TEST(HttpSourceText, StreamTitle) {
    // Pads with zero bytes to a multiple of 16, the unit in which Icy blocks are measured: the 15
    // characters of an empty StreamTitle entry become 16, and the 41 of the first case become 48.
    const auto parse = [](std::string block) {
        block.resize(((block.size() + 15) / 16) * 16, '\0');
        return parse_stream_title(std::span(reinterpret_cast<const std::uint8_t*>(block.data()), block.size()));
    };
    EXPECT_EQ(parse("StreamTitle='Artist - Song';StreamUrl='';"), "Artist - Song");
    EXPECT_EQ(parse("StreamTitle='';"), std::nullopt);
    EXPECT_EQ(parse("StreamUrl='x';"), std::nullopt);
    // Without a closing quote the title runs to the end of the block, and both the padding and the
    // blanks have to come off.
    EXPECT_EQ(parse("StreamTitle='  Unterminated  "), "Unterminated");
    EXPECT_EQ(parse("StreamTitle='\u00a0Artist - Song\u3000';"), "Artist - Song");
    // An apostrophe inside the title does not end it; the value runs on to the quote followed by a
    // semicolon.
    EXPECT_EQ(parse("StreamTitle='It's fine';"), "It's fine");
    // The byte e9 is not valid UTF-8 here and is replaced by U+FFFD, whose encoding is the three
    // bytes ef bf bd.
    EXPECT_EQ(parse("StreamTitle='Caf\xe9';"), "Caf\xef\xbf\xbd");
}

TEST(HttpSourceText, RedactedUrls) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://user:pw@radio.example:443/live?token=x#frag", "https://radio.example/live"},
        {"http://radio.example:8000/stream.mp3?sid=1", "http://radio.example:8000/stream.mp3"},
        {"HTTPS://Radio.Example:443/Live.mp3", "https://radio.example/Live.mp3"},
        {"https://srv.example/api/v2/stream/abc123/song.flac?t=9", "https://srv.example/api/v2/stream/<ticket>/song.flac"},
        {"https://srv.example/api/v2/stream//song.flac", "https://srv.example/api/v2/stream//song.flac"},
        {"not a url", "not a url"},
        {"mailto:ann@example.org?subject=key", "mailto://ann@example.org"},
    };
    // User info, query, fragment and a default port disappear, while port 8000 stays. Scheme and
    // host become lower case but the path keeps its case. The segment after /stream/ is masked
    // only if it is not empty.
    for (const auto& [in, out] : cases) EXPECT_EQ(redact_url(in), out) << in;
}

TEST(HttpSourceText, StreamHeadersAlwaysAskForARange) {
    const auto headers = stream_headers(0);
    // Sent even from byte 0, so a plain start and a start further in use the same form of request.
    EXPECT_EQ(headers.at("Range"), "bytes=0-");
    EXPECT_EQ(headers.at("Accept"), "audio/*,*/*;q=0.8");
    EXPECT_EQ(stream_headers(1234).at("Range"), "bytes=1234-");
}

}  // namespace
}  // namespace larkspin::http_source
