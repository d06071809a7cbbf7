// Downloading metadata pictures from a python3 server on 127.0.0.1 that stands in
// for the picture hosts of metadata services, broken and hostile ones included.
#include "core/artwork/metadata/download.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "core/http/test_network.hpp"
#include "support/byte_files.hpp"
#include "support/http_peers.hpp"
#include "support/image_files.hpp"
#include "support/log_capture.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using artwork::metadata::download_artwork;
using artwork::metadata::DownloadOptions;

// argv: port file, JPEG file, request log. /endless never ends its body; /silent
// never answers; /trickle sends one byte every 50 ms.
constexpr const char* kPictureServer = R"PY(
import sys, time
from http.server import ThreadingHTTPServer, BaseHTTPRequestHandler
port_file, jpeg_file, log_file = sys.argv[1], sys.argv[2], sys.argv[3]
MIB4 = 4 * 1024 * 1024
PNG = b'\x89PNG\r\n\x1a\n'
class H(BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def head(self, status, length=None, headers=()):
        self.send_response(status)
        for k, v in headers: self.send_header(k, v)
        if length is not None: self.send_header('Content-Length', str(length))
        self.end_headers()
    def send(self, status, body, content_type='application/octet-stream'):
        self.head(status, len(body), [('Content-Type', content_type)])
        self.wfile.write(body)
    def do_GET(self):
        with open(log_file, 'a') as f: f.write('%s %s\n' % (self.path, self.headers.get('User-Agent')))
        path = self.path.split('?')[0]
        try:
            if path == '/cover.jpg': return self.send(200, open(jpeg_file, 'rb').read(), 'image/jpeg')
            if path == '/exact': return self.send(200, PNG + b'\0' * (MIB4 - len(PNG)))
            if path == '/over': return self.send(200, PNG + b'\0' * (MIB4 + 1 - len(PNG)))
            if path == '/endless':
                self.head(200)
                self.wfile.write(PNG)
                while True: self.wfile.write(b'\0' * 65536)
            if path == '/empty': return self.send(200, b'')
            if path == '/page.html': return self.send(200, b'<!doctype html><title>x</title>', 'image/jpeg')
            if path == '/to-file': return self.head(302, 0, [('Location', 'file:///etc/passwd')])
            if path == '/silent':
                time.sleep(60)
                return
            if path == '/trickle':
                self.head(200, 1000)
                self.wfile.write(b'\xff\xd8\xff')
                for _ in range(997):
                    self.wfile.flush()
                    time.sleep(0.05)
                    self.wfile.write(b'\0')
                return
            self.send(404, b'not found', 'text/plain')
        except (BrokenPipeError, ConnectionResetError):
            pass
ThreadingHTTPServer.daemon_threads = True
s = ThreadingHTTPServer(('127.0.0.1', 0), H)
with open(port_file + '.tmp', 'w') as f: f.write(str(s.server_address[1]))
import os; os.rename(port_file + '.tmp', port_file)
s.serve_forever()
)PY";

std::size_t files_in(const fs::path& folder) {
    if (!fs::exists(folder)) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class ArtworkDownload : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = new test::TempDir;
        const fs::path port_file = root_->path() / "port";
        ASSERT_TRUE(test::draw_image(jpeg(), "color=c=0x3366cc:s=320x240"));
        server_ = new test::Program(test::Launch{
            {"/usr/bin/python3", "-c", kPictureServer, port_file.string(), jpeg().string(), request_log().string()},
            {"PATH=/usr/bin:/bin"},
            root_->path() / "server.out",
            root_->path() / "server.err"});
        ASSERT_TRUE(test::wait_until([&] { return fs::exists(port_file); }));
        origin_ = "http://127.0.0.1:" + test::read_text(port_file);
    }
    static void TearDownTestSuite() {
        delete server_;
        delete root_;
    }
    static fs::path jpeg() { return root_->path() / "cover.jpg"; }
    static fs::path request_log() { return root_->path() / "requests.log"; }

    // The log lines written while `action` ran.
    template <typename Action>
    static std::string logged_during(Action&& action) {
        auto& log = test::LogCapture::instance();
        const std::size_t before = log.text().size();
        action();
        return log.text().substr(before);
    }

    fs::path folder() const { return dir_.path() / "metadata_artwork"; }
    static http::TestNetwork loopback_allowed() {
        http::TestNetwork network;
        network.allow_loopback = true;
        return network;
    }

    static inline test::TempDir* root_ = nullptr;
    static inline test::Program* server_ = nullptr;
    static inline std::string origin_;
    test::TempDir dir_;
    // The picture server stands on 127.0.0.1, which the public-only guard refuses.
    std::optional<http::ScopedTestNetwork> loopback_{std::in_place, loopback_allowed()};
};

TEST_F(ArtworkDownload, AnAddressInTheLocalNetworkIsNeverAsked) {
    loopback_.reset();
    const std::size_t before = test::read_text(request_log()).size();
    std::optional<std::string> hash;
    const std::string logged = logged_during([&] { hash = download_artwork(origin_ + "/cover.jpg", folder(), false); });
    EXPECT_FALSE(hash);
    EXPECT_NE(logged.find("metadata artwork download failed"), std::string::npos) << logged;
    EXPECT_NE(logged.find("not public"), std::string::npos) << logged;
    EXPECT_EQ(test::read_text(request_log()).size(), before);
    EXPECT_EQ(files_in(folder()), 0U);
}

TEST_F(ArtworkDownload, AJpegIsStoredUnderItsBlake3NameOnceAndGetsThumbnails) {
    const auto b3sum = test::run(test::Launch{{"b3sum", "--no-names", jpeg().string()},
                                              {"PATH=/usr/bin:/bin"},
                                              dir_.path() / "b3.out",
                                              dir_.path() / "b3.err"});
    ASSERT_EQ(b3sum.status, 0) << b3sum.err;

    const auto hash = download_artwork(origin_ + "/cover.jpg", folder(), false);
    ASSERT_TRUE(hash);
    EXPECT_EQ(*hash, b3sum.out);
    EXPECT_EQ(test::read_file(folder() / (b3sum.out + ".jpg")), test::read_file(jpeg()));

    EXPECT_EQ(artwork::metadata::fetch_artwork(origin_ + "/cover.jpg?size=big", folder()), hash);
    EXPECT_TRUE(test::wait_until([&] {
        return fs::exists(folder() / (*hash + "_1x.jpg")) && fs::exists(folder() / (*hash + "_2x.jpg"));
    }));
    EXPECT_EQ(files_in(folder()), 3U);  // the picture once, and its two thumbnails
    EXPECT_NE(test::read_text(request_log()).find("/cover.jpg Larkspin/0.1\n"), std::string::npos);
}

TEST_F(ArtworkDownload, ExactlyFourMebibytesIsStored) {
    const auto hash = download_artwork(origin_ + "/exact", folder(), false);
    ASSERT_TRUE(hash);
    EXPECT_EQ(fs::file_size(folder() / (*hash + ".jpg")), 4'194'304U);
}

TEST_F(ArtworkDownload, RefusedAnswersStoreNothingAndSayWhy) {
    struct Case {
        std::string url;
        const char* message;
        const char* detail;  // a field of the record
    };
    const Case cases[] = {
        {origin_ + "/missing", "metadata artwork unexpected status", "status=404"},
        {origin_ + "/empty", "metadata artwork rejected (size)", "len=0"},
        {origin_ + "/over", "metadata artwork rejected (size)", "len=4194305"},  // by its Content-Length
        {origin_ + "/endless", "metadata artwork rejected (size)", "len=4194305"},  // cut while it streams
        {origin_ + "/page.html", "metadata artwork rejected (not an image)", "/page.html"},
        {"file:///etc/passwd", "metadata artwork download failed", "only http and https"},
        {origin_ + "/to-file", "metadata artwork download failed", "only http and https"},
        {"gopher://127.0.0.1/x", "metadata artwork download failed", "only http and https"},
        {"not an address", "metadata artwork download failed", "err="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::optional<std::string> hash;
        const std::string logged = logged_during([&] { hash = download_artwork(c.url, folder(), true); });
        EXPECT_FALSE(hash);
        EXPECT_NE(logged.find(std::string("warning ") + "larkspin::artwork::metadata::download: " + c.message),
                  std::string::npos)
            << logged;
        EXPECT_NE(logged.find(c.detail), std::string::npos) << logged;
        EXPECT_EQ(files_in(folder()), 0U);
    }
}

TEST_F(ArtworkDownload, SilentAndTricklingServersRunIntoTheTimeOut) {
    const DownloadOptions short_wait{std::chrono::milliseconds(400)};
    struct Case {
        const char* path;
        const char* message;
    };
    const Case cases[] = {
        {"/silent", "metadata artwork download failed"},  // no answer head at all
        {"/trickle", "metadata artwork read failed"},     // a head, then a byte now and then
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::optional<std::string> hash;
        const auto started = std::chrono::steady_clock::now();
        const std::string logged =
            logged_during([&] { hash = download_artwork(origin_ + c.path, folder(), false, short_wait); });
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_FALSE(hash);
        EXPECT_NE(logged.find(c.message), std::string::npos) << logged;
        EXPECT_NE(logged.find("timed out"), std::string::npos) << logged;
        // The trickle would take 50 s; a time-out plus one wait at most.
        EXPECT_LT(took, std::chrono::seconds(3));
        EXPECT_EQ(files_in(folder()), 0U);
    }
}

TEST_F(ArtworkDownload, RecordsNameTheAddressWithoutQueryOrUserInformation) {
    const std::string host = origin_.substr(std::string_view("http://").size());
    const DownloadOptions short_wait{std::chrono::milliseconds(400)};
    const std::string logged = logged_during([&] {
        download_artwork("http://alice:s3cret@" + host + "/missing?token=t0ken#part", folder(), false);
        download_artwork("http://alice:s3cret@" + host + "/silent?token=t0ken", folder(), false, short_wait);
    });
    EXPECT_NE(logged.find("url=" + origin_ + "/missing status=404"), std::string::npos) << logged;
    EXPECT_NE(logged.find("url=" + origin_ + "/silent err="), std::string::npos) << logged;
    for (const char* secret : {"alice", "s3cret", "t0ken", "part"}) EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
}

// Provider pictures fetched as bytes: public addresses only. The python peer
// stands behind the public-looking name img.example.com through the client's
// test seam.
class ImageBytes : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = new test::TempDir;
        peer_ = new test::PythonHttpPeer(root_->path());
        port_ = peer_->base().substr(peer_->base().rfind(':') + 1);
    }
    static void TearDownTestSuite() {
        delete peer_;
        delete root_;
    }
    void SetUp() override { ASSERT_FALSE(peer_->base().empty()); }

    static std::string at(const std::string& host, const std::string& path) {
        return "http://" + host + ":" + port_ + path;
    }
    static http::TestNetwork mapped(bool allow_loopback) {
        http::TestNetwork network;
        for (const char* host : {"img.example.com", "printer", "nas.local"})
            network.resolve.push_back(std::string(host) + ":" + port_ + ":127.0.0.1");
        network.allow_loopback = allow_loopback;
        network.timeout_cap = std::chrono::milliseconds(1500);
        return network;
    }
    static std::string error_of(const std::string& url) {
        auto fetched = artwork::metadata::download::fetch_image_bytes(url);
        return fetched ? "ok " + std::to_string(fetched->size()) : fetched.error();
    }

    static inline test::TempDir* root_ = nullptr;
    static inline test::PythonHttpPeer* peer_ = nullptr;
    static inline std::string port_;
};

TEST_F(ImageBytes, AnswersAndTheirTexts) {
    const http::ScopedTestNetwork network(mapped(true));
    const std::string img = "img.example.com";
    struct Case {
        std::string url;
        std::string answer;
    };
    const Case cases[] = {
        {at(img, "/bytes/10485760"), "ok 10485760"},
        {at(img, "/bytes/0"), "ok 0"},
        {at(img, "/redirect/4/bytes/10"), "ok 10"},
        {at(img, "/status/404"), "download status 404"},
        // A redirect into the local network is not followed: its own status is the answer.
        {at(img, "/goto?to=http://127.0.0.1:" + port_ + "/bytes/10"), "download status 302"},
        // Declares one byte more, then sends nothing: refused without waiting for the body.
        {at(img, "/declared/10485761"), "image too large (10485761 bytes, max 10485760)"},
        {at(img, "/chunked/10485761"), "image exceeds max size (10485760 bytes)"},
        // Never sent: the names are mapped to the peer, so a request would have succeeded.
        {at("printer", "/bytes/10"), "refusing to fetch a non-public URL"},
        {at("nas.local", "/bytes/10"), "refusing to fetch a non-public URL"},
        {"http://192.168.1.20/x.jpg", "refusing to fetch a non-public URL"},
        {"http://[::1]/x.jpg", "refusing to fetch a non-public URL"},
        {"http://[fd00::1]/x.jpg", "refusing to fetch a non-public URL"},
        {"http://100.64.0.1/x.jpg", "refusing to fetch a non-public URL"},
        {"ftp://img.example.com/x.jpg", "refusing to fetch a non-public URL"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.url), c.answer) << c.url;

    const std::string five = error_of(at(img, "/redirect/5/bytes/10"));
    EXPECT_TRUE(five.starts_with("download failed: ")) << five;
    EXPECT_NE(five.find("too many redirects"), std::string::npos) << five;
}

TEST_F(ImageBytes, AServerBehindAPrivateAddressIsNeverAsked) {
    // No loopback allowance: the name passes the text test, the connected address
    // does not; the text names neither query nor credentials.
    const http::ScopedTestNetwork network(mapped(false));
    const std::string text = error_of("http://bob:pa55@img.example.com:" + port_ + "/bytes/10?token=t0ken");
    EXPECT_TRUE(text.starts_with("download failed: ")) << text;
    EXPECT_NE(text.find("127.0.0.1 is not public"), std::string::npos) << text;
    for (const char* secret : {"bob", "pa55", "t0ken"}) EXPECT_EQ(text.find(secret), std::string::npos) << text;
}

TEST_F(ImageBytes, ATricklingServerEndsAtTheShortenedTimeOut) {
    const http::ScopedTestNetwork network(mapped(true));
    const auto started = std::chrono::steady_clock::now();
    const std::string text = error_of(at("img.example.com", "/trickle/100?every=1"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(6));
    EXPECT_TRUE(text.starts_with("read failed: ")) << text;
    EXPECT_NE(text.find("timed out"), std::string::npos) << text;
}

}  // namespace
}  // namespace larkspin
