// Custom smart playlists through the command table on a scanned library, with the
// sqlite3 program as the reference for what the rules select.
#include <gtest/gtest.h>

#include "app/playlists/mixes/regenerate_all.hpp"
#include "app/playlists/smart/custom_commands.hpp"
#include "core/wire/codec.hpp"
#include "smart_fixture.hpp"

namespace larkspin::test {
namespace {

using Rows = std::vector<std::string>;

// Each test starts from the base fixture's library plus a seeded history, so the fixed figures
// further down, such as three liked tracks or the titles Hit 1 to Hit 3, depend on that data. A
// change to the seed means working those figures out again. Commands are called by name with JSON
// text, and their effects are then read back through separate SQL.
class SmartCommandsTest : public SmartFixture {
protected:
    // The base set-up has to come first, because the history is added to the library it prepares.
    void SetUp() override {
        SmartFixture::SetUp();
        seed_history();
    }
};

// The answers as the interface reads them; a rebuild that made nothing still
// writes every key, the lists empty and the single playlists null.
TEST(SmartPlaylistAnswers, KeysInOrderWithEveryKeyWritten) {
    EXPECT_EQ(wire::to_json(playlists::smart::CustomSmartPlaylistCount{3, 2}), R"({"total":3,"kept":2})");
    EXPECT_EQ(wire::to_json(playlists::smart::CustomSmartPlaylistResult{7, 12}), R"({"playlist_id":7,"track_count":12})");
    EXPECT_EQ(wire::to_json(mixes::RegeneratedSmartPlaylists{}),
              R"({"daily_mix_ids":[],"on_repeat_id":null,"release_radar_id":null,"artist_mix_ids":[],)"
              R"("genre_mix_ids":[],"decade_mix_ids":[]})");
    // The values are filled in by position, in the order the keys are written. The 9 sits between
    // two empty lists, so swapping the genre list with either neighbour would change the text.
    EXPECT_EQ(wire::to_json(mixes::RegeneratedSmartPlaylists{{4, 5}, 6, std::nullopt, {}, {9}, {}}),
              R"({"daily_mix_ids":[4,5],"on_repeat_id":6,"release_radar_id":null,"artist_mix_ids":[],)"
              R"("genre_mix_ids":[9],"decade_mix_ids":[]})");
}

TEST_F(SmartCommandsTest, CreateStoresExactlyWhatTheCompiledStatementSelects) {
    // The cases cover any, all with not, single leaves, a missing sort, a limit and the flat form
    // without a tree. The last title must match no track, and its wording is searched for again in
    // the loop.
    const std::vector<std::string> cases = {
        R"({"tree":{"type":"any","children":[{"type":"leaf","predicate":{"kind":"liked"}},)"
        R"({"type":"leaf","predicate":{"kind":"play_count_min","value":2}}]},"sort":"title_asc"})",
        R"({"tree":{"type":"all","children":[{"type":"leaf","predicate":{"kind":"year_min","value":2000}},)"
        R"({"type":"not","child":{"type":"leaf","predicate":{"kind":"format","value":"mp3"}}}]},"sort":"year_desc","limit":3})",
        R"({"tree":{"type":"leaf","predicate":{"kind":"title_contains","value":"light"}},"sort":"artist_asc"})",
        R"({"tree":{"type":"leaf","predicate":{"kind":"play_count_max","value":0}}})",
        R"({"year_max":2005,"liked_only":true,"sort":"added_asc"})",
        R"({"tree":{"type":"leaf","predicate":{"kind":"title_contains","value":"nothing like this"}}})",
    };
    for (const auto& rules : cases) {
        SCOPED_TRACE(rules);
        const auto id = create_smart("Mix", rules);
        // Stops the test here, since the later checks need a real playlist id.
        ASSERT_NE(id, 0);
        // Rows is a vector, so comparing it with the stored ids checks the order of the tracks as
        // well as which ones were chosen.
        const Rows expected = reference_ids(rules);
        // Without this guard, two empty lists would agree and a case could pass while selecting
        // nothing. Only the case with the unmatched title may come back empty.
        EXPECT_EQ(expected.empty(), rules.find("nothing like this") != std::string::npos);
        EXPECT_EQ(stored_ids(id), expected);
        // One fill stamps all its rows with the same time, so there is one distinct value, or zero
        // when no rows were stored.
        EXPECT_EQ(integer("SELECT COUNT(DISTINCT added_at) FROM playlist_track WHERE playlist_id = ?", id),
                  expected.empty() ? 0 : 1);
        // A create announces its playlist exactly once, even when it holds no tracks. Reading the
        // events also clears them, otherwise the second pass would still see the first id.
        EXPECT_EQ(changed_events(), Rows{std::to_string(id)});
    }
}

TEST_F(SmartCommandsTest, CreateAnswersTheCountAndStoresTheRowAsGiven) {
    // The limit of 0 is raised to 1 when tracks are picked: three tracks are liked, yet the answer
    // counts one.
    const auto made = ok("create_custom_smart_playlist",
                         R"({"input":{"name":"  Loved  ","rules":{"tree":{"type":"leaf","predicate":{"kind":"liked"}},"limit":0}}})");
    ASSERT_FALSE(made.is_null());
    EXPECT_EQ(made.dump(), R"({"playlist_id":)" + std::to_string(test::as<std::int64_t>(made["playlist_id"])) +
                               R"(,"track_count":1})");
    const auto id = std::to_string(test::as<std::int64_t>(made["playlist_id"]));
    // In SQL, joining a NULL with || makes the whole text NULL, so the description is tested with
    // IS NULL, which gives 1. The name is stored trimmed and the colour and icon get defaults. The
    // rules keep the limit as sent, 0 rather than the 1 applied, and the omitted sort is written
    // as null.
    EXPECT_EQ(sqlite_rows("SELECT name || '|' || color_id || '|' || icon_id || '|' || is_smart || '|' || position ||"
                          " '|' || (description IS NULL) || '|' || smart_rules FROM playlist WHERE id = " + id),
              (Rows{R"(Loved|violet|sparkles|1|0|1|{"kind":"custom","rules":{"tree":{"type":"leaf","predicate":{"kind":"liked"}},"sort":null,"limit":0}})"}));

    const auto before = sqlite_rows("SELECT COUNT(*) FROM playlist");
    // Three spaces trim to an empty name, which is refused before any row is added.
    const auto blank = h.call("create_custom_smart_playlist", R"({"input":{"name":"   ","rules":{"year_min":1}}})");
    EXPECT_FALSE(blank.ok);
    EXPECT_EQ(blank.json, "\"playlist name cannot be empty\"");
    EXPECT_EQ(sqlite_rows("SELECT COUNT(*) FROM playlist"), before);
}

// The input in its array form: all five places, the optional ones as null.
TEST_F(SmartCommandsTest, AnInputArrayNeedsAllFivePlaces) {
    // The name comes first and the rules last. A null in the places between leads to the same
    // defaults as leaving the key out of the object form.
    const auto made = ok("create_custom_smart_playlist", R"({"input":["  Arr ",null,null,null,{"liked_only":true}]})");
    ASSERT_FALSE(made.is_null());
    const auto id = std::to_string(test::as<std::int64_t>(made["playlist_id"]));
    EXPECT_EQ(sqlite_rows("SELECT name || '|' || color_id || '|' || icon_id || '|' || (description IS NULL) FROM"
                          " playlist WHERE id = " + id),
              Rows{"Arr|violet|sparkles|1"});
    const auto before = sqlite_rows("SELECT COUNT(*) FROM playlist");
    // The length in the message is the number of elements given, so four of five reads as length
    // 4. An array that is too long gets a different wording, and a bare string fails on its type.
    const std::pair<const char*, const char*> refused[] = {
        {R"(["X"])", "invalid length 1, expected struct CustomSmartPlaylistInput with 5 elements"},
        {R"(["X",null,null,null])", "invalid length 4, expected struct CustomSmartPlaylistInput with 5 elements"},
        {R"(["X",null,null,null,{},1])", "invalid length 6, expected fewer elements in array"},
        {R"("X")", "expected struct CustomSmartPlaylistInput"},
    };
    for (const auto& [input, part] : refused) {
        const auto answer = h.call("create_custom_smart_playlist", std::string(R"({"input":)") + input + "}");
        EXPECT_FALSE(answer.ok) << input;
        // Only part of the text is compared, because the answer wraps this detail in a longer
        // argument error.
        EXPECT_NE(answer.json.find(part), std::string::npos) << answer.json;
    }
    EXPECT_EQ(sqlite_rows("SELECT COUNT(*) FROM playlist"), before);
}

TEST_F(SmartCommandsTest, CountAnswersTotalAndKept) {
    const std::string liked = R"({"type":"leaf","predicate":{"kind":"liked"}})";
    // The total counts matches before the limit, and kept is what remains after it. With three
    // liked tracks, a limit of 2 keeps 2, while -4 is raised to 1 and keeps 1. An any with no
    // children matches nothing. In the array forms the type name leads, and the outer places are
    // tree, sort and limit.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"tree":)" + liked + "}", R"({"total":3,"kept":3})"},
        {R"({"tree":)" + liked + R"(,"limit":2})", R"({"total":3,"kept":2})"},
        {R"({"tree":)" + liked + R"(,"limit":-4})", R"({"total":3,"kept":1})"},
        {R"({"liked_only":true,"year_min":2005})", R"({"total":1,"kept":1})"},
        {R"({"tree":{"type":"any","children":[]}})", R"({"total":0,"kept":0})"},
        // The array forms, positions in declaration order.
        {R"({"tree":["leaf",["liked"]],"limit":2})", R"({"total":3,"kept":2})"},
        {R"([["all",[["leaf",["liked"]],["leaf",["year_min",2005]]]],null,5])", R"({"total":1,"kept":1})"},
    };
    for (const auto& [rules, answer] : cases)
        EXPECT_TRUE(Succeeds(h.call("count_custom_smart_playlist", R"({"rules":)" + rules + "}"), answer)) << rules;
    // Counting is a dry run: no playlist row appears, whatever the rules.
    EXPECT_TRUE(sqlite_rows("SELECT id FROM playlist").empty());
}

TEST_F(SmartCommandsTest, RulesThatDoNotReadAreArgumentErrorsOfTheirCommand) {
    const std::string missing_children = R"({"tree":{"type":"all"}})";
    // This predicate takes two values, so one alone gives the length 1 error.
    const std::string short_leaf = R"({"tree":["leaf",["tag_contains","MOOD"]]})";
    struct Case {
        std::string command;
        std::string args;
        std::string key;
    };
    // The key is the top-level argument that failed to read: rules for the count, but input where
    // the rules are nested inside it. Playlist 9999 does not exist, yet the update still reports
    // the argument, so arguments are read before the playlist is looked up.
    const Case cases[] = {
        {"count_custom_smart_playlist", R"({"rules":)" + missing_children + "}", "rules"},
        {"count_custom_smart_playlist", R"({"rules":)" + short_leaf + "}", "rules"},
        {"create_custom_smart_playlist", R"({"input":{"name":"X","rules":)" + missing_children + "}}", "input"},
        {"update_custom_smart_playlist", R"({"playlistId":9999,"input":{"name":"X","rules":)" + short_leaf + "}}",
         "input"},
    };
    for (const auto& c : cases) {
        const auto answer = h.call(c.command, c.args);
        EXPECT_FALSE(answer.ok) << c.args;
        const std::string prefix = "\"invalid args `" + c.key + "` for command `" + c.command + "`: ";
        EXPECT_TRUE(answer.json.starts_with(prefix)) << answer.json;
        EXPECT_TRUE(answer.json.find("missing field `children`") != std::string::npos ||
                    answer.json.find("invalid length 1, expected struct variant Predicate::TagContains with 2 "
                                     "elements") != std::string::npos)
            << answer.json;
    }
    EXPECT_TRUE(sqlite_rows("SELECT id FROM playlist").empty());
}

TEST_F(SmartCommandsTest, EditingCommandsRefuseWhatIsNotACustomSmartPlaylist) {
    // A smart playlist whose rules are of a generated kind, so it gets past the smart flag and is
    // refused for its kind.
    const auto mix = insert(
        "INSERT INTO playlist (name, is_smart, smart_rules, position, created_at, updated_at) VALUES ('Daily Mix 1', 1,"
        " '{\"kind\":\"daily_mix\",\"slot\":1,\"album_mode\":false}', 0, 1, 1)");
    const auto plain = new_playlist("Plain");
    // Flagged as smart but without rules, which reaches the empty column error instead of the one
    // for plain playlists.
    const auto broken = insert(
        "INSERT INTO playlist (name, is_smart, smart_rules, position, created_at, updated_at) VALUES ('B', 1, NULL, 0,"
        " 1, 1)");
    const std::string input = R"("input":{"name":"X","rules":{"year_min":1}})";
    // The update wording names Release Radar and the wording for the other two commands does not,
    // so the two texts must stay separate.
    const std::string generated_update =
        "playlist is a generated smart playlist (Daily Mix, On Repeat, Release Radar, a genre or decade mix), not a custom one";
    const std::string generated_read =
        "playlist is a generated smart playlist (Daily Mix, On Repeat, a genre or decade mix), not a custom one";
    struct Case {
        std::string command;
        std::int64_t id;
        bool with_input;
        std::string error;
    };
    // Reading the rules of a plain playlist gives the same not found wording as a missing id,
    // while update and regenerate tell the two apart.
    const std::vector<Case> cases = {
        {"update_custom_smart_playlist", mix, true, generated_update},
        {"regenerate_custom_smart_playlist", mix, false, generated_read},
        {"get_custom_smart_playlist_rules", mix, false, generated_read},
        {"update_custom_smart_playlist", plain, true, "playlist is not a smart playlist"},
        {"regenerate_custom_smart_playlist", plain, false, "playlist is not a smart playlist"},
        {"get_custom_smart_playlist_rules", plain, false, "smart playlist " + std::to_string(plain) + " not found"},
        {"update_custom_smart_playlist", 9999, true, "playlist 9999 not found"},
        {"regenerate_custom_smart_playlist", 9999, false, "playlist 9999 not found"},
        {"get_custom_smart_playlist_rules", 9999, false, "smart playlist 9999 not found"},
        {"regenerate_custom_smart_playlist", broken, false, "smart_rules column is empty"},
    };
    for (const auto& c : cases) {
        const auto answer = h.call(c.command, call_args(c.id, c.with_input ? input : ""));
        EXPECT_FALSE(answer.ok) << c.command << " " << c.id;
        // Errors travel as JSON strings, so the expected text is encoded before the comparison.
        EXPECT_EQ(answer.json, wire::to_json(c.error)) << c.command << " " << c.id;
    }
    // No refusal may leave a trace: no entries, no playlist renamed to X and no change event.
    EXPECT_EQ(sqlite_rows("SELECT COUNT(*) FROM playlist_track"), Rows{"0"});
    EXPECT_EQ(sqlite_rows("SELECT name FROM playlist ORDER BY id"), (Rows{"Daily Mix 1", "Plain", "B"}));
    EXPECT_TRUE(changed_events().empty());
}

TEST_F(SmartCommandsTest, UpdateReplacesEverythingAndRulesComeBackAsATree) {
    // All the optional fields are set here so that the update can be seen to reset them.
    const auto made = ok("create_custom_smart_playlist",
                         R"({"input":{"name":"Old","description":"d","color_id":"red","icon_id":"star",)"
                         R"("rules":{"tree":{"type":"leaf","predicate":{"kind":"liked"}}}}})");
    const auto id = test::as<std::int64_t>(made["playlist_id"]);
    // Backdates the entries so that rows written by the update can be told apart from these.
    exec("UPDATE playlist_track SET added_at = 5 WHERE playlist_id = ?", id);
    // Discards the event from the create, so that the next read shows only what the update
    // announced.
    changed_events();

    EXPECT_TRUE(Succeeds(h.call("update_custom_smart_playlist",
                                call_args(id, R"("input":{"name":" New ","rules":{"title_contains":"Hit","limit":2,"sort":"title_asc"}})")),
                         R"({"playlist_id":)" + std::to_string(id) + R"(,"track_count":2})"));
    // Fields left out of an update go back to their defaults instead of keeping red, star and the
    // old description.
    EXPECT_EQ(sqlite_rows("SELECT name || '|' || color_id || '|' || icon_id || '|' || (description IS NULL) FROM"
                          " playlist WHERE id = " + std::to_string(id)),
              Rows{"New|violet|sparkles|1"});
    EXPECT_EQ(entries(id), (Rows{"Hit 1@0", "Hit 2@1"}));
    // Taking the minimum means even the oldest entry must be newer than the backdated 5, so no old
    // row survived.
    EXPECT_EQ(integer("SELECT MIN(added_at) FROM playlist_track WHERE playlist_id = ?", id) > 5, true);
    EXPECT_EQ(changed_events(), Rows{std::to_string(id)});

    // Rules sent in the flat form are read back as a tree: the single title condition becomes one
    // leaf under an all.
    EXPECT_TRUE(Succeeds(
        h.call("get_custom_smart_playlist_rules", call_args(id)),
        R"({"tree":{"type":"all","children":[{"type":"leaf","predicate":{"kind":"title_contains","value":"Hit"}}]},"sort":"title_asc","limit":2})"));

    // Refilling follows the library as it is now.
    exec("UPDATE track SET is_available = 0 WHERE title = 'Hit 1'");
    // The count stays at 2 because unavailable tracks drop out before the limit applies, letting
    // Hit 3 move up into the free place.
    EXPECT_TRUE(Succeeds(h.call("regenerate_custom_smart_playlist", call_args(id)),
                         R"({"playlist_id":)" + std::to_string(id) + R"(,"track_count":2})"));
    // Positions are numbered from 0 again, leaving no gap where Hit 1 was.
    EXPECT_EQ(entries(id), (Rows{"Hit 2@0", "Hit 3@1"}));
    EXPECT_EQ(changed_events(), Rows{std::to_string(id)});
}

}  // namespace
}  // namespace larkspin::test
