// The tag workshop's reading commands through the dispatcher: the decoding of
// their arguments, the history of batches as the interface receives it, and
// the profile check that comes before any read.
#include <gtest/gtest.h>

#include <string>

#include "app/commands/tag/tag_commands.hpp"
#include "app/commands/track/track_fixture.hpp"
#include "app/library/tag_workshop/journal.hpp"

namespace larkspin::test {
namespace {

namespace journal = tag_workshop::journal;
using tagio::TagField;

// Puts the workshop's commands into the track fixture's table and calls them with the active
// profile's id already among the arguments, so a test adds just what its command needs besides
// that id.
class TagWorkshopCommandsTest : public TrackCommandTest {
protected:
    // The base set-up comes first, because the lines after it use its command table and its
    // profile id. The text built here stays an open JSON object, which call() closes.
    void SetUp() override {
        TrackCommandTest::SetUp();
        commands::register_tag_workshop_commands(h.table);
        profile_arg = R"({"profileId":)" + std::to_string(profile);
    }
    // Joins the open object, rest and a closing brace, so rest has to be empty or begin with a
    // comma: with profile 1, the rest ,"batchId":77 gives {"profileId":1,"batchId":77}.
    Answer call(const std::string& name, const std::string& rest = "") {
        return h.call(name, profile_arg + rest + "}");
    }
    std::string profile_arg;
};

TEST_F(TagWorkshopCommandsTest, ArgumentsAreDecodedAsTheInterfaceSendsThem) {
    // The path is on a network share, so opening this track succeeds as a command and carries the
    // refusal in the row's own error field.
    const auto song = track({.title = "Song", .file_path = "lsnet://share/a.flac"});
    struct Case {
        const char* name;
        std::string command;
        std::string rest;
        bool ok;
        // A part of the answer's text, looked for in successes and refusals alike.
        std::string in_answer;
    };
    const std::string id = std::to_string(song);
    // Refusals come from the shape of the arguments: a variant or key in the wrong case, a
    // repeated or absent field, a value that is no string. An unneeded key such as note is let
    // through, and kind need not come first. A track that cannot be previewed is no refusal; its
    // row holds the error.
    const Case cases[] = {
        {"album, kind anywhere", "tag_workshop_open", R"(,"source":{"album_id":12,"note":"x","kind":"album"})", true,
         R"({"rows":[],"total":0})"},
        {"tracks", "tag_workshop_open", R"(,"source":{"kind":"tracks","track_ids":[)" + id + "]}", true,
         R"("error":"on a network share, which Larkspin only reads"}],"total":1})"},
        {"kind in capitals", "tag_workshop_open", R"(,"source":{"kind":"Album","album_id":12})", false,
         "unknown variant `Album`"},
        {"tracks without ids", "tag_workshop_open", R"(,"source":{"kind":"tracks"})", false, "track_ids"},
        {"an album id twice", "tag_workshop_open", R"(,"source":{"kind":"album","album_id":1,"album_id":2})", false,
         "duplicate field `album_id`"},
        {"no kind", "tag_workshop_open", R"(,"source":{"album_id":1})", false, "kind"},
        {"a change as an array", "tag_workshop_preview", R"(,"changes":[[)" + id + R"(,{"title":"A"}]])", true,
         R"([{"track_id":)" + id + R"(,"file_path":"","diffs":[],"invalid":null,"error":"track not found"}])"},
        {"a capital key", "tag_workshop_preview",
         R"(,"changes":[{"track_id":1,"values":{"title":"A","Title":"B"}}])", false,
         "unknown variant `Title`, expected one of `title`, `artist`"},
        {"a number for a year", "tag_workshop_preview", R"(,"changes":[{"track_id":1,"values":{"year":1999}}])",
         false, "a string"},
        {"null for a genre", "tag_workshop_preview", R"(,"changes":[{"track_id":1,"values":{"genre":null}}])", false,
         "a string"},
        {"an empty map", "tag_workshop_preview", R"(,"changes":[{"track_id":)" + id + R"(,"values":{}}])", true,
         "track not found"},
        {"no batch", "tag_workshop_batch_files", R"(,"batchId":77)", true, "[]"},
        {"no batches", "tag_workshop_batches", "", true, "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = call(c.command, c.rest);
        EXPECT_EQ(a.ok, c.ok) << a.json;
        EXPECT_NE(a.json.find(c.in_answer), std::string::npos) << a.json;
    }
}

TEST_F(TagWorkshopCommandsTest, TheHistoryShowsBatchesAndTheirFilesAsJournalled) {
    const auto song = track({.title = "Song"});
    auto conn = pool->acquire();
    ASSERT_TRUE(conn);
    const auto batch = journal::create_batch(**conn, 1700, "Match", "rel");
    ASSERT_TRUE(batch);
    // Artist is journalled before title, yet the answer below lists title first, so the order
    // there is not that of insertion. The empty old artist comes back as null, while the old title
    // stays "a".
    const std::vector<journal::JournalFieldWrite> fields{{TagField::Artist, "", "Bob"}, {TagField::Title, "a", "b"}};
    const auto file = journal::add_file(**conn, *batch, song, "/m/x.flac", fields, {});
    ASSERT_TRUE(file);
    // After this the batch counts one written and no pending file, and the file shows the hash
    // given here as hash_after.
    ASSERT_TRUE(journal::mark_written(**conn, *file, "hash"));
    const auto b = std::to_string(*batch);
    const auto f = std::to_string(*file);

    auto a = call("tag_workshop_batches");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json, R"([{"id":)" + b +
                          R"(,"created_at":1700,"label":"Match","release_mbid":"rel","undone_at":null,"files":1,)"
                          R"("written":1,"pending":0,"failed":0,"undone":0}])");
    a = call("tag_workshop_batch_files", R"(,"batchId":)" + b);
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json, R"([{"id":)" + f + R"(,"track_id":)" + std::to_string(song) +
                          R"(,"file_path":"/m/x.flac","status":"written","hash_after":"hash","error":null,"fields":[)"
                          R"({"field":"title","old":"a","new":"b","old_values":[]},)"
                          R"({"field":"artist","old":null,"new":"Bob","old_values":[]}]}])");
}

TEST_F(TagWorkshopCommandsTest, EveryCommandRefusesAProfileThatIsNotActive) {
    // Left open like profile_arg, with an id that differs from the active one.
    const std::string other = R"({"profileId":)" + std::to_string(profile + 5);
    for (const auto& [name, rest] : std::vector<std::pair<std::string, std::string>>{
             {"tag_workshop_open", R"(,"source":{"kind":"tracks","track_ids":[]})"},
             {"tag_workshop_preview", R"(,"changes":[])"},
             {"tag_workshop_batches", ""},
             {"tag_workshop_batch_files", R"(,"batchId":1)"}}) {
        SCOPED_TRACE(name);
        const auto a = h.call(name, other + rest + "}");
        EXPECT_FALSE(a.ok);
        // With active profile 1 the text reads expected id=6, active id=Some(1). The outer quotes
        // belong to it, since the answer is a JSON string.
        EXPECT_EQ(a.json, "\"active profile changed (expected id=" + std::to_string(profile + 5) +
                              ", active id=Some(" + std::to_string(profile) + "))\"");
    }
}

}  // namespace
}  // namespace larkspin::test
