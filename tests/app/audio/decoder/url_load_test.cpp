// URL loads over loopback: the plain HTTP source serves the decoder, redirects are
// followed, and failures reach the interface as stream failures.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/audio/sources/hook_url_sources.hpp"
#include "app/audio/sources/server_file.hpp"
#include "app/audio/sources/url_stream.hpp"
#include "app/audio/url_source.hpp"
#include "core/audio/decoder/decoder_rig.hpp"
#include "support/log_capture.hpp"

namespace larkspin::test {
namespace {

// A one-thread HTTP server on 127.0.0.1 that answers each connection from a table of paths.
class LoopbackServer {
public:
    // serve() adds Content-Length, Connection and the blank line itself, so a head should carry
    // none of them.
    struct Reply {
        std::string head;  // status line and headers, without the blank line
        std::string body;
    };

    explicit LoopbackServer(std::map<std::string, Reply> routes) : routes_(std::move(routes)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port is 0 and the kernel picks a free one; getsockname() below reads back
        // which. Tests running side by side therefore do not compete for a fixed port.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        // The kernel reports the port in network byte order, while url() needs the plain number.
        port_ = ntohs(addr.sin_port);
        ::listen(fd_, 8);
        // Started last, once the socket listens and the port is known, so url() can be used as
        // soon as the constructor returns.
        thread_ = std::thread([this] { serve(); });
    }
    // The thread normally sits in accept(). Shutting the socket down makes that call fail, which
    // ends serve(); joining without it would wait forever.
    ~LoopbackServer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    // Handles one connection at a time: reads the request head, sends one reply and closes.
    // Request headers are not looked at, so a request for part of a body still gets the whole of
    // it.
    void serve() {
        for (;;) {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string req;
            char buf[1024];
            // A request may arrive in pieces, so the end of the headers is searched for in the
            // text gathered so far and not in the latest piece, which might hold just half of the
            // blank line.
            while (req.find("\r\n\r\n") == std::string::npos) {
                const auto n = ::read(c, buf, sizeof buf);
                if (n <= 0) break;
                req.append(buf, static_cast<std::size_t>(n));
            }
            const auto sp = req.find(' ');
            // Takes what lies between the first two spaces of the request line. In "GET /go
            // HTTP/1.1" these are at 3 and 7, so 3 characters from index 4 give "/go".
            const auto path = req.substr(sp + 1, req.find(' ', sp + 1) - sp - 1);
            const auto it = routes_.find(path);
            // An unknown path gets a 404 with an empty body, which the failure test relies on for
            // /missing.
            const Reply r = it == routes_.end() ? Reply{"HTTP/1.1 404 Not Found", ""} : it->second;
            const std::string out =
                r.head + "\r\nContent-Length: " + std::to_string(r.body.size()) + "\r\nConnection: close\r\n\r\n" + r.body;
            std::size_t off = 0;
            while (off < out.size()) {
                // write() may take less than it was offered, so the loop continues from where it
                // stopped. It gives up once the peer no longer accepts data, as when a load is
                // dropped midway.
                const auto n = ::write(c, out.data() + off, out.size() - off);
                if (n <= 0) break;
                off += static_cast<std::size_t>(n);
            }
            ::close(c);
        }
    }

    std::map<std::string, Reply> routes_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// Reads bytes unchanged. A file that cannot be opened gives an empty string and no error.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `samples` (interleaved stereo s16 at 48 kHz) as a WAV file.
std::filesystem::path make_wav(const std::filesystem::path& dir, const std::string& name,
                               const std::vector<std::int16_t>& samples) {
    // The samples pass through FLAC first; that step loses nothing, so the WAV still holds them
    // exactly.
    const auto flac = make_flac(dir, name, samples);
    const auto out = dir / (name + ".wav");
    const std::string cmd = "ffmpeg -v error -y -i '" + flac.string() + "' '" + out.string() + "'";
    // Also catches a machine without ffmpeg, since the shell then returns a non-zero status.
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("ffmpeg failed");
    return out;
}

// The plain HTTP source, its station titles published as the rig's interface
// hears them; the rig is built with `with_http(sources)`.
std::function<void(HookHost&)> with_http(const std::shared_ptr<HookUrlSources>& sources) {
    return [sources](HookHost& h) {
        // The hook is called later, when a load opens its URL, so it keeps its own copy of the
        // emitter and no reference to h.
        sources->http = [emit = h.emit](const audio::UrlRequest& req) {
            return audio::open_url_source(req, [emit](const audio::RadioMetadata& record) {
                emit(audio::kRadioMetadataEvent, audio::record_json(record));
            });
        };
    };
}

// Builds the load command for one URL. The title travels in the load's info; for a station it
// comes back as the station name of the record, as the in-stream title test shows.
audio::AudioCmd stream(const std::shared_ptr<const audio::UrlSources>& sources, std::string url,
                       std::int64_t track_id, std::uint64_t intent, bool plain_stream,
                       std::optional<std::string> title = std::nullopt) {
    audio::LoadInfo info;
    info.track_id = track_id;
    info.title = std::move(title);
    return audio::url_load(audio::UrlStream{std::move(url), std::nullopt, plain_stream, std::nullopt},
                           std::move(info), sources, intent);
}

// `body` with an Icy block after every `metaint` bytes: the first one announces
// `title`, the others are empty.
std::string with_icy_blocks(const std::string& body, std::size_t metaint, const std::string& title) {
    std::string out;
    for (std::size_t at = 0, n = 0; at < body.size(); at += metaint, ++n) {
        out += body.substr(at, metaint);
        // No block follows the last piece. With 10,000 bytes and an interval of 4096, the pieces
        // start at 0, 4096 and 8192, and blocks come after the first two.
        if (at + metaint >= body.size()) break;
        if (n > 0) {
            // A length byte of zero is a complete block with no text after it.
            out.push_back('\0');
            continue;
        }
        std::string meta = "StreamTitle='" + title + "';";
        // Blocks are padded with zero bytes to a multiple of 16. "Tone Makers - Sine" gives 33
        // characters with its wrapping, (33 + 15) / 16 is 3, so the text grows to 48.
        meta.resize((meta.size() + 15) / 16 * 16, '\0');
        // The length byte counts units of 16 bytes, 3 in that example. One byte limits the text to
        // 255 * 16 = 4080 bytes.
        out.push_back(static_cast<char>(meta.size() / 16));
        out += meta;
    }
    return out;
}

TEST(UrlLoad, StreamOverHttpPlaysThroughTheDecoderAfterARedirect) {
    const auto sources = std::make_shared<HookUrlSources>();
    DecoderRig rig(with_http(sources));
    const auto samples = sine_frames(24000, 440.0, 0.4);
    const auto flac = read_file(make_flac(rig.dir.path(), "s", samples));
    LoopbackServer server({{"/song.flac", {"HTTP/1.1 200 OK\r\nContent-Type: audio/flac", flac}},
                           {"/go", {"HTTP/1.1 302 Found\r\nLocation: /song.flac", ""}}});
    // The load names /go, which answers with a redirect to a path without a host, so the client
    // has to resolve it against the address it has just asked.
    rig.send(stream(sources, server.url("/go"), -2, 1, true));
    ASSERT_TRUE(rig.wait_state("ended", -2));
    // Compared without a tolerance: FLAC is lossless, so a single lost or altered sample would
    // show.
    EXPECT_EQ(rig.captured(), as_float(samples));
    // A track without a library id ends as a remote end for the analytics task.
    auto e = rig.analytics.recv_for(2s);
    ASSERT_TRUE(e);
    EXPECT_NE(e->as<audio::AnalyticsEvent::RemoteTrackEnded>(), nullptr);
}

TEST(UrlLoad, AStationsInStreamTitlesReachTheNowPlayingRecord) {
    const auto sources = std::make_shared<HookUrlSources>();
    DecoderRig rig(with_http(sources));
    const auto samples = sine_frames(24000, 440.0, 0.4);
    const auto flac = read_file(make_flac(rig.dir.path(), "s", samples));
    // The interval announced in the header and the one used to insert the blocks must be the same
    // number, or title bytes would be taken for audio.
    LoopbackServer server({{"/live", {"HTTP/1.1 200 OK\r\nContent-Type: audio/flac\r\nicy-metaint: 4096",
                                      with_icy_blocks(flac, 4096, "Tone Makers - Sine")}}});
    rig.send(stream(sources, server.url("/live"), -3, 1, false, "Test FM"));
    ASSERT_TRUE(rig.wait_state("ended", -3));
    // The blocks never reach the decoder: the audio is exactly the file's.
    EXPECT_EQ(rig.captured(), as_float(samples));
    const auto records = rig.payloads("player:radio-metadata");
    ASSERT_EQ(records.size(), 1u);  // one title change; the empty blocks announce nothing
    // The single title text is split at " - ": what comes before it is the artist, what comes
    // after it the title.
    EXPECT_EQ(records[0]["title"], "Sine");
    EXPECT_EQ(records[0]["artist"], "Tone Makers");
    EXPECT_EQ(records[0]["station_name"], "Test FM");
    EXPECT_EQ(records[0]["track_id"], -3);
}

TEST(UrlLoad, CorruptServerCopyIsDroppedAndTheServerStreamPlaysInstead) {
    const auto sources = std::make_shared<HookUrlSources>();
    DecoderRig rig(with_http(sources));
    const auto samples = sine_frames(9600, 440.0, 0.4);
    const auto flac = read_file(make_flac(rig.dir.path(), "s", samples));
    LoopbackServer server({{"/stream/12", {"HTTP/1.1 200 OK\r\nContent-Type: audio/flac", flac}}});
    const auto copy = rig.dir.path() / "copy.flac";
    // The temporary stream closes at the end of this statement, so the whole copy is on disk
    // before the load. Its 2048 equal letters are no audio, so it fails while being opened and not
    // in mid-play.
    std::ofstream(copy) << std::string(2048, 'z');
    audio::ServerFile file;
    file.path = copy;
    file.stream_url = server.url("/stream/12");
    // Allows the load to delete the local copy when it proves unplayable. The server stream named
    // above is what then takes over.
    file.drop_unplayable_copy = true;
    audio::LoadInfo info;
    info.track_id = -12;
    rig.send(audio::server_file_load(std::move(file), std::move(info), sources, 1));
    ASSERT_TRUE(rig.wait_state("ended", -12));
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_TRUE(rig.payloads("player:error").empty());
    EXPECT_EQ(rig.captured(), as_float(samples));
    // Two loads of the same track: the copy's, then the server stream's.
    int loading = 0;
    // Each comparison adds 0 or 1, which counts the "loading" states among the published ones.
    for (const auto& p : rig.payloads("player:state")) loading += p["state"] == "loading";
    EXPECT_EQ(loading, 2);
}

// A cached copy that opens and then breaks off mid-play: the server's stream
// takes over and the copy goes; with no stream to stand in, the failure is
// reported and the copy stays, as it may be all there is of the track offline.
TEST(UrlLoad, ACopyThatFailsToDecodeGoesOnlyWhenTheServerStreamTakesOver) {
    // Rig, server and copy are made anew in each round, so nothing from the round with a stream
    // reaches the one without.
    for (const bool with_stream : {true, false}) {
        SCOPED_TRACE(with_stream ? "with the server stream" : "without it");
        const auto sources = std::make_shared<HookUrlSources>();
        DecoderRig rig(with_http(sources));
        const auto samples = sine_frames(9600, 440.0, 0.4);
        const auto flac = read_file(make_flac(rig.dir.path(), "s", samples));
        LoopbackServer server({{"/stream/12", {"HTTP/1.1 200 OK\r\nContent-Type: audio/flac", flac}}});
        // A WAV whose header promises four seconds and whose data stops after one.
        const auto copy = make_wav(rig.dir.path(), "copy", noise_frames(48000 * 4));
        // The header sits at the front and stays whole, so the file still opens. Four seconds of
        // 16-bit stereo at 48 kHz are 768,000 bytes of samples, of which about 192,000 remain.
        std::filesystem::resize_file(copy, std::filesystem::file_size(copy) / 4);
        audio::ServerFile file;
        file.path = copy;
        if (with_stream) file.stream_url = server.url("/stream/12");
        file.drop_unplayable_copy = true;
        audio::LoadInfo info;
        info.track_id = -12;
        auto& logs = LogCapture::instance();
        // The log capture is shared by the whole process and may already hold this line from
        // elsewhere, so the check compares with the count from before the load.
        const auto fell_back = logs.count("remote local decode failed; falling back to server");
        rig.send(audio::server_file_load(std::move(file), std::move(info), sources, 1));
        if (with_stream) {
            ASSERT_TRUE(rig.wait_state("ended", -12));
            EXPECT_EQ(logs.count("remote local decode failed; falling back to server"), fell_back + 1);
            EXPECT_FALSE(std::filesystem::exists(copy));
            EXPECT_TRUE(rig.payloads("player:error").empty());
        } else {
            // Without a stream the failed track goes to "idle" and not to "ended", so waiting for
            // the latter would run into the timeout.
            ASSERT_TRUE(rig.wait_state("idle", -12));
            EXPECT_TRUE(std::filesystem::exists(copy));
            const auto errors = rig.payloads("player:error");
            ASSERT_EQ(errors.size(), 1u);
            // Reported as a failure of the track, in contrast to the "stream-failed" kind that the
            // URL loads of the last test expect.
            EXPECT_EQ(errors[0]["kind"], "track-failed");
        }
    }
}

// The companion queue may already name another track when a server file's load
// is played: the record shows the load's own track, never the queue's entry.
TEST(UrlLoad, AServerFilesNowPlayingRecordIsTheLoadsOwnNotTheQueuesEntry) {
    // The mutex and the list are declared before the rig, so they outlive it and the callback that
    // writes to them.
    std::mutex m;
    std::vector<audio::RadioMetadata> records;
    const auto sources = std::make_shared<HookUrlSources>();
    sources->queue_entry = []() -> std::optional<audio::ServerQueueEntry> {
        // Differs from the load in duration, artwork and remote id, so a field taken from the
        // queue would show in the checks below.
        return audio::ServerQueueEntry{999000, "queue-hash", "q9"};
    };
    // The file plays from disk and nothing is fetched, so this rig sets no HTTP source and just
    // collects the published records.
    DecoderRig rig([&](HookHost& h) {
        h.publish_radio = [&](const audio::RadioMetadata& record) {
            std::lock_guard l(m);
            records.push_back(record);
        };
    });
    audio::ServerFile file;
    file.path = make_flac(rig.dir.path(), "own", sine_frames(4800, 440.0, 0.3));
    file.artwork_hash = "own-hash";
    file.remote_track_id = "r7";
    audio::LoadInfo info;
    info.title = "Own";
    info.track_id = -7;
    // Matches the file: 4800 frames at 48 kHz last 100 ms.
    info.duration_ms = 100;
    rig.send(audio::server_file_load(std::move(file), std::move(info), sources, 1));
    ASSERT_TRUE(rig.wait_state("ended", -7));
    // The rig is still alive here and its callback may run on another thread, so the list is read
    // under the lock.
    std::lock_guard l(m);
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].title, "Own");
    EXPECT_EQ(records[0].artwork_hash, "own-hash");
    EXPECT_EQ(records[0].remote_track_id, "r7");
    EXPECT_EQ(records[0].duration_ms, 100);
    // The record counts as remote although the audio came from a local path.
    EXPECT_TRUE(records[0].is_remote);
}

TEST(UrlLoad, FailuresAreStreamFailures) {
    const auto sources = std::make_shared<HookUrlSources>();
    DecoderRig rig(with_http(sources));
    LoopbackServer server({{"/junk", {"HTTP/1.1 200 OK\r\nContent-Type: text/plain", std::string(4096, 'x')}}});
    struct Case {
        std::string url;
        std::string message_prefix;
    };
    // Each case fails at a different stage: the server answers with an error status, the answer
    // arrives but holds no audio, or the address is not one the HTTP client takes.
    const Case cases[] = {
        {server.url("/missing"), "url stream open: http status 404"},
        {server.url("/junk"), "radio stream probe: "},
        {"ftp://example.invalid/x", "url stream open: http get: "},
    };
    std::uint64_t intent = 1;
    for (const auto& c : cases) {
        // Each load gets a higher intent than the one before it, through the increment in the
        // call.
        rig.send(stream(sources, c.url, -5, intent++, false));
        // The rig is shared by the cases, but their message prefixes differ, so the error of an
        // earlier case cannot satisfy the wait of a later one.
        ASSERT_TRUE(rig.wait([&](const auto& ev) {
            return std::any_of(ev.begin(), ev.end(), [&](const Event& e) {
                return e.name == "player:error" && e.payload["kind"] == "stream-failed" &&
                       test::as<std::string>(e.payload["message"]).starts_with(c.message_prefix);
            });
        })) << c.url;
    }
}

}  // namespace
}  // namespace larkspin::test
