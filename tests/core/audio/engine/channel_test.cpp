#include "core/audio/engine/channel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "core/audio/doorbell.hpp"

namespace larkspin::audio {
namespace {

// A receiver asleep on another event (room in the sample ring) wakes for a
// command, and for the last sender leaving.
TEST(CommandChannel, SendsAndTheLastSenderRingTheReceiversDoorbell) {
    auto [tx, rx] = command_channel();
    auto bell = std::make_shared<Doorbell>();
    rx.ring_on_send(bell);
    EXPECT_EQ(rx.doorbell(), bell);

    auto ticket = bell->ticket();
    ASSERT_TRUE(tx.send(AudioCmd::Pause{}));
    EXPECT_TRUE(bell->wait_for(ticket, std::chrono::seconds(0)));
    EXPECT_TRUE(rx.try_recv().has_value());

    ticket = bell->ticket();
    tx = CommandSender{};
    EXPECT_TRUE(bell->wait_for(ticket, std::chrono::seconds(0)));
    EXPECT_TRUE(rx.closed());
}

TEST(CommandChannel, AnUnrungDoorbellWaitsOutItsTimeOut) {
    auto [tx, rx] = command_channel();
    const auto bell = rx.doorbell();
    ASSERT_TRUE(bell);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(bell->wait_for(bell->ticket(), std::chrono::milliseconds(20)));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(15));
}

}  // namespace
}  // namespace larkspin::audio
