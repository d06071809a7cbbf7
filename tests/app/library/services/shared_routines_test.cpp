// Routines that commands of several areas share: the music-server
// ping classification, position clamping and the untaken candidates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/library/services/shared/list_picks.hpp"
#include "app/library/services/shared/remote_detect.hpp"
#include "app/library/services/smart_rules/custom_update.hpp"

namespace larkspin::library {
namespace {

TEST(RemoteDetect, ClassifiesThePingAnswer) {
    using remote_detect::ServerClassification;
    using remote_detect::ServerKind;
    struct Case {
        const char* body;
        ServerClassification expected;
    };
    const Case cases[] = {
        {R"({"subsonic-response":{"status":"ok","type":"LARKSPIN","serverVersion":"1.2"}})",
         {ServerKind::CompanionServer, std::nullopt, "1.2"}},
        {R"( {"subsonic-response":{}} )", {ServerKind::UnnamedSubsonic, std::nullopt, std::nullopt}},
        {R"({"other":1,"subsonic-response":{"type":"navidrome","serverVersion":"0.50"}})",
         {ServerKind::NamedSubsonic, "navidrome", "0.50"}},
        {R"({"subsonic-response":{"type":"larkspin2"}})", {ServerKind::NamedSubsonic, "larkspin2", std::nullopt}},
    };
    for (const auto& c : cases) {
        const auto got = remote_detect::classify_answer(c.body);
        ASSERT_TRUE(got) << c.body;
        EXPECT_EQ(*got, c.expected) << c.body;
    }
    for (const char* body : {"<html><body>Hello</body></html>", R"({"status":"ok"})", R"({"subsonic-response":{}} x)",
                             R"({"subsonic-response":{"type":7}})", ""}) {
        const auto got = remote_detect::classify_answer(body);
        ASSERT_FALSE(got) << body;
        EXPECT_EQ(got.error().to_string(), "this URL did not answer like a music server") << body;
    }
}

TEST(QueueEdit, ClampsIntoTheQueue) {
    EXPECT_EQ(queue_edit::clamp_index(-5, 9), 0);
    EXPECT_EQ(queue_edit::clamp_index(12, 9), 9);
    EXPECT_EQ(queue_edit::clamp_index(4, 9), 4);
    EXPECT_EQ(queue_edit::clamp_index(3, 0), 0);
}

TEST(SkipTaken, ListsTheUntakenCandidatesFromTheStart) {
    const std::vector<std::string> candidates = {"a", "b", "c", "d"};
    const auto untaken = skip_taken(candidates, {false, true, false, false}, 1);
    ASSERT_EQ(untaken.size(), 2u);
    EXPECT_EQ(untaken[0], &candidates[2]);
    EXPECT_EQ(untaken[1], &candidates[3]);
}

TEST(ReconciliationLinks, CountOnlyExactlyConfirmed) {
    struct Link {
        std::string status;
    };
    EXPECT_EQ(reconciliation::count_confirmed(std::vector<Link>{{"confirmed"}, {"Confirmed"}, {"pending"}, {"confirmed "},
                                                                {"confirmed"}}),
              2u);
}

TEST(CustomSmartPlaylistUpdate, DefaultsAndSerialiseError) {
    EXPECT_EQ(smart_playlists::colour_or_default(std::nullopt), "violet");
    EXPECT_EQ(smart_playlists::icon_or_default(std::nullopt), "sparkles");
    EXPECT_EQ(smart_playlists::colour_or_default("teal"), "teal");
    EXPECT_EQ(smart_playlists::icon_or_default("star"), "star");
    EXPECT_EQ(smart_playlists::rules_serialize_error("key must be a string").to_string(),
              "smart rules serialize: key must be a string");
}

}  // namespace
}  // namespace larkspin::library
