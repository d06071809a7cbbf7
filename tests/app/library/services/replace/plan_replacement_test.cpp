// The order of the refusals and the duration tolerance, on the facts alone.
#include "app/library/services/replace/plan_replacement.hpp"

#include <gtest/gtest.h>

#include "app/library/services/replace/replace_records.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::library::replace {
namespace {

// Builds the facts of a replacement by hand and compares the JSON of the first refusal they lead
// to, so no file, database or engine takes part. allowed() gives facts that pass while the two
// durations are close enough, a test spoils what it needs, and refusal_json() runs the result
// through first_refusal() and the wire codec. Because the comparison is on text, refusal kinds,
// key order and carried values are pinned together with the decision.
RefusalFacts allowed(std::int64_t current_ms, std::int64_t replacement_ms) {
    RefusalFacts f;
    f.is_audio = true;
    f.current_ms = current_ms;
    f.replacement_ms = replacement_ms;
    f.destination = "/music/Song.flac";
    return f;
}

// An absent refusal becomes the text null, so a case table can hold both outcomes as plain
// strings.
std::string refusal_json(const RefusalFacts& facts) {
    const auto refusal = first_refusal(facts);
    return refusal ? wire::to_json(*refusal) : "null";
}

// A new file that cannot be read has no facts and refuses nothing yet.
TEST(ReplacementCheckRecord, KeysInOrderWithAbsentValuesNull) {
    const ReplacementCheck check{AudioProbe{"/m/a.mp3", "MP3", 1000, 44100, std::nullopt}, std::nullopt,
                                 "/m/a.flac", false, std::nullopt};
    EXPECT_EQ(wire::to_json(check),
              R"({"current":{"path":"/m/a.mp3","codec":"MP3","duration_ms":1000,"sample_rate":44100,)"
              R"("bit_depth":null},"replacement":null,"target_path":"/m/a.flac","adopts":false,"refusal":null})");
}

TEST(ReplaceRefusals, DurationsWithinOnePercentButAtLeastTwoSecondsPass) {
    struct Case {
        std::int64_t current;
        std::int64_t replacement;
        const char* refusal;
    };
    // The bound itself passes and one millisecond more refuses, in both directions: 600000 allows
    // 6000, so 606000 passes while 606001 and 593999, each 6001 away, do not. A current length of
    // 0 still gets the two-second floor.
    const Case cases[] = {
        {180000, 182000, "null"},  // 1 % is only 1800 ms: two seconds hold
        {180000, 178000, "null"},
        {180000, 182001, R"({"kind":"duration_mismatch","current_ms":180000,"replacement_ms":182001})"},
        {600000, 606000, "null"},
        {600000, 606001, R"({"kind":"duration_mismatch","current_ms":600000,"replacement_ms":606001})"},
        {600000, 593999, R"({"kind":"duration_mismatch","current_ms":600000,"replacement_ms":593999})"},
        {0, 2000, "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal_json(allowed(c.current, c.replacement)), c.refusal) << c.current << " vs " << c.replacement;
    }
    EXPECT_EQ(duration_tolerance_ms(180000), 2000);
    // The percentage is cut to whole milliseconds: 600099 / 100 is 6000.99 and counts as 6000.
    EXPECT_EQ(duration_tolerance_ms(600099), 6000);
}

TEST(ReplaceRefusals, TheFirstThatAppliesHidesTheOthers) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; each edits the
        // facts it is handed.
        void (*spoil)(RefusalFacts&);
        const char* refusal;
    };
    // Each case spoils every fact from its own refusal on, so only the order decides.
    const Case cases[] = {
        {"playing", [](RefusalFacts& f) {
             f.playing = f.source_is_current = f.target_taken = true;
             f.is_audio = false;
         },
         R"({"kind":"playing"})"},
        {"same file", [](RefusalFacts& f) {
             f.source_is_current = f.target_taken = true;
             f.replacement_ms.reset();
         },
         R"({"kind":"same_file"})"},
        {"not indexed", [](RefusalFacts& f) {
             f.is_audio = false;
             f.target_taken = true;
         },
         R"({"kind":"not_audio"})"},
        {"not probed", [](RefusalFacts& f) {
             // A missing replacement length gives the same refusal as a file that is not audio,
             // and must be caught before the durations are compared.
             f.replacement_ms.reset();
             f.target_taken = true;
         },
         R"({"kind":"not_audio"})"},
        {"duration", [](RefusalFacts& f) {
             f.replacement_ms = 1;
             f.target_taken = true;
         },
         R"({"kind":"duration_mismatch","current_ms":180000,"replacement_ms":1})"},
        {"taken", [](RefusalFacts& f) { f.target_taken = true; },
         R"({"kind":"target_taken","path":"/music/Song.flac"})"},
        {"none", [](RefusalFacts&) {}, "null"},
    };
    for (const auto& c : cases) {
        // Fresh facts for each case keep one case's spoiling out of the next; equal lengths mean
        // the untouched facts refuse nothing, which the last case confirms.
        RefusalFacts facts = allowed(180000, 180000);
        c.spoil(facts);
        EXPECT_EQ(refusal_json(facts), c.refusal) << c.name;
    }
}

// What both sides and the old file's fate write: every key, absent values as
// null, the fate's kind first.
TEST(ReplaceRecords, ProbeAndOldFileWriteEveryKeyInOrder) {
    EXPECT_EQ(wire::to_json(AudioProbe{"/m/a.flac", "flac", 180000, 44100, std::nullopt}),
              R"({"path":"/m/a.flac","codec":"flac","duration_ms":180000,"sample_rate":44100,"bit_depth":null})");
    EXPECT_EQ(wire::to_json(OldFileOutcome{fate::Trashed{}}), R"({"kind":"trashed"})");
    EXPECT_EQ(wire::to_json(OldFileOutcome{fate::KeptAside{"/m/a.old.flac", "no trash here"}}),
              R"({"kind":"kept_aside","path":"/m/a.old.flac","message":"no trash here"})");
}

}  // namespace
}  // namespace larkspin::library::replace
