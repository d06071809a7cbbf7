// The WebDAV backend against a real nginx with the dav-ext module on 127.0.0.1.
#include "core/netlib/webdav_backend.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/http_peers.hpp"
#include "core/http/test_network.hpp"
#include "support/local_tls.hpp"
#include "support/loopback_port.hpp"
#include "share_files.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::netlib {
namespace {

namespace fs = std::filesystem;

using test_share::pattern;

// Listing order is up to the server, so entries are sorted before they are compared by index. The
// comparison is by byte, which puts capitals first: "A b#1.flac", "Sub", "a.flac".
std::vector<RemoteEntry> sorted(std::vector<RemoteEntry> entries) {
    std::sort(entries.begin(), entries.end(), [](const RemoteEntry& a, const RemoteEntry& b) { return a.name < b.name; });
    return entries;
}

// Three nginx servers share one file tree: one with WebDAV open to all, one with WebDAV behind a
// user list, and one without WebDAV. They are started once for the suite, and the tests only read
// from them.
class WebDavBackendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir();
        const auto root = dir_->path() / "www";
        test_share::put_file(root / "dav" / "Music" / "a.flac", pattern(50'000, 1));
        // The space and the "#" make the request depend on escaping: a bare "#" would start a
        // fragment and cut the name short.
        test_share::put_file(root / "dav" / "Music" / "A b#1.flac", pattern(20, 2));
        test_share::put_file(root / "dav" / "Music" / "back\\slash.flac", pattern(4, 3));
        fs::create_directories(root / "dav" / "Music" / "Sub");
        test_share::put_file(root / "dav" / "Music" / "Sub" / "x.ogg", pattern(3, 4));
        {
            // The inner block closes the stream, so the user list is on disk before the server
            // that is given it starts.
            std::ofstream users(dir_->path() / "users");
            users << "ann:{PLAIN}open-sesame\n";
        }
        open_ = new test::NginxPeer(root, dir_->path() / "open", test::webdav_nginx_options());
        locked_ = new test::NginxPeer(root, dir_->path() / "locked", test::webdav_nginx_options(dir_->path() / "users"));
        plain_ = new test::NginxPeer(root, dir_->path() / "plain");
    }
    static void TearDownTestSuite() {
        // All servers go before the directory that holds their files.
        delete open_;
        delete locked_;
        delete plain_;
        delete dir_;
    }
    // One missing server fails every test of the suite here, with the reasons of all three in the
    // message.
    void SetUp() override { ASSERT_FALSE(open_->base().empty() || locked_->base().empty() || plain_->base().empty())
        << open_->failure() << locked_->failure() << plain_->failure(); }

    // Reports a failed creation with EXPECT because the fatal ASSERT macros need a function
    // returning void; the caller then gets a null pointer.
    static std::unique_ptr<WebDavBackend> dav(const std::string& base, std::optional<std::string> user = {},
                                              std::optional<std::string> password = {}) {
        auto made = WebDavBackend::create(base + "/dav/", std::move(user), std::move(password), true);
        EXPECT_TRUE(made) << made.error().display();
        return made ? std::move(*made) : nullptr;
    }

    static inline test::TempDir* dir_ = nullptr;
    static inline test::NginxPeer* open_ = nullptr;
    static inline test::NginxPeer* locked_ = nullptr;
    static inline test::NginxPeer* plain_ = nullptr;
};

TEST_F(WebDavBackendTest, ListsStatsAndReadsRanges) {
    auto backend = dav(open_->base());
    // The base was passed in as "/dav/" and is kept without its trailing slash.
    EXPECT_EQ(backend->base_url(), open_->base() + "/dav");
    ASSERT_TRUE(backend->probe()) << backend->probe().error().display();

    const auto root = backend->list_folder("");
    ASSERT_TRUE(root) << root.error().display();
    ASSERT_EQ(root->size(), 1u);
    EXPECT_EQ(root->front().name, "Music");
    EXPECT_TRUE(root->front().is_dir);

    const auto music = backend->list_folder("Music");
    ASSERT_TRUE(music) << music.error().display();
    const auto entries = sorted(*music);
    // The folder itself is left out, and so is the name with a backslash.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "A b#1.flac");
    EXPECT_EQ(entries[0].size, 20u);
    EXPECT_EQ(entries[1].name, "Sub");
    EXPECT_TRUE(entries[1].is_dir);
    // Folders report size 0.
    EXPECT_EQ(entries[1].size, 0u);
    EXPECT_EQ(entries[2].name, "a.flac");
    EXPECT_EQ(entries[2].size, 50'000u);
    // The bound checks the unit as well: a current time in seconds would be about a thousand times
    // too small to pass.
    EXPECT_GT(entries[2].modified_ms, 1'600'000'000'000);

    const auto file = backend->stat("Music/A b#1.flac");
    ASSERT_TRUE(file) << file.error().display();
    EXPECT_EQ(file->name, "A b#1.flac");
    EXPECT_EQ(file->size, 20u);
    EXPECT_FALSE(file->is_dir);
    EXPECT_TRUE(backend->stat("Music/Sub")->is_dir);
    // A missing file has its own error, distinct from an unreachable server or a refused login.
    EXPECT_EQ(backend->stat("Music/none.flac").error(), NetError::not_found());

    const auto all = pattern(50'000, 1);
    EXPECT_EQ(backend->read_range("Music/a.flac", 0, 100).value(), std::vector<std::uint8_t>(all.begin(), all.begin() + 100));
    // Only 10 bytes remain after 49'990, so the read returns those 10 instead of failing.
    EXPECT_EQ(backend->read_range("Music/a.flac", 49'990, 100).value(), std::vector<std::uint8_t>(all.end() - 10, all.end()));
    // Starting exactly at the end of the file is a success with no bytes, which lets a reader
    // detect the end without treating it as an error.
    EXPECT_TRUE(backend->read_range("Music/a.flac", 50'000, 100)->empty());
    // HTTP byte ranges name their first and last byte, so a length of zero has no range to ask
    // for; the result is simply empty.
    EXPECT_TRUE(backend->read_range("Music/a.flac", 7, 0)->empty());
    EXPECT_EQ(backend->read_range("Music/A b#1.flac", 5, 2).value(), (std::vector<std::uint8_t>{pattern(20, 2)[5], pattern(20, 2)[6]}));
    EXPECT_EQ(backend->read_range("Music/none.flac", 0, 1).error(), NetError::not_found());
    // Into the reader's own buffer, many ranges over the same connection.
    std::vector<std::uint8_t> buffer(1000);
    // Fifty reads of 1000 bytes cover the file exactly, the last one starting at 49'000, so each
    // must fill the whole buffer.
    for (std::uint64_t offset = 0; offset < 50'000; offset += 1000) {
        ASSERT_EQ(backend->read_into("Music/a.flac", offset, buffer).value(), 1000u);
        ASSERT_TRUE(std::equal(buffer.begin(), buffer.end(), all.begin() + static_cast<std::ptrdiff_t>(offset)));
    }
    // The returned count tells how much of the buffer belongs to this read: here 500 of its 1000
    // bytes, and 0 at the end of the file.
    EXPECT_EQ(backend->read_into("Music/a.flac", 49'500, buffer).value(), 500u);
    EXPECT_EQ(backend->read_into("Music/a.flac", 50'000, buffer).value(), 0u);
}

TEST_F(WebDavBackendTest, CredentialsAreSentAsBasicAndWrongOnesRefused) {
    const auto refused = dav(locked_->base(), "ann", "wrong")->probe();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "access refused: wrong user name or password");
    // Sending no credentials at all ends in the same kind of error as sending wrong ones.
    EXPECT_EQ(dav(locked_->base())->list_folder("Music").error().kind, NetError::Kind::Auth);
    auto signed_in = dav(locked_->base(), "ann", "open-sesame");
    ASSERT_TRUE(signed_in->probe()) << signed_in->probe().error().display();
    EXPECT_EQ(signed_in->read_range("Music/a.flac", 1, 1)->size(), 1u);
}

// Both addresses fail the probe, but for different reasons: the first server answers HTTP without
// speaking WebDAV, the second cannot be connected to at all.
TEST_F(WebDavBackendTest, APlainWebServerAndAGoneServerAreToldApart) {
    EXPECT_EQ(dav(plain_->base())->probe().error().display(), "this address does not speak WebDAV");
    const auto gone = dav("http://127.0.0.1:1")->probe();
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().kind, NetError::Kind::Unreachable);
    EXPECT_EQ(describe_connect_error(gone.error()).code, "unreachable");
}

TEST_F(WebDavBackendTest, PlainHttpNeedsTheSourcesPermission) {
    // The refusal comes from create itself, so no backend exists that could send anything over
    // plain HTTP.
    const auto refused = WebDavBackend::create(open_->base() + "/dav", std::nullopt, std::nullopt, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(describe_connect_error(refused.error()), (ConnectFailure{"plain-http", std::nullopt}));
}

// A server that takes `hold` to start its answer to the first request, as one
// computing a large folder's listing does, then answers one multistatus entry.
class SlowListingServer {
public:
    // The socket is already listening when the thread starts, so base() is usable at once and an
    // early client simply waits in the queue. The descriptor is stored first because the thread
    // reads it.
    explicit SlowListingServer(std::chrono::seconds hold) {
        const auto listening = test::listen_on_loopback();
        fd_ = listening.fd;
        port_ = listening.port;
        serving_ = std::jthread([this, hold] {
            // Exactly one connection is served; after that the thread ends.
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            std::string request;
            char buffer[4096];
            // The request's head and its 154-byte body.
            while (request.find("</D:propfind>") == std::string::npos) {
                // A request may arrive in several pieces, so they are collected until the closing
                // tag of the body shows up. A closed or failed connection ends the wait too.
                const auto n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            std::this_thread::sleep_for(hold);
            const std::string body =
                R"(<?xml version="1.0"?><D:multistatus xmlns:D="DAV:"><D:response><D:href>/dav/</D:href>)"
                R"(<D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype></D:prop>)"
                R"(<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response><D:response>)"
                R"(<D:href>/dav/late.flac</D:href><D:propstat><D:prop><D:getcontentlength>7</D:getcontentlength>)"
                R"(</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>)";
            // Content-Length is taken from the finished body, and "Connection: close" tells the
            // client not to reuse a connection that is closed right after the answer.
            const std::string answer = "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nContent-Length: " +
                                       std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            (void)::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(client);
        });
    }
    // If no client ever came, the thread is still blocked in accept. Shutting the socket down
    // makes accept fail, and the thread returns.
    ~SlowListingServer() {
        ::shutdown(fd_, SHUT_RDWR);
        // The descriptor may be closed only once the thread has ended; otherwise accept could be
        // working on a number already given to another socket.
        serving_.join();
        ::close(fd_);
    }
    // The thread holds this object's address and the destructor closes the socket, so a copy would
    // be wrong on both counts. Deleting the copies rules out implicit moves as well.
    SlowListingServer(const SlowListingServer&) = delete;
    SlowListingServer& operator=(const SlowListingServer&) = delete;

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
    std::jthread serving_;
};

// The listing's own limit is 60 s: the backend waits for a slow answer as long
// as that, not the client's default wait (cut to 2 s here, so the test need not
// outwait half a minute).
TEST(WebDavBackendSlowServer, AListingAnsweredAfterTheClientsDefaultWaitArrives) {
    // The server holds its answer for 3 s, longer than this 2 s default and far below the 60 s of
    // a listing, so the test passes only if the listing's own limit is applied. Declared first,
    // the setting outlasts both server and backend.
    const http::ScopedTestNetwork quick_default({.default_wait = std::chrono::seconds(2)});
    SlowListingServer server(std::chrono::seconds(3));
    auto made = WebDavBackend::create(server.base() + "/dav/", std::nullopt, std::nullopt, true);
    ASSERT_TRUE(made) << made.error().display();
    const auto listed = (*made)->list_folder("");
    ASSERT_TRUE(listed) << listed.error().display();
    // The answer has two entries, but the one for "/dav/" is the listed folder itself and is left
    // out.
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().name, "late.flac");
    EXPECT_EQ(listed->front().size, 7u);
}

// The same server is asked twice, first without and then with the test's own certificate
// authority, so the change in outcome is down to that one argument.
TEST(WebDavBackendTls, AnUntrustedCertificateIsRefusedAsSuch) {
    test::TempDir dir;
    test_share::put_file(dir.path() / "www" / "dav" / "a.flac", pattern(10, 1));
    const auto certs = test::make_test_certificates(dir.path() / "tls", {"localhost"});
    ASSERT_TRUE(certs) << "openssl could not make the test certificates";
    auto options = test::webdav_nginx_options();
    options.tls_cert = certs->cert;
    options.tls_key = certs->key;
    test::NginxPeer peer(dir.path() / "www", dir.path() / "nginx", options);
    ASSERT_FALSE(peer.base().empty()) << peer.failure();

    // Creation succeeds although the certificate will not be accepted: it is judged only when the
    // probe connects. Plain HTTP stays forbidden, as the address is https.
    auto untrusted = WebDavBackend::create(peer.base() + "/dav", std::nullopt, std::nullopt, false);
    ASSERT_TRUE(untrusted);
    const auto refused = (*untrusted)->probe();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, NetError::Kind::Tls) << refused.error().display();
    EXPECT_EQ(describe_connect_error(refused.error()).code, "tls");

    // The last argument names the authority file to accept, which makes the server's certificate
    // verifiable.
    auto trusted = WebDavBackend::create(peer.base() + "/dav", std::nullopt, std::nullopt, false, certs->ca.string());
    ASSERT_TRUE(trusted);
    const auto listed = (*trusted)->list_folder("");
    ASSERT_TRUE(listed) << listed.error().display();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().name, "a.flac");
}

}  // namespace
}  // namespace larkspin::netlib
