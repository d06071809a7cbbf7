/*
 * Fixes the JSON form of the config, status and label records in both directions. Writing follows
 * a set key order and keeps unset values as null. Reading accepts keys in any order but refuses
 * missing fields and numbers that do not fit, with a message that says what was wrong.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dlna/dlna_records.hpp"
#include "core/wire/codec.hpp"

namespace larkspin {
namespace {

using dlna::DlnaConfig;

TEST(DlnaRecords, ConfigReadsStrictlyAndWritesInKeyOrder) {
    EXPECT_EQ(wire::to_json(DlnaConfig{true, "Home", 8200}), R"({"enabled":true,"server_name":"Home","port":8200})");
    // The unknown key "other" is skipped rather than refused.
    EXPECT_EQ(wire::from_json<DlnaConfig>(R"({"port":0,"server_name":"x","enabled":false,"other":1})"),
              (DlnaConfig{false, "x", 0}));
    // An array is read by position, and 65535 is the largest port that fits.
    EXPECT_EQ(wire::from_json<DlnaConfig>(R"([true,"Home",65535])"), (DlnaConfig{true, "Home", 65535}));
    struct Case {
        std::string json;
        std::string error_part;
    };
    // Only part of each message is compared. A fractional port is an error rather than being
    // rounded, and a short array is reported by the number of elements expected.
    for (const auto& c : std::vector<Case>{
             {R"({"enabled":true,"server_name":"Home","port":70000})", "invalid value: integer `70000`, expected u16"},
             {R"({"enabled":true,"server_name":"Home","port":-1})", "invalid value: integer `-1`, expected u16"},
             {R"({"enabled":true,"server_name":"Home","port":8200.5})", "expected u16"},
             {R"({"enabled":true,"server_name":"Home"})", "missing field `port`"},
             {R"([true,"Home"])", "struct DlnaConfig with 3 elements"},
         }) {
        const auto read = wire::from_json<DlnaConfig>(c.json);
        ASSERT_FALSE(read) << c.json;
        EXPECT_NE(read.error().find(c.error_part), std::string::npos) << c.json << ": " << read.error();
    }
}

TEST(DlnaRecords, StatusAndLabels) {
    EXPECT_EQ(wire::to_json(dlna::DlnaStatus{}),
              R"({"enabled":false,"running":false,"server_name":"","bound_url":null,"last_error":null})");
    // The initializer follows the member order, with the texts first and the two flags last, while
    // the JSON starts with enabled.
    EXPECT_EQ(wire::to_json(dlna::DlnaStatus{"Den", "http://1.2.3.4:5", "SSDP: x", true, true}),
              R"({"enabled":true,"running":true,"server_name":"Den","bound_url":"http://1.2.3.4:5","last_error":"SSDP: x"})");
    EXPECT_EQ(wire::from_json<dlna::RootLabels>(
                  R"({"artists":"a","albums":"b","genres":"c","playlists":"d","folders":"e"})"),
              (dlna::RootLabels{"a", "b", "c", "d", "e"}));
    // Labels have no defaults on reading, so leaving out folders fails the whole read.
    EXPECT_FALSE(wire::from_json<dlna::RootLabels>(R"({"artists":"a","albums":"b","genres":"c","playlists":"d"})"));
}

}  // namespace
}  // namespace larkspin
