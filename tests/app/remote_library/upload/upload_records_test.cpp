// The server's upload answers as the uploader reads them: both forms, the
// order in which missing keys are named, and the values each field refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/remote_library/upload/upload_records.hpp"
#include "app/remote_library/upload/upload_track.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::remote_library::upload {
namespace {

// "ok" or the reader's message without its position.
template <class T>
std::string outcome(const std::string& text) {
    auto read = wire::from_json<T>(text);
    if (read) return "ok";
    // Without a position in the message, find gives npos and substr keeps the whole text.
    const auto at = read.error().find(" at line ");
    return read.error().substr(0, at);
}

// Both forms must fill the same record, and a field that is left out must read as absent, not as
// an empty value.
TEST(UploadRecords, VerdictsReadInBothFormsTheArrayMayEndAfterTheDecision) {
    // In the array form a field is known by its place alone. The checks below read the first,
    // second and fifth places (s1, 2 and 99), so a shifted field order would show.
    const std::string session = R"(["s1",2,8,4,99])";
    // The track and the session may be missing from an object and may be left
    // off the end of an array; the hash and the decision may not.
    for (const char* text : {R"({"full_hash":"h","decision":"accepted"})", R"(["h","accepted"])"}) {
        auto read = wire::from_json<WireVerdict>(text);
        ASSERT_TRUE(read) << text << ": " << read.error();
        EXPECT_EQ(read->full_hash, "h");
        EXPECT_EQ(read->decision, "accepted");
        EXPECT_FALSE(read->track_id) << text;
        EXPECT_FALSE(read->session) << text;
    }
    // An array may also stop after the track id, which leaves just the session absent.
    auto with_track = wire::from_json<WireVerdict>(R"(["h","present","t-9"])");
    ASSERT_TRUE(with_track) << with_track.error();
    EXPECT_EQ(with_track->track_id, std::optional<std::string>("t-9"));
    EXPECT_FALSE(with_track->session);

    // An explicit null in an optional place reads the same as leaving the place off.
    auto nulls = wire::from_json<WireVerdict>(R"(["h","accepted",null,null])");
    ASSERT_TRUE(nulls) << nulls.error();
    EXPECT_FALSE(nulls->track_id);
    EXPECT_FALSE(nulls->session);

    // One list may mix the forms, since each element is read by its own shape. The last verdict
    // names its decision before its hash to show that key order in an object does not matter.
    auto whole = wire::from_json<NegotiateResponse>(R"({"verdicts":[["h","present","t-9",null],["g","accepted",null,)" +
                                                    session + R"(],{"decision":"too_large","full_hash":"f"}]})");
    ASSERT_TRUE(whole) << whole.error();
    ASSERT_EQ(whole->verdicts.size(), 3u);
    EXPECT_EQ(whole->verdicts[0].track_id, std::optional<std::string>("t-9"));
    ASSERT_TRUE(whole->verdicts[1].session);
    EXPECT_EQ(whole->verdicts[1].session->session_id, "s1");
    EXPECT_EQ(whole->verdicts[1].session->next_chunk, 2);
    EXPECT_EQ(whole->verdicts[1].session->expires_at, 99);
    EXPECT_EQ(whole->verdicts[2].decision, "too_large");

    auto committed = wire::from_json<WireCommitted>(R"(["t-1","abc"])");
    ASSERT_TRUE(committed) << committed.error();
    EXPECT_EQ(committed->track_id, "t-1");
    EXPECT_EQ(committed->full_hash, "abc");
}

// Each reader turns its failure into text through outcome, so accepted and refused inputs can
// share one table and "ok" marks the accepted one.
TEST(UploadRecords, WhatEachRecordRefuses) {
    struct Case {
        // The function type hides which record is read, so cases for four different records fit in
        // one array.
        std::function<std::string(const std::string&)> read;
        std::string text;
        std::string want;
    };
    const auto verdict = outcome<WireVerdict>;
    const auto negotiate = outcome<NegotiateResponse>;
    const auto session = outcome<WireSession>;
    const auto committed = outcome<WireCommitted>;
    // The length errors count the elements found and name the record's full size: ["h"] reports 1
    // against 4, although two elements would be enough for a verdict. 1e3 is refused for being
    // written as a floating-point number, even though its value is whole, and 9223372036854775808
    // is 2^63, one past the largest signed 64-bit value. The last case shows that a key the record
    // does not know is skipped whatever its value.
    const Case cases[] = {
        {verdict, R"(["h"])", "invalid length 1, expected struct WireVerdict with 4 elements"},
        {negotiate, "[]", "invalid length 0, expected struct NegotiateResponse with 1 element"},
        {session, R"(["s",1,2,3])", "invalid length 4, expected struct WireSession with 5 elements"},
        {committed, R"(["t"])", "invalid length 1, expected struct WireCommitted with 2 elements"},
        // The first missing key in the record's order is the one named.
        {verdict, "{}", "missing field `full_hash`"},
        {verdict, R"({"full_hash":"h"})", "missing field `decision`"},
        {session, R"({"expires_at":1,"chunk_bytes":4})", "missing field `session_id`"},
        {committed, "{}", "missing field `track_id`"},
        {negotiate, "{}", "missing field `verdicts`"},
        // Neither an object nor an array.
        {verdict, R"("h")", "invalid type: string \"h\", expected struct WireVerdict"},
        {session, "7", "invalid type: integer `7`, expected struct WireSession"},
        {negotiate, R"({"verdicts":{}})", "invalid type: map, expected a sequence"},
        // Whole numbers in the signed 64-bit range only.
        {session, R"(["s",null,0,4,1])", "invalid type: null, expected i64"},
        {session, R"(["s","1",0,4,1])", "invalid type: string \"1\", expected i64"},
        {session, R"(["s",1.5,0,4,1])", "invalid type: floating point `1.5`, expected i64"},
        {session, R"(["s",1e3,0,4,1])", "invalid type: floating point `1000.0`, expected i64"},
        {session, R"(["s",9223372036854775808,0,4,1])", "invalid value"},
        // Null is a text only for a verdict's track id.
        {verdict, R"({"full_hash":null,"decision":"present"})", "invalid type: null, expected a string"},
        {committed, R"(["t",null])", "invalid type: null, expected a string"},
        {verdict, R"({"full_hash":"h","decision":"present","track_id":null,"extra":[1]})", "ok"},
    };
    for (const auto& c : cases) {
        const std::string got = c.read(c.text);
        // The wanted text is a prefix, so a case such as "invalid value" fixes the kind of error
        // and leaves the rest of the message open.
        EXPECT_TRUE(got.starts_with(c.want)) << c.text << " gave: " << got;
    }
}

TEST(UploadRecords, AnswerElementsWriteEveryKeyInOrder) {
    // The braces fill the report in field order: the uploaded list, the skipped list, then the
    // cancel flag. Skip reasons are written as snake-case words.
    const UploadReport report{{UploadedTrack{7, "t-7", "h7"}},
                              {SkippedUpload{8, UploadSkipReason::TooLarge}, SkippedUpload{9, UploadSkipReason::Failed}},
                              false};
    EXPECT_EQ(wire::to_json(report),
              R"({"uploaded":[{"track_id":7,"remote_track_id":"t-7","full_hash":"h7"}],)"
              R"("skipped":[{"track_id":8,"reason":"too_large"},{"track_id":9,"reason":"failed"}],"cancelled":false})");
    // A missing artist is written as null and its key is kept, so a reader finds the same keys in
    // each candidate.
    EXPECT_EQ(wire::to_json(UploadCandidate{3, "Song", std::nullopt, 1024, "abc", "flac"}),
              R"({"track_id":3,"title":"Song","artist":null,"size":1024,"full_hash":"abc","extension":"flac"})");
}

// The record itself lets the session be absent, because verdicts such as "present" have none. The
// demand for one is therefore a separate step after reading, with its own error text.
TEST(UploadRecords, AnAcceptedVerdictMustCarryItsSession) {
    auto missing = require_session(std::nullopt);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().to_string(), "upload: accepted without a session");
    auto held = require_session(WireSession{"s1", 2, 8, 4, 99});
    // A session that is there passes through with its fields unchanged.
    ASSERT_TRUE(held);
    EXPECT_EQ(held->session_id, "s1");
    EXPECT_EQ(held->next_chunk, 2);
}

}  // namespace
}  // namespace larkspin::remote_library::upload
