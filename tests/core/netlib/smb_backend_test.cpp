// The SMB backend against a real smbd on 127.0.0.1 (private configuration, a high
// port, the test user added with smbpasswd).
#include "core/netlib/smb_backend.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/in_child.hpp"
#include "support/loopback_port.hpp"
#include "support/process_memory.hpp"
#include "support/smbd_peer.hpp"
#include "share_files.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::netlib {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "Secret-1";

using test_share::pattern;

class SmbBackendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir();
        const auto music = dir_->path() / "music";
        test_share::put_file(music / "a.flac", pattern(100'000, 1));
        test_share::put_file(music / "A b%#1.flac", pattern(10, 2));
        test_share::put_file(music / ".hidden", pattern(3, 3));
        test_share::put_file(music / "Sub" / "deep.mp3", pattern(5, 4));
        for (int i = 0; i < 9; ++i) test_share::put_file(music / "many" / (std::to_string(i) + ".bin"), pattern(64, static_cast<std::uint8_t>(i)));
        fs::create_directories(dir_->path() / "open");
        // Guests are the system's "nobody": the folders on their way must be open to it.
        fs::permissions(dir_->path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        test_share::put_file(dir_->path() / "open" / "x.ogg", pattern(7, 5));
        peer_ = new test::SmbdPeer(dir_->path() / "smbd",
                                   {{"music", music, false},
                                    {"open", dir_->path() / "open", true},
                                    {"closed", music, false, false, true}},
                                   kPassword);
    }
    static void TearDownTestSuite() {
        delete peer_;
        delete dir_;
    }
    void SetUp() override { ASSERT_TRUE(peer_->running()) << peer_->failure(); }

    static std::unique_ptr<SmbBackend> backend(std::string share, std::optional<std::string> user,
                                               std::optional<std::string> password) {
        auto made = SmbBackend::create(peer_->endpoint(), share, std::move(user), std::move(password));
        EXPECT_TRUE(made) << made.error().display();
        return made ? std::move(*made) : nullptr;
    }
    static std::unique_ptr<SmbBackend> signed_in(std::string share = "music") {
        return backend(std::move(share), peer_->user(), kPassword);
    }

    static inline test::TempDir* dir_ = nullptr;
    static inline test::SmbdPeer* peer_ = nullptr;
};

TEST_F(SmbBackendTest, ListsStatsAndReadsTheShare) {
    auto smb = signed_in("/music/");
    ASSERT_TRUE(smb->probe()) << smb->probe().error().display();

    auto entries = smb->list_folder("");
    ASSERT_TRUE(entries) << entries.error().display();
    std::sort(entries->begin(), entries->end(), [](const RemoteEntry& a, const RemoteEntry& b) { return a.name < b.name; });
    ASSERT_EQ(entries->size(), 5u);
    EXPECT_EQ((*entries)[0].name, ".hidden");
    EXPECT_EQ((*entries)[1].name, "A b%#1.flac");
    EXPECT_EQ((*entries)[1].size, 10u);
    EXPECT_EQ((*entries)[2].name, "Sub");
    EXPECT_TRUE((*entries)[2].is_dir);
    EXPECT_EQ((*entries)[2].size, 0u);
    EXPECT_EQ((*entries)[3].name, "a.flac");
    EXPECT_EQ((*entries)[3].size, 100'000u);
    EXPECT_FALSE((*entries)[3].is_dir);
    const auto written = fs::last_write_time(dir_->path() / "music" / "a.flac");
    const auto written_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::file_clock::to_sys(written).time_since_epoch()).count();
    EXPECT_NEAR(static_cast<double>((*entries)[3].modified_ms), static_cast<double>(written_ms), 1000.0);

    const auto deep = smb->list_folder("Sub");
    ASSERT_TRUE(deep);
    ASSERT_EQ(deep->size(), 1u);
    EXPECT_EQ(deep->front(), (RemoteEntry{"deep.mp3", 5, deep->front().modified_ms, false}));

    const auto file = smb->stat("Sub/deep.mp3");
    ASSERT_TRUE(file) << file.error().display();
    EXPECT_EQ(file->name, "deep.mp3");
    EXPECT_EQ(file->size, 5u);
    EXPECT_TRUE(smb->stat("Sub")->is_dir);

    const auto all = pattern(100'000, 1);
    const auto head = smb->read_range("a.flac", 0, 4096);
    ASSERT_TRUE(head) << head.error().display();
    EXPECT_EQ(*head, std::vector<std::uint8_t>(all.begin(), all.begin() + 4096));
    const auto tail = smb->read_range("a.flac", 99'990, 4096);
    ASSERT_TRUE(tail);
    EXPECT_EQ(*tail, std::vector<std::uint8_t>(all.end() - 10, all.end()));
    EXPECT_TRUE(smb->read_range("a.flac", 100'000, 10)->empty());
    EXPECT_TRUE(smb->read_range("a.flac", 5, 0)->empty());
    // A count far beyond the file (a size a server overstated) reads what is there.
    EXPECT_EQ(smb->read_range("a.flac", 0, std::uint64_t{1} << 40).value(), all);
    // Into the reader's own buffer: as much as fits, fewer at the end, none past it.
    std::vector<std::uint8_t> buffer(4096);
    EXPECT_EQ(smb->read_into("a.flac", 1000, buffer).value(), 4096u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), all.begin() + 1000));
    EXPECT_EQ(smb->read_into("a.flac", 99'000, buffer).value(), 1000u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 1000, all.end() - 1000));
    EXPECT_EQ(smb->read_into("a.flac", 100'000, buffer).value(), 0u);
    EXPECT_EQ(smb->read_range("A b%#1.flac", 2, 3).value(), (std::vector<std::uint8_t>{pattern(10, 2)[2], pattern(10, 2)[3],
                                                                                  pattern(10, 2)[4]}));
}

TEST_F(SmbBackendTest, ReadsManyFilesInTurnThroughTheKeptHandles) {
    auto smb = signed_in();
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 9; ++i) {
            const auto got = smb->read_range("many/" + std::to_string(i) + ".bin", 8, 4);
            ASSERT_TRUE(got) << got.error().display();
            const auto want = pattern(64, static_cast<std::uint8_t>(i));
            EXPECT_EQ(*got, std::vector<std::uint8_t>(want.begin() + 8, want.begin() + 12));
        }
    // A failed read of one file leaves the others readable.
    EXPECT_EQ(smb->read_range("many/none.bin", 0, 4).error(), NetError::not_found());
    EXPECT_TRUE(smb->read_range("many/8.bin", 0, 4));
    // A dropped connection is dialled again by the next call.
    smb->drop_connection();
    EXPECT_TRUE(smb->read_range("many/8.bin", 4, 4));
    EXPECT_TRUE(smb->list_folder("many"));
}

TEST_F(SmbBackendTest, ManyThreadsOnSeveralSourcesAtOnceGetTheirOwnAnswers) {
    // The library aborts when two of its calls overlap: threads that list, stat
    // and read through three sources at once (one of them dropped again and
    // again, and sources made and freed meanwhile) must each get exactly what
    // the share holds.
    std::vector<std::unique_ptr<SmbBackend>> sources;
    for (int i = 0; i < 3; ++i) sources.push_back(signed_in());
    std::atomic<int> wrong{0};
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                auto& smb = *sources[static_cast<std::size_t>(t) % sources.size()];
                for (int round = 0; round < 40; ++round) {
                    const int i = (t + round) % 9;
                    const auto want = pattern(64, static_cast<std::uint8_t>(i));
                    const auto got = smb.read_range("many/" + std::to_string(i) + ".bin", 0, 64);
                    if (!got || *got != want) ++wrong;
                    if (round % 8 == 0) {
                        const auto listed = smb.list_folder("many");
                        if (!listed || listed->size() != 9) ++wrong;
                        const auto one = smb.stat("a.flac");
                        if (!one || one->size != 100'000) ++wrong;
                    }
                }
            });
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                sources[0]->drop_connection();
                auto passing = signed_in();  // a source made, used and freed
                if (!passing || !passing->read_range("a.flac", 0, 16)) ++wrong;
            }
        });
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(SmbBackendTest, MissingThingsAreNotFound) {
    auto smb = signed_in();
    EXPECT_EQ(smb->stat("nothing.flac").error(), NetError::not_found());
    EXPECT_EQ(smb->list_folder("nothing").error(), NetError::not_found());
    EXPECT_EQ(smb->read_range("Sub/none.mp3", 0, 1).error(), NetError::not_found());
    // The connection survives: the next call works.
    EXPECT_TRUE(smb->stat("a.flac"));

    auto missing_share = signed_in("nosuchshare");
    EXPECT_EQ(missing_share->probe().error(), NetError::not_found());
}

TEST_F(SmbBackendTest, AWrongPasswordIsRefusedEvenWhereTheServerWouldSignInAGuest) {
    // "open" lets guests in and the server maps a bad password to its guest.
    auto wrong = backend("open", peer_->user(), "not-the-password");
    const auto refused = wrong->probe();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "access refused: wrong user name or password");
    EXPECT_EQ(describe_connect_error(refused.error()).code, "auth");

    auto wrong_closed = backend("music", peer_->user(), "not-the-password");
    EXPECT_EQ(wrong_closed->list_folder("").error().kind, NetError::Kind::Auth);

    // Without a user name the guest share is open.
    auto guest = backend("open", std::nullopt, std::nullopt);
    const auto listed = guest->list_folder("");
    ASSERT_TRUE(listed) << listed.error().display();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().name, "x.ogg");
    // The same user with the right password still signs in.
    EXPECT_TRUE(backend("open", peer_->user(), kPassword)->probe());
}

TEST_F(SmbBackendTest, ASessionRefusedAtTheShareIsNoWrongPassword) {
    // No user name: the server lets the anonymous session in and refuses the
    // share that admits no guests.
    auto anonymous = backend("music", std::nullopt, std::nullopt);
    const auto refused = anonymous->probe();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, NetError::Kind::SessionRefused) << refused.error().display();
    EXPECT_TRUE(refused.error().display().starts_with("session refused: ")) << refused.error().display();
    EXPECT_EQ(describe_connect_error(refused.error()).code, "session-refused");
}

TEST_F(SmbBackendTest, AShareThatRefusesTheSignedInUserIsARefusedSession) {
    // The password is right: the server signs the user in and the share refuses it.
    auto refused_user = backend("closed", peer_->user(), kPassword);
    const auto refused = refused_user->list_folder("");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, NetError::Kind::SessionRefused) << refused.error().display();
    EXPECT_EQ(describe_connect_error(refused.error()).code, "session-refused");
    // The same share with a wrong password is still the password's fault.
    const auto wrong = backend("closed", peer_->user(), "not-the-password")->probe();
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().display(), "access refused: wrong user name or password");
}

TEST_F(SmbBackendTest, AFolderReadAsAFileIsNotFound) {
    auto smb = signed_in();
    const auto read = smb->read_range("Sub", 0, 1);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), NetError::not_found()) << read.error().display();
    EXPECT_TRUE(smb->stat("a.flac"));
}

// The client library (and the hundred libraries it brings) is opened by the first
// call that needs it, so a process that never meets an SMB source never maps it.
TEST_F(SmbBackendTest, TheClientLibraryIsOpenedByTheFirstCallAndNotBefore) {
    test::in_child([](const fs::path&) {
        EXPECT_FALSE(test::has_mapped("libsmbclient"));
        auto smb = signed_in();
        EXPECT_FALSE(test::has_mapped("libsmbclient")) << "making a backend sends nothing and opens nothing";
        const auto checked = smb->probe();
        EXPECT_TRUE(checked) << checked.error().display();
        EXPECT_TRUE(test::has_mapped("libsmbclient"));
    });
}

TEST(SmbBackendServer, AStoppedServerIsUnreachableAndTheBackendDialsAgainOnceItIsBack) {
    test::TempDir dir;
    test_share::put_file(dir.path() / "music" / "a.flac", pattern(1000, 9));
    test::SmbdPeer peer(dir.path() / "smbd", {{"music", dir.path() / "music", false}}, kPassword);
    ASSERT_TRUE(peer.running()) << peer.failure();
    auto smb = SmbBackend::create(peer.endpoint(), "music", peer.user(), std::string(kPassword));
    ASSERT_TRUE(smb);
    ASSERT_TRUE((*smb)->read_range("a.flac", 0, 10));

    peer.stop();
    const auto gone = (*smb)->read_range("a.flac", 10, 10);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().kind, NetError::Kind::Unreachable) << gone.error().display();
    EXPECT_EQ((*smb)->list_folder("").error().kind, NetError::Kind::Unreachable);
    EXPECT_EQ(describe_connect_error((*smb)->probe().error()).code, "unreachable");

    ASSERT_TRUE(peer.start());
    const auto back = (*smb)->read_range("a.flac", 10, 10);
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(back->size(), 10u);
}

// A server that takes the connection and closes it at the first request.
class ClosingListener {
public:
    ClosingListener() {
        const auto listening = test::listen_on_loopback();
        fd_ = listening.fd;
        port_ = listening.port;
        serving_ = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                const int client = ::accept(fd_, nullptr, nullptr);
                if (client < 0) return;
                char request[512];
                (void)::recv(client, request, sizeof request, 0);
                ::close(client);
            }
        });
    }
    ~ClosingListener() {
        serving_.request_stop();
        ::shutdown(fd_, SHUT_RDWR);
        serving_.join();
        ::close(fd_);
    }
    ClosingListener(const ClosingListener&) = delete;
    ClosingListener& operator=(const ClosingListener&) = delete;

    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::jthread serving_;
};

TEST(SmbBackendServer, AServerThatClosesDuringTheHandshakeIsAHandshakeFailure) {
    ClosingListener server;
    ASSERT_NE(server.port(), 0);
    auto smb = SmbBackend::create("127.0.0.1:" + std::to_string(server.port()), "music", std::string("someone"),
                                  std::string(kPassword));
    ASSERT_TRUE(smb);
    const auto closed = (*smb)->probe();
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().display(), "closed during the handshake: Disconnected from server");
    EXPECT_EQ(describe_connect_error(closed.error()).code, "handshake");
}

// A server whose queue of waiting connections is full drops the connection
// attempt, as a host that never answers does: the listing gives up at the
// connect limit of 10 s.
TEST(SmbBackendServer, AServerThatNeverTakesTheConnectionTimesOutAtTheConnectLimit) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = test::loopback_address(0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<int> waiting;
    for (int i = 0; i < 4; ++i) {
        waiting.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        (void)::connect(waiting.back(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    auto smb = SmbBackend::create("127.0.0.1:" + std::to_string(ntohs(address.sin_port)), "music",
                                  std::string("someone"), std::string(kPassword));
    ASSERT_TRUE(smb);
    const auto started = std::chrono::steady_clock::now();
    const auto listed = (*smb)->list_folder("");
    const auto took = std::chrono::steady_clock::now() - started;
    for (const int socket : waiting) ::close(socket);
    ::close(listener);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().display(), "unreachable: Operation timed out");
    EXPECT_GE(took, std::chrono::seconds(9));
    EXPECT_LT(took, std::chrono::seconds(20));
}

// A relay between the backend and a server that can hold the server's next answer
// back for a while, as a slow server does with a large folder, and counts the
// connections made through it.
class StallingRelay {
public:
    explicit StallingRelay(int server_port) : server_port_(server_port) {
        const auto listening = test::listen_on_loopback();
        fd_ = listening.fd;
        port_ = listening.port;
        accepting_ = std::jthread([this] {
            for (;;) {
                const int client = ::accept(fd_, nullptr, nullptr);
                if (client < 0) return;
                ++accepted_;
                const int server = connect_server();
                if (server < 0) {
                    ::close(client);
                    continue;
                }
                std::lock_guard lock(mutex_);
                sockets_.push_back(client);
                sockets_.push_back(server);
                pumps_.emplace_back([this, client, server] { pump(client, server, false); });
                pumps_.emplace_back([this, client, server] { pump(server, client, true); });
            }
        });
    }
    ~StallingRelay() {
        ::shutdown(fd_, SHUT_RDWR);
        accepting_.join();
        {
            std::lock_guard lock(mutex_);
            for (const int socket : sockets_) ::shutdown(socket, SHUT_RDWR);
        }
        pumps_.clear();  // joins
        for (const int socket : sockets_) ::close(socket);
        ::close(fd_);
    }
    StallingRelay(const StallingRelay&) = delete;
    StallingRelay& operator=(const StallingRelay&) = delete;

    std::string endpoint() const { return "127.0.0.1:" + std::to_string(port_); }
    // The next bytes the server sends reach the client `hold` later.
    void hold_next_answer(std::chrono::milliseconds hold) { hold_ms_ = hold.count(); }
    int accepted() const { return accepted_; }

private:
    int connect_server() const {
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in addr = test::loopback_address(server_port_);
        if (server >= 0 && ::connect(server, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return server;
        if (server >= 0) ::close(server);
        return -1;
    }
    void pump(int from, int to, bool answers) {
        char buffer[65536];
        for (;;) {
            const auto n = ::recv(from, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            if (answers)
                if (const auto hold = hold_ms_.exchange(0); hold > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(hold));
            if (::send(to, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) break;
        }
        ::shutdown(to, SHUT_WR);
    }

    int server_port_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<std::int64_t> hold_ms_{0};
    std::atomic<int> accepted_{0};
    std::mutex mutex_;
    std::vector<int> sockets_;
    std::vector<std::jthread> pumps_;
    std::jthread accepting_;
};

// Connecting must succeed within 10 s, but an answer may take longer once
// connected: a slow listing is not a server that is gone.
TEST(SmbBackendServer, AnAnswerSlowerThanTheConnectLimitIsWaitedForOnItsConnection) {
    test::TempDir dir;
    test_share::put_file(dir.path() / "music" / "a.flac", pattern(1000, 9));
    test::SmbdPeer peer(dir.path() / "smbd", {{"music", dir.path() / "music", false}}, kPassword);
    ASSERT_TRUE(peer.running()) << peer.failure();
    const auto colon = peer.endpoint().rfind(':');
    StallingRelay relay(std::stoi(peer.endpoint().substr(colon + 1)));
    auto smb = SmbBackend::create(relay.endpoint(), "music", peer.user(), std::string(kPassword));
    ASSERT_TRUE(smb);
    ASSERT_TRUE((*smb)->probe());
    const int connections = relay.accepted();

    relay.hold_next_answer(std::chrono::seconds(12));
    const auto listed = (*smb)->list_folder("");
    ASSERT_TRUE(listed) << listed.error().display();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().name, "a.flac");
    // Waited for on the connection it was asked on: a client that gave up at 10 s
    // would have asked again on a new one, where a slow server is as slow again.
    EXPECT_EQ(relay.accepted(), connections);
}

TEST(SmbBackendServer, BadFieldsAreRefusedBeforeAnythingIsSent) {
    EXPECT_EQ(SmbBackend::create("nas", "a/b", std::nullopt, std::nullopt).error().display(),
              "the name of the share is missing");
    EXPECT_EQ(SmbBackend::create("user@nas", "music", std::nullopt, std::nullopt).error().display(),
              "the address is a host name or an IP address, with the share in its own field");
    NetworkSource source;
    source.kind = "ftp";
    EXPECT_EQ(open_backend(source).error().display(), "unsupported source kind: ftp");
    source.kind = "smb";
    source.endpoint = "nas";
    source.share = "music";
    EXPECT_TRUE(open_backend(source));
}

TEST(SmbListingEntry, KeepsFilesAndFoldersAndDropsWhatAListingLeavesOut) {
    constexpr std::uint16_t kNormal = 0x80;
    constexpr std::uint16_t kDirectory = 0x10;
    constexpr std::uint16_t kHiddenSystem = 0x02 | 0x04;
    constexpr std::uint16_t kReparse = 0x400;
    struct Case {
        const char* name;
        std::uint16_t attributes;
        std::uint32_t mode;
        std::optional<RemoteEntry> entry;
    };
    const std::vector<Case> cases = {
        {"a.flac", kNormal, S_IFREG, RemoteEntry{"a.flac", 1234, 5000, false}},
        {".hidden.flac", kHiddenSystem, S_IFREG, RemoteEntry{".hidden.flac", 1234, 5000, false}},
        {"Disc 1", kDirectory, S_IFDIR, RemoteEntry{"Disc 1", 0, 5000, true}},
        {"by mode", kNormal, S_IFDIR, RemoteEntry{"by mode", 0, 5000, true}},
        {".", kDirectory, S_IFDIR, std::nullopt},
        {"..", kDirectory, S_IFDIR, std::nullopt},
        {"junction", kDirectory | kReparse, S_IFDIR, std::nullopt},
        // The client gives no reparse tag: a file that is a reparse point of any
        // kind is left out too.
        {"reparse.flac", kNormal | kReparse, S_IFREG, std::nullopt},
        {"link.flac", kNormal, S_IFLNK, std::nullopt},
        {"", kNormal, S_IFREG, std::nullopt},
        {"back\\slash.flac", kNormal, S_IFREG, std::nullopt},
        {"a/b.flac", kNormal, S_IFREG, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(smb::entry_from_listing(c.name, c.attributes, c.mode, 1234, 5000), c.entry) << c.name;
}

}  // namespace
}  // namespace larkspin::netlib
