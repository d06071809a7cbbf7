// The event bus delivers each event to every listener of its name and to those
// of every name, on the emitting thread; a listener that throws is logged and
// passed over, so the others still hear of the event and the emitter goes on.
#include "platform/framework/event_bus.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/log_capture.hpp"

namespace larkspin::framework {
namespace {

TEST(EventBus, AThrowingListenerIsLoggedAndTheOthersStillHearTheEvent) {
    auto bus = EventBus::create();
    std::vector<std::string> heard;
    auto first = bus->listen("player:state", [&](const Event& e) { heard.push_back("first " + e.payload_json); });
    const auto thrower = bus->listen("player:state", [](const Event&) { throw std::runtime_error("listener broke"); });
    const auto silent = bus->listen("", [](const Event&) { throw 7; });
    const auto every = bus->listen("", [&](const Event& e) { heard.push_back("every " + e.name); });
    const auto other = bus->listen("tasks:changed", [&](const Event&) { heard.push_back("other"); });

    auto& log = test::LogCapture::instance();
    const auto failed_before = log.count("an event listener failed");
    EXPECT_NO_THROW(bus->emit("player:state", R"({"state":"playing"})"));
    EXPECT_EQ(heard, (std::vector<std::string>{R"(first {"state":"playing"})", "every player:state"}));
    EXPECT_EQ(log.count("an event listener failed"), failed_before + 2);
    EXPECT_NE(log.text().find("err=\"listener broke\""), std::string::npos) << log.text();

    // A dropped subscription hears nothing more.
    { const Subscription gone = std::move(first); }
    heard.clear();
    bus->emit("player:state", "{}");
    EXPECT_EQ(heard, (std::vector<std::string>{"every player:state"}));
}

}  // namespace
}  // namespace larkspin::framework
