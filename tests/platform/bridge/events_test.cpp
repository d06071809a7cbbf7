/*
 * Drives the bridge's /events WebSocket from both ends: the app emits on one side, and an
 * EventsClient reads and writes frames on the other. Messages are JSON objects with an event name
 * and a payload. The tests follow events in both directions, then the handshake's refusals, a
 * client that does not read, and a stop while a call and a socket are open.
 */
#include <gtest/gtest.h>

#include "support/json_value.hpp"

#include "bridge_fixture.hpp"
#include "events_client.hpp"

namespace larkspin::test {
namespace {

TEST_F(BridgeTest, EventsTravelBothWaysOverTheWebSocket) {
    EventRecorder recorder(*harness_.app().events);
    EventsClient client(port());
    ASSERT_EQ(client.open(auth({{"Origin", origin()}})), 101u);
    EXPECT_TRUE(client.accept_ok());
    // The session is registered once the handshake is done; an event emitted
    // from here on reaches it.
    harness_.app().emit("tasks:changed", R"([{"id":1,"kind":"scan"}])");
    harness_.app().emit("player:tick", "");
    auto first = client.read();
    ASSERT_TRUE(first);
    // Both sides are parsed, so key order and spacing in the message do not matter.
    EXPECT_EQ(test::parse_json(*first), test::parse_json(R"({"event":"tasks:changed","payload":[{"id":1,"kind":"scan"}]})"));
    auto second = client.read();
    ASSERT_TRUE(second);
    EXPECT_EQ(test::parse_json(*second), test::parse_json(R"({"event":"player:tick","payload":null})"));

    // write returns an error code, so false means the frame was sent.
    ASSERT_FALSE(client.write(R"({"event":"app://ready","payload":{"window":"main"}})"));
    const auto ready = recorder.wait_for("app://ready");
    ASSERT_TRUE(ready);
    EXPECT_EQ(test::parse_json(ready->payload_json), test::parse_json(R"({"window":"main"})"));
    // What the page emits goes to every listener, the page included.
    auto echoed = client.read();
    ASSERT_TRUE(echoed);
    EXPECT_EQ(test::parse_json(*echoed)["event"], "app://ready");
}

TEST_F(BridgeTest, EventsHandshakeIsGuarded) {
    // An Origin without a token is a 401, and a foreign Origin is a 403 even with auth. The
    // cookie, whose name includes the port, is enough by itself.
    const std::pair<Headers, unsigned> cases[] = {
        {{}, 401u},
        {{{"Origin", origin()}}, 401u},
        {auth({{"Origin", "http://evil.example"}}), 403u},
        {{{"Cookie", "larkspin_token_" + std::to_string(port()) + "=" + harness_.token()}}, 101u},
    };
    for (const auto& [headers, status] : cases) {
        EventsClient client(port());
        EXPECT_EQ(client.open(headers), status);
    }
}

TEST_F(BridgeTest, SlowEventsClientIsDroppedWithoutBlockingEmitters) {
    EventsClient slow(port());
    ASSERT_EQ(slow.open(auth()), 101u);
    // Emit far more than the kernel buffers and the session's queue hold, without
    // reading: every emit returns, and the session is dropped.
    const std::string payload = wire::to_json(std::string(16 * 1024, 'p'));
    // 2000 payloads of 16 KiB come to about 31 MiB, emitted on this thread, so a blocking emit
    // would hang the test here.
    for (int i = 0; i < 2000; ++i) harness_.app().emit("flood", payload);
    std::size_t received = 0;
    while (slow.read()) ++received;
    // The loop drains what was sent before the drop; a full count would mean that nothing was cut
    // off.
    EXPECT_LT(received, 2000u) << "the slow client should have been dropped";

    // Other clients are unaffected.
    EventsClient fresh(port());
    ASSERT_EQ(fresh.open(auth()), 101u);
    harness_.app().emit("after", "1");
    const auto message = fresh.read();
    ASSERT_TRUE(message);
    EXPECT_EQ(test::parse_json(*message)["event"], "after");
}

TEST_F(BridgeTest, StopClosesEverythingAndIsIdempotent) {
    // Asked for before the call is made, so that the held call is not missed.
    auto held = stub_.next_held();
    auto pending = std::async(std::launch::async, [&] { return call("/ipc/hold", "{}"); });
    // Makes sure the call is inside the bridge before stop; otherwise stop could come before the
    // request.
    ASSERT_EQ(held.wait_for(kTimeout), std::future_status::ready);
    EventsClient events(port());
    ASSERT_EQ(events.open(auth()), 101u);

    const auto port_before = port();
    harness_.server().stop();
    harness_.server().stop();
    EXPECT_FALSE(std::filesystem::exists(harness_.info_file()));

    ASSERT_EQ(pending.wait_for(kTimeout), std::future_status::ready);
    EXPECT_TRUE(pending.get().error) << "the pending call's connection is closed";
    EXPECT_FALSE(events.read());
    // connect returns an error code, so true means the old port no longer accepts.
    EXPECT_TRUE(TestClient(port_before).connect());
    EXPECT_EQ(bridge::run_call_client("echo", "{}", harness_.info_file()), bridge::kCallNotRunning);
    // The answer comes after its connection has closed, and completing the call this late must
    // still be harmless.
    held.get().succeed("null");
}

}  // namespace
}  // namespace larkspin::test
