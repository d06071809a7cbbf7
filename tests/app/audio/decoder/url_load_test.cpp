// URL loads over loopback: the plain HTTP source serves the decoder, redirects are
// followed, and failures reach the interface as stream failures.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/audio/url_source.hpp"
#include "core/audio/decoder/support.hpp"
#include "core/audio/decoder/decoder_rig.hpp"

namespace larkspin::test {
namespace {

// A one-thread HTTP server on 127.0.0.1 that answers each connection from a table of paths.
class LoopbackServer {
public:
    struct Reply {
        std::string head;  // status line and headers, without the blank line
        std::string body;
    };

    explicit LoopbackServer(std::map<std::string, Reply> routes) : routes_(std::move(routes)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        ::listen(fd_, 8);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    void serve() {
        for (;;) {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string req;
            char buf[1024];
            while (req.find("\r\n\r\n") == std::string::npos) {
                const auto n = ::read(c, buf, sizeof buf);
                if (n <= 0) break;
                req.append(buf, static_cast<std::size_t>(n));
            }
            const auto sp = req.find(' ');
            const auto path = req.substr(sp + 1, req.find(' ', sp + 1) - sp - 1);
            const auto it = routes_.find(path);
            const Reply r = it == routes_.end() ? Reply{"HTTP/1.1 404 Not Found", ""} : it->second;
            const std::string out =
                r.head + "\r\nContent-Length: " + std::to_string(r.body.size()) + "\r\nConnection: close\r\n\r\n" + r.body;
            std::size_t off = 0;
            while (off < out.size()) {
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

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void use_http(HookHost& h) {
    h.open_http = [emit = h.emit](const decoder::UrlRequest& req) {
        return audio::open_url_source(req, [emit](const audio::RadioMetadata& record) {
            emit(audio::kRadioMetadataEvent, audio::record_json(record));
        });
    };
}

// `body` with an Icy block after every `metaint` bytes: the first one announces
// `title`, the others are empty.
std::string with_icy_blocks(const std::string& body, std::size_t metaint, const std::string& title) {
    std::string out;
    for (std::size_t at = 0, n = 0; at < body.size(); at += metaint, ++n) {
        out += body.substr(at, metaint);
        if (at + metaint >= body.size()) break;
        if (n > 0) {
            out.push_back('\0');
            continue;
        }
        std::string meta = "StreamTitle='" + title + "';";
        meta.resize((meta.size() + 15) / 16 * 16, '\0');
        out.push_back(static_cast<char>(meta.size() / 16));
        out += meta;
    }
    return out;
}

TEST(UrlLoad, StreamOverHttpPlaysThroughTheDecoderAfterARedirect) {
    DecoderRig rig(use_http);
    const auto samples = sine_frames(24000, 440.0, 0.4);
    const auto flac = read_file(make_flac(rig.dir.path(), "s", samples));
    LoopbackServer server({{"/song.flac", {"HTTP/1.1 200 OK\r\nContent-Type: audio/flac", flac}},
                           {"/go", {"HTTP/1.1 302 Found\r\nLocation: /song.flac", ""}}});
    audio::AudioCmd::LoadUrlAndPlay cmd;
    cmd.url = server.url("/go");
    cmd.track_id = -2;
    cmd.plain_stream = true;
    cmd.intent = 1;
    rig.send(std::move(cmd));
    ASSERT_TRUE(rig.wait_state("ended", -2));
    EXPECT_EQ(rig.captured(), as_float(samples));
    // A track without a library id ends as a remote end for the analytics task.
    auto e = rig.analytics.recv_for(2s);
    ASSERT_TRUE(e);
    EXPECT_NE(e->as<audio::AnalyticsEvent::RemoteTrackEnded>(), nullptr);
}

TEST(UrlLoad, AStationsInStreamTitlesReachTheNowPlayingRecord) {
    DecoderRig rig(use_http);
    const auto samples = sine_frames(24000, 440.0, 0.4);
    const auto flac = read_file(make_flac(rig.dir.path(), "s", samples));
    LoopbackServer server({{"/live", {"HTTP/1.1 200 OK\r\nContent-Type: audio/flac\r\nicy-metaint: 4096",
                                      with_icy_blocks(flac, 4096, "Tone Makers - Sine")}}});
    audio::AudioCmd::LoadUrlAndPlay cmd;
    cmd.url = server.url("/live");
    cmd.title = "Test FM";
    cmd.track_id = -3;
    cmd.intent = 1;
    rig.send(std::move(cmd));
    ASSERT_TRUE(rig.wait_state("ended", -3));
    // The blocks never reach the decoder: the audio is exactly the file's.
    EXPECT_EQ(rig.captured(), as_float(samples));
    const auto records = rig.payloads("player:radio-metadata");
    ASSERT_EQ(records.size(), 1u);  // one title change; the empty blocks announce nothing
    EXPECT_EQ(records[0]["title"], "Sine");
    EXPECT_EQ(records[0]["artist"], "Tone Makers");
    EXPECT_EQ(records[0]["station_name"], "Test FM");
    EXPECT_EQ(records[0]["track_id"], -3);
}

TEST(UrlLoad, CorruptServerCopyIsDroppedAndTheServerStreamPlaysInstead) {
    DecoderRig rig(use_http);
    const auto samples = sine_frames(9600, 440.0, 0.4);
    const auto flac = read_file(make_flac(rig.dir.path(), "s", samples));
    LoopbackServer server({{"/stream/12", {"HTTP/1.1 200 OK\r\nContent-Type: audio/flac", flac}}});
    const auto copy = rig.dir.path() / "copy.flac";
    std::ofstream(copy) << std::string(2048, 'z');
    audio::AudioCmd::LoadRemoteFileAndPlay cmd;
    cmd.path = copy;
    cmd.url = server.url("/stream/12");
    cmd.track_id = -12;
    cmd.drop_unplayable_copy = true;
    cmd.intent = 1;
    rig.send(std::move(cmd));
    ASSERT_TRUE(rig.wait_state("ended", -12));
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_TRUE(rig.payloads("player:error").empty());
    EXPECT_EQ(rig.captured(), as_float(samples));
    // Two loads of the same track: the copy's, then the server stream's.
    int loading = 0;
    for (const auto& p : rig.payloads("player:state")) loading += p["state"] == "loading";
    EXPECT_EQ(loading, 2);
}

// The companion queue may already name another track when a server file's load
// is played: the record shows the load's own track, never the queue's entry.
TEST(UrlLoad, AServerFilesNowPlayingRecordIsTheLoadsOwnNotTheQueuesEntry) {
    std::mutex m;
    std::vector<audio::RadioMetadata> records;
    DecoderRig rig([&](HookHost& h) {
        h.remote_queue_entry = []() -> std::optional<decoder::RemoteQueueEntry> {
            return decoder::RemoteQueueEntry{999000, "queue-hash", "q9"};
        };
        h.publish_radio = [&](const audio::RadioMetadata& record) {
            std::lock_guard l(m);
            records.push_back(record);
        };
    });
    audio::AudioCmd::LoadRemoteFileAndPlay cmd;
    cmd.path = make_flac(rig.dir.path(), "own", sine_frames(4800, 440.0, 0.3));
    cmd.title = "Own";
    cmd.artwork_hash = "own-hash";
    cmd.remote_track_id = "r7";
    cmd.track_id = -7;
    cmd.duration_ms = 100;
    cmd.intent = 1;
    rig.send(std::move(cmd));
    ASSERT_TRUE(rig.wait_state("ended", -7));
    std::lock_guard l(m);
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].title, "Own");
    EXPECT_EQ(records[0].artwork_hash, "own-hash");
    EXPECT_EQ(records[0].remote_track_id, "r7");
    EXPECT_EQ(records[0].duration_ms, 100);
    EXPECT_TRUE(records[0].is_remote);
}

TEST(UrlLoad, FailuresAreStreamFailures) {
    DecoderRig rig(use_http);
    LoopbackServer server({{"/junk", {"HTTP/1.1 200 OK\r\nContent-Type: text/plain", std::string(4096, 'x')}}});
    struct Case {
        std::string url;
        std::string message_prefix;
    };
    const Case cases[] = {
        {server.url("/missing"), "url stream open: http status 404"},
        {server.url("/junk"), "radio stream probe: "},
        {"ftp://example.invalid/x", "url stream open: http get: "},
    };
    std::uint64_t intent = 1;
    for (const auto& c : cases) {
        audio::AudioCmd::LoadUrlAndPlay cmd;
        cmd.url = c.url;
        cmd.track_id = -5;
        cmd.intent = intent++;
        rig.send(std::move(cmd));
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
