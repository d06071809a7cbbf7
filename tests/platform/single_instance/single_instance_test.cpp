// The lock and the hand-over between two launches, over a real socket.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/single_instance/single_instance.hpp"
#include "support/descriptors_exhausted.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin::single_instance {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(SingleInstance, PayloadRoundTrip) {
    const HandOver cases[] = {
        {"/home/u/music", {"/usr/bin/larkspin", "a|b.flac", "two words.mp3"}},
        {"", {"/usr/bin/larkspin", "x.ogg"}},  // working directory unreadable
        {"/", {"/usr/bin/larkspin"}},
        {"/w", {"/usr/bin/larkspin", ""}},
    };
    for (const auto& h : cases) {
        const auto decoded = decode_payload(kKindZeroSeparated, encode_payload(h));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, h);
    }
    EXPECT_EQ(encode_payload(cases[1]), std::string("\0/usr/bin/larkspin\0x.ogg", 24));

    const auto old = decode_payload(kKindBarSeparated, std::string("/w|prog|a.mp3\0ignored", 21));
    ASSERT_TRUE(old);
    EXPECT_EQ(*old, (HandOver{"/w", {"prog", "a.mp3"}}));
    EXPECT_FALSE(decode_payload(7, "x"));
}

// Collects hand-overs received by a guard.
struct Received {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<HandOver> all;
    void add(HandOver h) {
        std::lock_guard lock(mutex);
        all.push_back(std::move(h));
        cv.notify_all();
    }
};

// Connects the Unix socket `fd` to the instance socket in `folder`.
bool connect_to_instance(int fd, const fs::path& folder) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, (folder / "instance.sock").c_str(), sizeof address.sun_path - 1);
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

TEST(SingleInstance, SecondLaunchHandsOverAndTheFirstKeepsTheLock) {
    test::TempDir dir;
    const auto folder = dir.path() / "data" / "app.larkspin" / "larkspin";
    auto first = acquire_or_hand_over(folder, HandOver{"/a", {"prog"}});
    ASSERT_TRUE(first.guard);
    EXPECT_FALSE(first.another_instance);
    // The data folder stays as it was made; the lock and the socket in it are private.
    for (const char* name : {"instance.lock", "instance.sock"})
        EXPECT_EQ(fs::symlink_status(folder / name).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << name;

    Received received;
    first.guard->listen([&](HandOver h) { received.add(std::move(h)); });

    const HandOver second{"/music", {"prog", "song.flac", "a|b.mp3"}};
    auto outcome = acquire_or_hand_over(folder, second);
    EXPECT_EQ(outcome.another_instance, HandOverResult::Handled);
    EXPECT_FALSE(outcome.guard);
    // The second returns only once the first has handled the hand-over.
    {
        std::lock_guard lock(received.mutex);
        ASSERT_EQ(received.all.size(), 1u);
        EXPECT_EQ(received.all[0], second);
    }

    // Released with the guard: the next launch is the first again.
    first.guard.reset();
    auto next = acquire_or_hand_over(folder, HandOver{"/b", {"prog"}});
    EXPECT_TRUE(next.guard);
}

// The light launch check: it hands over to a running instance, and with none
// running it makes nothing (not even the data folder) and leaves the lock free
// for the full start.
TEST(SingleInstance, LightCheckHandsOverOnlyWhenAnInstanceRuns) {
    test::TempDir dir;
    const auto folder = dir.path() / "data" / "larkspin";
    EXPECT_FALSE(hand_over_if_running(folder, HandOver{"/a", {"prog", "x.flac"}}));
    EXPECT_FALSE(fs::exists(folder));
    auto first = acquire_or_hand_over(folder, HandOver{"/a", {"prog"}});
    ASSERT_TRUE(first.guard);
    // A lock file nobody holds (a player that ended) is no running instance either.
    {
        auto ended = std::move(first.guard);
    }
    EXPECT_FALSE(hand_over_if_running(folder, HandOver{"/a", {"prog"}}));
    first = acquire_or_hand_over(folder, HandOver{"/a", {"prog"}});
    ASSERT_TRUE(first.guard);

    Received received;
    first.guard->listen([&](HandOver h) { received.add(std::move(h)); });
    const HandOver second{"/music", {"prog", "song.flac"}};
    EXPECT_EQ(hand_over_if_running(folder, second), HandOverResult::Handled);
    {
        std::lock_guard lock(received.mutex);
        ASSERT_EQ(received.all.size(), 1u);
        EXPECT_EQ(received.all[0], second);
    }
    // The check never took the lock from the first.
    EXPECT_TRUE(acquire_or_hand_over(folder, HandOver{"/b", {"prog"}}).another_instance);
}

TEST(SingleInstance, WaitsForAFirstInstanceStillStarting) {
    test::TempDir dir;
    const auto folder = dir.path() / "rt";
    auto first = acquire_or_hand_over(folder, HandOver{"/a", {"prog"}});
    ASSERT_TRUE(first.guard);
    Received received;
    // The first starts listening a while after the second began to look.
    std::thread late([&] {
        std::this_thread::sleep_for(200ms);
        first.guard->listen([&](HandOver h) { received.add(std::move(h)); });
    });
    auto outcome = acquire_or_hand_over(folder, HandOver{"/c", {"prog", "x.flac"}});
    late.join();
    EXPECT_TRUE(outcome.another_instance);
    std::lock_guard lock(received.mutex);
    ASSERT_EQ(received.all.size(), 1u);
    EXPECT_EQ(received.all[0].args.back(), "x.flac");
}

TEST(SingleInstance, GivesUpWhenTheRunningInstanceNeverAnswers) {
    test::TempDir dir;
    const auto folder = dir.path() / "rt";
    auto first = acquire_or_hand_over(folder, HandOver{"/a", {"prog"}});
    ASSERT_TRUE(first.guard);
    // Never listens: the second looks a few times, then ends all the same.
    Waits quick;
    quick.looks = 3;
    quick.look_interval = 5ms;
    quick.send_timeout = 200ms;
    auto outcome = acquire_or_hand_over(folder, HandOver{"/c", {"prog"}}, quick);
    EXPECT_EQ(outcome.another_instance, HandOverResult::Unreachable);
    EXPECT_EQ(hand_over_if_running(folder, HandOver{"/c", {"prog"}}, quick), HandOverResult::Unreachable);

    // A socket with nobody behind it (the first was killed): the lock is free, so
    // a new launch takes over and replaces the stale socket.
    first.guard.reset();
    auto taken = acquire_or_hand_over(folder, HandOver{"/d", {"prog"}});
    EXPECT_TRUE(taken.guard);
}

// A first instance under a fresh data folder, taking hand-overs.
class ListeningInstance : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(first.guard);
        first.guard->listen([this](HandOver h) { received.add(std::move(h)); });
    }

    test::TempDir dir;
    const fs::path folder = dir.path() / "rt";
    Received received;  // outlives the guard, whose thread hands over into it
    Outcome first = acquire_or_hand_over(folder, HandOver{"/a", {"prog"}});
};

// A running instance out of file descriptors closes a launch's connection at
// once instead of spinning on it, and takes the next hand-over once it has
// descriptors again.
TEST_F(ListeningInstance, OutOfDescriptorsTheInstanceTurnsALaunchAwayAndGoesOn) {
    const int launch = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(launch, 0);
    {
        test::DescriptorsExhausted exhausted;
        ASSERT_TRUE(connect_to_instance(launch, folder));
        const bool closed = test::wait_until(
            [&] {
                pollfd readable{launch, POLLIN, 0};
                char byte;
                return ::poll(&readable, 1, 0) == 1 && ::recv(launch, &byte, 1, MSG_DONTWAIT) <= 0;
            },
            5s);
        EXPECT_TRUE(closed) << "the launch's connection was left waiting";
    }
    ::close(launch);
    const HandOver next{"/m", {"prog", "next.flac"}};
    EXPECT_EQ(hand_over_if_running(folder, next), HandOverResult::Handled);
    std::lock_guard lock(received.mutex);
    ASSERT_EQ(received.all.size(), 1u);
    EXPECT_EQ(received.all[0], next);
}

// A data folder too deep for a socket address still takes hand-overs: the
// socket is bound and reached through a handle of its folder.
TEST(SingleInstance, HandsOverInADataFolderTooDeepForASocketAddress) {
    test::TempDir dir;
    const auto folder = dir.path() / std::string(100, 'd') / std::string(100, 'e');
    ASSERT_GT((folder / "instance.sock").native().size(), sizeof(sockaddr_un::sun_path));
    auto first = acquire_or_hand_over(folder, HandOver{"/a", {"prog"}});
    ASSERT_TRUE(first.guard);
    Received received;
    first.guard->listen([&](HandOver h) { received.add(std::move(h)); });
    const HandOver second{"/m", {"prog", "deep.flac"}};
    EXPECT_EQ(hand_over_if_running(folder, second), HandOverResult::Handled);
    std::lock_guard lock(received.mutex);
    ASSERT_EQ(received.all.size(), 1u);
    EXPECT_EQ(received.all[0], second);
}

TEST_F(ListeningInstance, IgnoresMessagesThatAreNotHandOvers) {

    const auto send_raw = [&](std::uint32_t kind, std::uint32_t length, const std::string& body) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_TRUE(connect_to_instance(fd, folder));
        const std::uint32_t header[2] = {kind, length};
        EXPECT_EQ(::send(fd, header, sizeof header, MSG_NOSIGNAL), 8);
        ::send(fd, body.data(), body.size(), MSG_NOSIGNAL);
        char answer = 0;
        const auto n = ::recv(fd, &answer, 1, 0);
        ::close(fd);
        return n;
    };
    EXPECT_EQ(send_raw(99, 3, "abc"), 0);                   // another kind: closed without an answer
    EXPECT_EQ(send_raw(kKindZeroSeparated, 1u << 30, ""), 0);  // oversized: refused
    EXPECT_EQ(send_raw(kKindZeroSeparated, 9, std::string("/w\0prog\0a", 9)), 1);
    std::lock_guard lock(received.mutex);
    ASSERT_EQ(received.all.size(), 1u);
    EXPECT_EQ(received.all[0], (HandOver{"/w", {"prog", "a"}}));
}

}  // namespace
}  // namespace larkspin::single_instance
