/*
 * Checks that the loudness notice is a bare signal with null as its payload, and that sending it
 * without an event bus does nothing.
 */
#include "app/player/loudness_changed.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "platform/framework/app_handle.hpp"

namespace larkspin::player {
namespace {

TEST(LoudnessChanged, EmitsANullPayloadAndToleratesNoBus) {
    framework::AppHandle app;
    emit_loudness_changed(app);  // no bus yet: nothing happens
    app.events = framework::EventBus::create();
    std::vector<framework::Event> seen;
    auto sub = app.events->listen("", [&](const framework::Event& e) { seen.push_back(e); });
    emit_loudness_changed(app);
    // The call made before the bus existed leaves no event behind.
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].name, "player:loudness-changed");
    EXPECT_EQ(seen[0].payload_json, "null");
}

}  // namespace
}  // namespace larkspin::player
