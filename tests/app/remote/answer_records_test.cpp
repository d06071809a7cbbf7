// The server's small answers as the client reads them: the ping envelope in both
// forms, the transcoding capacity, and the refusals each record gives, with the
// record names and positions an interface written against them relies on.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/remote/remote_detect.hpp"
#include "app/remote/song_records.hpp"
#include "app/remote/transcode_status.hpp"
#include "core/wire/codec.hpp"
#include "support/read_outcome.hpp"

namespace larkspin::remote {
namespace {

using remote_detect::PingEnvelope;
using remote_detect::PingResponse;

using test::read_outcome;

// A record is read from an object by field name or from an array by position, and keys it doesn't
// know, such as status and version, are passed over. Absence has two levels: an empty object or a
// null response gives an envelope without a response, while a response that lacks type and
// serverVersion gives a PingResponse with both fields unset.
TEST(PingRecords, ReadBothFormsWithEveryFieldOptional) {
    struct Case {
        const char* text;
        PingEnvelope expected;
    };
    // PingResponse{} and bare braces are different expectations. The text [null] leaves the
    // envelope's one position empty, so it equals {}, whereas [[null,null]] holds a response whose
    // two positions are null.
    const Case cases[] = {
        {R"({"subsonic-response":{"status":"ok","version":"1.16.1","type":"Larkspin","serverVersion":"2.0"}})",
         {PingResponse{"Larkspin", "2.0"}}},
        {R"({"subsonic-response":{"status":"ok","version":"1.16.1"}})", {PingResponse{}}},
        {"{}", {}},
        {R"({"subsonic-response":null})", {}},
        {R"([["other","1.0"]])", {PingResponse{"other", "1.0"}}},
        {R"([[null,null]])", {PingResponse{}}},
        {"[null]", {}},
        {R"({"subsonic-response":{"type":null,"serverVersion":"3"}})", {PingResponse{std::nullopt, "3"}}},
    };
    for (const auto& c : cases) {
        auto read = PingEnvelope::from_json(c.text);
        ASSERT_TRUE(read) << c.text << ": " << read.error();
        EXPECT_EQ(*read, c.expected) << c.text;
    }
}

// An optional field may be left out by name but not by position: [["other"]] fails at length 1,
// because the array form of a PingResponse needs both elements even if they are null.
TEST(PingRecords, WhatTheEnvelopeRefuses) {
    const std::pair<const char*, const char*> cases[] = {
        {"[]", "invalid length 0, expected struct PingEnvelope with 1 element"},
        {R"([["other"]])", "invalid length 1, expected struct PingResponse with 2 elements"},
        {"[[]]", "invalid length 0, expected struct PingResponse with 2 elements"},
        {R"({"subsonic-response":{"type":7}})", "invalid type: integer `7`, expected a string"},
        {R"({"subsonic-response":{"serverVersion":2.0}})", "invalid type: floating point `2.0`, expected a string"},
        {R"("pong")", "invalid type: string \"pong\", expected struct PingEnvelope"},
        {R"({"subsonic-response":true})", "invalid type: boolean `true`, expected struct PingResponse"},
        {R"({"subsonic-response":{},"subsonic-response":{}})", "duplicate field `subsonic-response`"},
        {R"({"subsonic-response":{}} x)", "trailing characters"},
        {"", "EOF while parsing a value"},
    };
    for (const auto& [text, want] : cases) {
        const std::string got = read_outcome<PingEnvelope>(text);
        // Only the start of the message is compared, so it may go on after the wanted part. A text
        // accepted by mistake would give "ok", which begins with none of these messages, so that
        // case fails as well.
        EXPECT_TRUE(got.starts_with(want)) << text << " gave: " << got;
    }
}

TEST(ServerAnswerRecords, WhatEachRecordRefuses) {
    struct Case {
        // Each row brings its own reader, so one loop can serve three record types.
        std::function<std::string(const std::string&)> read;
        std::string text;
        std::string want;
    };
    const auto transcode = read_outcome<TranscodeStatus>;
    const auto error_body = read_outcome<ErrorBody>;
    const auto created = read_outcome<Created>;
    // TranscodeStatus, unlike the ping records, needs every field: [false,1,2,3] reads, [true,0,4]
    // is one short. Its active count is an unsigned whole number, so -1 is refused and so is 1.0.
    // ErrorBody can do without a reason, but one that is given must be a string. Created accepts a
    // null url but not a missing id.
    const Case cases[] = {
        {transcode, R"({"available":true,"active":0,"global_limit":4,"per_user_limit":2})", "ok"},
        {transcode, R"([false,1,2,3])", "ok"},
        {transcode, R"({"available":true,"active":-1,"global_limit":4,"per_user_limit":2})", "invalid value: integer `-1`"},
        {transcode, R"({"available":true,"active":1.0,"global_limit":4,"per_user_limit":2})",
         "invalid type: floating point `1.0`, expected u64"},
        {transcode, R"({"active":0,"global_limit":4,"per_user_limit":2})", "missing field `available`"},
        {transcode, R"({"available":true,"active":0,"per_user_limit":2})", "missing field `global_limit`"},
        {transcode, R"({"available":true,"active":0,"global_limit":4})", "missing field `per_user_limit`"},
        {transcode, R"({"available":null,"active":0,"global_limit":4,"per_user_limit":2})",
         "invalid type: null, expected a boolean"},
        {transcode, "[true,0,4]", "invalid length 3, expected struct TranscodeStatus with 4 elements"},
        {error_body, R"({"code":"c","message":"m"})", "ok"},
        {error_body, R"({"code":"c","reason":"r"})", "missing field `message`"},
        {error_body, R"({"message":"m","reason":"r"})", "missing field `code`"},
        {error_body, R"({"code":"c","message":"m","reason":5})", "invalid type: integer `5`, expected a string"},
        {created, R"({"url":null})", "missing field `id`"},
        {created, R"({"id":"p","url":null})", "ok"},
        {created, "[]", "invalid length 0, expected struct Created"},
    };
    for (const auto& c : cases) {
        const std::string got = c.read(c.text);
        EXPECT_TRUE(got.starts_with(c.want)) << c.text << " gave: " << got;
    }
}

}  // namespace
}  // namespace larkspin::remote
