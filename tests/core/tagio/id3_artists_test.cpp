/*
 * Checks which names win when a tag lists artists both in TPE1 and in "Artists" user text frames.
 */
#include "core/tagio/id3_artists.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace larkspin::id3 {
namespace {

using io::id3_frames::Frame;

Frame lead(std::vector<std::string> values) { return Frame{"TPE1", {}, std::move(values)}; }
Frame artists(std::vector<std::string> values) { return Frame{"TXXX", "Artists", std::move(values)}; }

TEST(LeadArtists, TheFirstTpe1FrameAgainstTheArtistsUserTextFrames) {
    struct Case {
        const char* what;
        std::vector<Frame> frames;
        std::optional<std::string> names;
    };
    // User text frames are pooled before the comparison: Carol and Dave come from two frames and
    // beat one TPE1 name by 2 to 1. At 2 to 2 TPE1 wins. A second TPE1 frame adds nothing.
    const Case cases[] = {
        {"one frame, two values", {lead({"Alice", "Bob"})}, "Alice; Bob"},
        {"a second TPE1 frame is not read", {lead({"Alice"}), lead({"Bob"})}, "Alice"},
        {"the user text frames name more", {lead({"Alice"}), artists({"Carol"}), artists({"Dave"})}, "Carol; Dave"},
        {"a tie goes to TPE1", {lead({"Alice", "Bob"}), artists({"Carol", "Dave"})}, "Alice; Bob"},
        {"no artist at all", {Frame{"TIT2", {}, {"Song"}}}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(lead_artists(c.frames), c.names) << c.what;
}

}  // namespace
}  // namespace larkspin::id3
