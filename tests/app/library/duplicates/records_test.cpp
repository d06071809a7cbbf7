// How a refused duplicate shows in the trash warnings: the name alone, or the
// name with its reason quoted; and the duplicate and trash answers as the
// interface reads them: every key in order, the refusal's kind first.
#include "app/library/duplicates/records.hpp"

#include <gtest/gtest.h>

#include "app/library/artists/artist_split.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::library::duplicates {
namespace {

TEST(TrashRefusal, LogTextNamesTheRefusalAndQuotesItsReason) {
    struct Case {
        TrashRefusal refusal;
        const char* text;
    };
    // Two of the five kinds carry a message. Theirs is put in brackets and quotes, and a quote
    // inside it gains a backslash, as the last row shows.
    const Case cases[] = {
        {refusal::Playing{}, "Playing"},
        {refusal::Failed{"no trash folder"}, R"(Failed("no trash folder"))"},
        {refusal::KeptCopyGone{}, "KeptCopyGone"},
        {refusal::Missing{}, "Missing"},
        {refusal::RowKept{R"(database error: "x" busy)"}, R"(RowKept("database error: \"x\" busy"))"},
    };
    for (const auto& c : cases) EXPECT_EQ(trash_refusal_log_text(c.refusal), c.text);
}

// Whole strings are compared, so a moved key, an added space or a null left out fails the test.
TEST(DuplicateAnswers, EveryKeyInOrderWithNullsAndTheRefusalTaggedFirst) {
    // The hash is 2 + 62 = 64 characters. Values are given by position, so reordering the struct's
    // fields breaks this list. Between them the two tracks show artist, album, bitrate and sample
    // rate both as null and with a value.
    const DuplicateGroup group{"ab" + std::string(62, '0'),
                               {{4, "Song", std::nullopt, std::nullopt, "/m/a.flac", 900, std::nullopt, 44100, 1000, 1},
                                {9, "Song", "A, B", "LP", "/m/b.flac", 900, 320, std::nullopt, 1000, 2}}};
    TrashResult report;
    report.trashed = 1;
    // One entry for each kind in the log test above. In the expected JSON the message key follows
    // the kind for row_kept and failed, and is absent for the other three.
    report.failed = {{5, "/m/p.flac", refusal::Playing{}},
                     {6, "/m/r.flac", refusal::RowKept{"database is locked"}},
                     {7, "/m/f.flac", refusal::Failed{"no trash folder"}},
                     {8, "/m/k.flac", refusal::KeptCopyGone{}},
                     {10, "/m/g.flac", refusal::Missing{}}};
    // Each pair holds the text written and the text wanted. The empty inputs matter as well: a
    // list with nothing in it is written as [], neither null nor left out.
    const std::pair<std::string, std::string> cases[] = {
        {wire::to_json(std::vector<DuplicateGroup>{}), "[]"},
        {wire::to_json(group),
         R"({"file_hash":"ab00000000000000000000000000000000000000000000000000000000000000","tracks":[)"
         R"({"id":4,"title":"Song","artist_name":null,"album_title":null,"file_path":"/m/a.flac","file_size":900,)"
         R"("bitrate":null,"sample_rate":44100,"duration_ms":1000,"added_at":1},)"
         R"({"id":9,"title":"Song","artist_name":"A, B","album_title":"LP","file_path":"/m/b.flac","file_size":900,)"
         R"("bitrate":320,"sample_rate":null,"duration_ms":1000,"added_at":2}]})"},
        {wire::to_json(TrashResult{}), R"({"trashed":0,"failed":[]})"},
        {wire::to_json(report),
         R"({"trashed":1,"failed":[{"track_id":5,"file_path":"/m/p.flac","reason":{"kind":"playing"}},)"
         R"({"track_id":6,"file_path":"/m/r.flac","reason":{"kind":"row_kept","message":"database is locked"}},)"
         R"({"track_id":7,"file_path":"/m/f.flac","reason":{"kind":"failed","message":"no trash folder"}},)"
         R"({"track_id":8,"file_path":"/m/k.flac","reason":{"kind":"kept_copy_gone"}},)"
         R"({"track_id":10,"file_path":"/m/g.flac","reason":{"kind":"missing"}}]})"},
        {wire::to_json(artist_split::SplitArtistResult{
             {artist_split::SplitArtistEntry{3, "Ann"}, artist_split::SplitArtistEntry{4, "Bob"}}, 2, false}),
         R"({"artists":[{"id":3,"name":"Ann"},{"id":4,"name":"Bob"}],"tracks_relinked":2,"phantom_deleted":false})"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every answer that differs.
    for (const auto& [written, want] : cases) EXPECT_EQ(written, want);

    // The other direction: a request is parsed rather than an answer written. The result has to be
    // checked before it is dereferenced, because a failed parse holds an error instead of groups.
    auto groups = wire::from_json<std::vector<TrashGroup>>(R"([{"keep_id":1,"trash_ids":[2,3]}])");
    ASSERT_TRUE(groups) << groups.error();
    EXPECT_EQ((*groups)[0].trash_ids, (std::vector<std::int64_t>{2, 3}));
}

}  // namespace
}  // namespace larkspin::library::duplicates
