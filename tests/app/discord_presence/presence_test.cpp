// The Discord presence: the activity each track and state gives, and the
// presence thread against a stand-in Discord client on a Unix socket that checks
// the handshake and records every command.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "app/discord_presence/presence.hpp"
#include "core/base/clock.hpp"
#include "core/wire/codec.hpp"
#include "core/wire/value.hpp"
#include "platform/discord_ipc/ipc_client.hpp"
#include "support/log_capture.hpp"
#include "support/stalled_discord.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

using discord_presence::PresenceTrack;
using namespace std::chrono_literals;

// Accepts connections on "discord-ipc-0" of a temporary folder, answers the
// handshake with READY and every command with an empty success, and keeps the
// frames it was sent.
class FakeDiscord {
public:
    FakeDiscord() : path_(dir_.path() / "discord-ipc-0") {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, 4), 0);
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeDiscord() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    const std::filesystem::path& path() const { return path_; }
    // (opcode, body) of every frame received, in order.
    std::vector<std::pair<std::uint32_t, std::string>> frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    // The frames once at least `count` have arrived, or after 5 s: the last frame
    // (a close) gets no answer, so the client may be gone before it is read.
    std::vector<std::pair<std::uint32_t, std::string>> frames_once(std::size_t count) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return frames_.size() >= count; });
        return frames_;
    }
    std::vector<wire::Value> activities() {
        std::vector<wire::Value> out;
        for (const auto& [op, body] : frames())
            if (op == 1) out.push_back(*wire::Value::parse(body));
        return out;
    }

private:
    static bool read_exact(int fd, char* p, std::size_t n) {
        while (n > 0) {
            const ssize_t got = ::read(fd, p, n);
            if (got <= 0) return false;
            p += got;
            n -= static_cast<std::size_t>(got);
        }
        return true;
    }
    static void reply(int fd, std::uint32_t op, const std::string& json) {
        const auto frame = discord_ipc::encode_frame(static_cast<discord_ipc::Opcode>(op), json);
        (void)!::write(fd, frame.data(), frame.size());
    }

    void serve() {
        while (!stopping_) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            for (;;) {
                unsigned char header[8];
                if (!read_exact(fd, reinterpret_cast<char*>(header), 8)) break;
                const std::uint32_t op = header[0] | header[1] << 8 | header[2] << 16 | header[3] << 24;
                const std::uint32_t length = header[4] | header[5] << 8 | header[6] << 16 | header[7] << 24;
                std::string body(length, '\0');
                if (!read_exact(fd, body.data(), length)) break;
                {
                    std::lock_guard lock(mutex_);
                    frames_.emplace_back(op, body);
                }
                arrived_.notify_all();
                if (op == 0) reply(fd, 1, R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1}})");
                if (op == 1) reply(fd, 1, R"({"cmd":"SET_ACTIVITY","evt":null,"data":null,"nonce":"1"})");
                if (op == 2) break;
            }
            ::close(fd);
        }
    }

    TempDir dir_;
    std::filesystem::path path_;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::pair<std::uint32_t, std::string>> frames_;
};

discord_presence::ClientFactory clients_at(std::filesystem::path socket) {
    return [socket] {
        return std::make_unique<discord_ipc::IpcClient>("1187421976352718848",
                                                        std::vector<std::filesystem::path>{socket});
    };
}

wire::Value activity_json(const PresenceTrack& track, std::uint8_t code) {
    return *wire::Value::parse(wire::to_json(discord_presence::activity_for(track, code)));
}

TEST(DiscordActivity, FollowsTheTrackAndTheState) {
    const std::int64_t t = 1'700'000'000;
    PresenceTrack track{"Song", std::string("Artist"), std::string("Album"), std::string("https://c/x.jpg"),
                        200'000, t, 30'000};
    auto playing = activity_json(track, 2);
    EXPECT_EQ(playing["type"].dump(), "2");
    EXPECT_EQ(*playing["name"].if_string(), "Larkspin");
    EXPECT_EQ(*playing["details"].if_string(), "Song");
    EXPECT_EQ(*playing["state"].if_string(), "Artist");
    EXPECT_EQ(*playing["assets"]["large_image"].if_string(), "https://c/x.jpg");
    EXPECT_EQ(*playing["assets"]["small_text"].if_string(), "En lecture");
    EXPECT_EQ(playing["timestamps"].dump(), R"({"start":1699999970,"end":1700000170})");
    ASSERT_EQ(playing["buttons"].dump().find(R"("label":"Voir sur GitHub")") != std::string::npos, true);

    auto paused = activity_json(track, 3);
    EXPECT_EQ(*paused["assets"]["small_image"].if_string(), "pause");
    EXPECT_EQ(*paused["assets"]["small_text"].if_string(), "En pause");
    EXPECT_FALSE(paused.contains("timestamps"));

    PresenceTrack beyond = track;
    beyond.position_ms = 250'000;
    EXPECT_EQ(activity_json(beyond, 2)["timestamps"]["end"].dump(), std::to_string(t));
    PresenceTrack no_duration = track;
    no_duration.duration_ms = 0;
    EXPECT_FALSE(activity_json(no_duration, 2).contains("timestamps"));

    PresenceTrack blue{"Song", std::string(""), std::string("Blue"), std::nullopt, 0, t, 0};
    auto b = activity_json(blue, 0);
    EXPECT_EQ(*b["state"].if_string(), "Blue");
    EXPECT_EQ(*b["assets"]["large_text"].if_string(), "Blue");
    EXPECT_EQ(*b["assets"]["large_image"].if_string(), "larkspin_logo");
    PresenceTrack bare{"Song", std::nullopt, std::nullopt, std::string(""), 0, t, 0};
    auto n = activity_json(bare, 0);
    EXPECT_EQ(*n["state"].if_string(), "Larkspin");
    EXPECT_EQ(*n["assets"]["large_text"].if_string(), "Larkspin");
    EXPECT_EQ(*n["assets"]["large_image"].if_string(), "larkspin_logo");
}

TEST(DiscordPresenceThread, HandshakesAndShowsTheTrackWithItsTimes) {
    LogCapture::instance();
    FakeDiscord discord;
    clock::ScopedTestClock clock(1'700'000'000'000);
    {
        auto presence = discord_presence::start(true, clients_at(discord.path()));
        ASSERT_TRUE(presence);
        presence->show_track("Song", std::string("Artist"), std::string("Album"), std::nullopt, 200'000, 0);
        presence->set_state(3, 30'000);
        presence->set_state(2, 30'000);
        presence->set_state(1, 31'000);  // loading changes nothing
        EXPECT_TRUE(presence->is_active());
    }
    const auto frames = discord.frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].first, 0u);
    EXPECT_EQ(frames[0].second, R"({"v":1,"client_id":"1187421976352718848"})");
    const auto sent = discord.activities();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(*sent[0]["cmd"].if_string(), "SET_ACTIVITY");
    EXPECT_EQ(sent[0]["args"]["pid"].dump(), std::to_string(::getpid()));
    EXPECT_EQ(*sent[0]["args"]["activity"]["assets"]["small_text"].if_string(), "En lecture");  // state 0 at first
    EXPECT_EQ(*sent[1]["args"]["activity"]["assets"]["small_text"].if_string(), "En pause");
    EXPECT_FALSE(sent[1]["args"]["activity"].contains("timestamps"));
    EXPECT_EQ(sent[2]["args"]["activity"]["timestamps"].dump(), R"({"start":1699999970,"end":1700000170})");
}

TEST(DiscordPresenceThread, StatesAndSwitchesFollowTheTable) {
    FakeDiscord discord;
    {
        auto presence = discord_presence::start(false, clients_at(discord.path()));
        presence->show_track("Song", std::nullopt, std::nullopt, std::nullopt, 0, 0);
        EXPECT_FALSE(presence->is_active());  // off: no connection is tried
        EXPECT_TRUE(discord.frames().empty());
        presence->set_enabled(true);           // the recorded track shows at once
        presence->set_state(4, 0);             // ended: cleared, the track kept
        presence->set_state(2, 1000);          // shown again
        presence->clear();                     // a podcast: cleared and forgotten
        presence->set_state(2, 2000);          // nothing to show
        presence->set_enabled(false);          // cleared and closed
        EXPECT_FALSE(presence->is_active());
    }
    std::vector<std::string> kinds;
    for (const auto& [op, body] : discord.frames_once(7)) {
        if (op != 1) {
            kinds.push_back(op == 0 ? "handshake" : "close");
            continue;
        }
        const auto v = *wire::Value::parse(body);
        kinds.push_back(v["args"].contains("activity") ? "set" : "clear");
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"handshake", "set", "clear", "set", "clear", "clear", "close"}));
}

TEST(DiscordPresenceThread, NoDiscordWarnsOnceAndTriesAtEachUpdate) {
    auto& logs = LogCapture::instance();
    TempDir empty;
    const auto warned = logs.count("discord_presence: IPC connect failed (Discord not running?)");
    const auto again = logs.count("discord_presence: IPC connect failed again");
    {
        auto presence = discord_presence::start(true, clients_at(empty.path() / "discord-ipc-0"));
        presence->show_track("One", std::nullopt, std::nullopt, std::nullopt, 0, 0);
        presence->set_state(2, 0);
        presence->set_state(0, 0);  // idle never connects
        EXPECT_FALSE(presence->is_active());
    }
    EXPECT_EQ(logs.count("discord_presence: IPC connect failed (Discord not running?)") - warned, 1u);
    EXPECT_EQ(logs.count("discord_presence: IPC connect failed again") - again, 2u);
}

// A Discord that has stopped answering does not hold up whoever drops the
// handle (the exit): the thread, waiting on its socket with messages still
// queued, is let go and ends by itself once Discord is gone.
TEST(DiscordPresenceThread, DroppingTheHandleDoesNotWaitForAStalledDiscord) {
    TempDir dir;
    auto discord = std::make_unique<StalledDiscord>(dir.path() / "discord-ipc-0");
    ASSERT_TRUE(discord->listening());
    // Shared with the thread through its client factory: expires when the
    // thread has ended and dropped what it owns.
    auto owned_by_thread = std::make_shared<int>(0);
    const std::weak_ptr<int> thread_alive = owned_by_thread;
    auto presence = discord_presence::start(
        true, [clients = clients_at(discord->path()), token = std::move(owned_by_thread)] { return clients(); });
    ASSERT_TRUE(presence);
    presence->show_track("Song", std::string("Artist"), std::nullopt, std::nullopt, 200'000, 0);
    presence->set_state(2, 1000);  // each a new attempt, each waiting for an answer
    presence->set_state(3, 2000);
    ASSERT_TRUE(wait_until([&] { return discord->accepted() >= 1; }, 10s));

    const auto dropped_at = std::chrono::steady_clock::now();
    presence.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - dropped_at, 3s) << "dropping the handle waited for Discord";
    EXPECT_FALSE(thread_alive.expired());  // still waiting for an answer

    discord.reset();
    EXPECT_TRUE(wait_until([&] { return thread_alive.expired(); }, 30s)) << "the presence thread did not end";
}

// A Discord whose queue of waiting connections is full is given up on after
// the socket's time limit rather than waited for without end.
TEST(DiscordIpcClient, AConnectToADiscordThatStopsAcceptingGivesUp) {
    TempDir dir;
    const auto path = dir.path() / "discord-ipc-0";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    // One connection waits to be accepted, and fills the queue.
    const int waiting = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(waiting, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    discord_ipc::IpcClient client("1187421976352718848", std::vector<std::filesystem::path>{path});
    auto connected = std::async(std::launch::async, [&] { return client.connect(); });
    const bool gave_up = connected.wait_for(15s) == std::future_status::ready;
    // Closing the listener frees a connect still waiting, so the test ends either way.
    ::close(listener);
    const auto result = connected.get();
    ::close(waiting);
    ASSERT_TRUE(gave_up) << "the connect waited past the socket's time limit";
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find(path.string()), std::string::npos) << result.error();
}

}  // namespace
}  // namespace larkspin::test
