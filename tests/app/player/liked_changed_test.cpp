/*
 * Checks that a changed like goes out on the event bus with the track's id and new state as JSON,
 * and that an app handle without a bus is tolerated.
 */
#include "app/player/liked_changed.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/wire/codec.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::track {
namespace {

TEST(LikedChanged, EmitsTheTrackIdAndTheNewState) {
    framework::AppHandle app;
    emit_liked_changed(app, 1, true);  // no bus yet: nothing happens
    app.events = framework::EventBus::create();
    std::vector<framework::Event> seen;
    auto sub = app.events->listen("", [&](const framework::Event& e) { seen.push_back(e); });
    emit_liked_changed(app, 42, true);
    emit_liked_changed(app, 7, false);
    // Three calls but two events: the one made before the bus existed is dropped, not delivered
    // later.
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0].name, "track:liked-changed");
    EXPECT_EQ(seen[0].payload_json, R"({"trackId":42,"liked":true})");
    EXPECT_EQ(seen[1].payload_json, R"({"trackId":7,"liked":false})");
    EXPECT_EQ(wire::to_json(LikeChange{42, true}), seen[0].payload_json);
}

}  // namespace
}  // namespace larkspin::track
