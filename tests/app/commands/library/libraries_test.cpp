// Creating, editing and listing libraries through the command table.
#include <gtest/gtest.h>

#include "support/json_value.hpp"

#include "core/base/clock.hpp"
#include "library_fixture.hpp"

namespace larkspin::test {
namespace {

// The tests send create_library, update_library and list_libraries as JSON and check the answer
// against the library table, which they read with SQL of their own. Rows that need a known time or
// content are seeded through the fixture instead of the create command. Small seeded times such as
// 7, 10 and 20 lie far below the real clock, so an update by a command shows as a larger value.
class LibrariesTest : public LibraryCommandsFixture {};

TEST_F(LibrariesTest, CreateTrimsTheNameFillsDefaultsAndAnswersTheRecordWithoutReadingItBack) {
    // The exact creation time cannot be known, so it is bracketed between two clock readings.
    const auto before = clock::now_ms();
    // The literal is raw, so the JSON parser decodes the escape into a no-break space. The name
    // still comes out as "Jazz", so trimming covers more than ASCII blanks.
    const auto a = h.call("create_library", R"({"input":{"name":"\u00a0 Jazz  "}})");
    const auto after = clock::now_ms();
    ASSERT_TRUE(a.ok) << a.json;
    const auto record = test::parse_json(a.json);
    // Collected in the order they appear, so the comparison fixes the order of the keys as well as
    // their names.
    std::vector<std::string> keys;
    for (const auto& [k, v] : record.members()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "profile_id", "name", "description", "color_id", "icon_id",
                                              "created_at", "updated_at", "track_count", "album_count", "artist_count",
                                              "genre_count", "folder_count"}));
    EXPECT_EQ(record["profile_id"], 0);
    EXPECT_EQ(record["name"], "Jazz");
    EXPECT_TRUE(record["description"].is_null());
    EXPECT_EQ(record["color_id"], "emerald");
    EXPECT_EQ(record["icon_id"], "library");
    EXPECT_EQ(record["created_at"], record["updated_at"]);
    EXPECT_GE(test::as<std::int64_t>(record["created_at"]), before);
    EXPECT_LE(test::as<std::int64_t>(record["created_at"]), after);
    for (const char* key : {"track_count", "album_count", "artist_count", "genre_count", "folder_count"})
        EXPECT_EQ(record[key], 0) << key;
    const auto id = test::as<std::int64_t>(record["id"]);
    // The answer is not read back from the table, so the stored row needs its own check. The
    // description is left out because joining a NULL with || would make the whole result NULL.
    EXPECT_EQ(value("SELECT name || '|' || color_id || '|' || icon_id FROM library WHERE id = ?", id),
              "Jazz|emerald|library");

    // The positional form, with an empty description kept as an empty string.
    const auto b = h.call("create_library", R"({"input":["Rock","","red","guitar"]})");
    // The array fills name, description, color_id and icon_id by position.
    ASSERT_TRUE(b.ok) << b.json;
    const auto rock = test::parse_json(b.json);
    // An empty description stays distinct from an omitted one, which was answered as null above.
    EXPECT_EQ(rock["description"], "");
    EXPECT_EQ(value("SELECT description FROM library WHERE id = ?", test::as<std::int64_t>(rock["id"])), "");
    EXPECT_EQ(rock["color_id"], "red");
    EXPECT_EQ(rock["icon_id"], "guitar");
}

TEST_F(LibrariesTest, RefusalsLeaveTheTableAsItWas) {
    const auto id = library("Old", 7);
    // A known description lets the joined row text show a change to it, and keeps that text from
    // being NULL.
    run("UPDATE library SET description = 'kept' WHERE id = ?", id);
    struct Case {
        const char* command;
        std::string args;
        std::string error;
    };
    // This is the table's single row, so an id 100 higher matches nothing.
    const std::string missing = std::to_string(id + 100);
    const Case cases[] = {
        {"create_library", R"({"input":{"name":" \t "}})", R"("library name cannot be empty")"},
        {"update_library", R"({"libraryId":)" + std::to_string(id) + R"(,"input":{"name":"  "}})",
         R"("library name cannot be empty")"},
        {"update_library", R"({"libraryId":)" + missing + R"(,"input":{"name":"x"}})",
         "\"library " + missing + " not found in active profile\""},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Fails(h.call(c.command, c.args), c.error)) << c.command << " " << c.args;
        EXPECT_EQ(count("SELECT COUNT(*) FROM library"), 1);
        // The query needs no WHERE because the count just above proved there is one row. The time
        // 7 is part of the text, so a refused update may not move it either.
        EXPECT_EQ(value("SELECT name || '|' || description || '|' || updated_at FROM library"), "Old|kept|7");
    }
    // Leaving the name out fails differently from a blank one. The test asks just that the message
    // mentions the key and leaves the wording open.
    const auto no_name = h.call("create_library", R"({"input":{"description":"x"}})");
    EXPECT_FALSE(no_name.ok);
    EXPECT_NE(no_name.json.find("name"), std::string::npos) << no_name.json;
}

TEST_F(LibrariesTest, UpdateSetsOnlyTheGivenValuesAndAlwaysTheTime) {
    const auto id = library("Old", 7);
    run("UPDATE library SET description = 'first', color_id = 'blue' WHERE id = ?", id);
    // The outer object is left open on purpose: each call appends the input object and the last
    // closing brace, so "{}}" is an empty input plus that brace.
    const std::string head = R"({"libraryId":)" + std::to_string(id) + R"(,"input":)";
    const auto row = [&] {
        return value("SELECT name || '|' || description || '|' || color_id || '|' || icon_id FROM library");
    };

    ASSERT_TRUE(Succeeds(h.call("update_library", head + "{}}"), "null"));
    EXPECT_EQ(row(), "Old|first|blue|library");
    // An input with no values still moves the time on from 7.
    EXPECT_GT(count("SELECT updated_at FROM library"), 7);

    // A null description counts as not given, so "first" survives, while the name is trimmed as on
    // creation.
    ASSERT_TRUE(Succeeds(h.call("update_library", head + R"({"description":null,"name":" New "}})"), "null"));
    EXPECT_EQ(row(), "New|first|blue|library");
    // An empty string is a value and clears the description, which leaves the two bars side by
    // side in the row.
    ASSERT_TRUE(Succeeds(h.call("update_library", head + R"({"description":"","icon_id":"star"}})"), "null"));
    EXPECT_EQ(row(), "New||blue|star");
}

TEST_F(LibrariesTest, ListCountsAvailableTracksAndEveryFolderNewestFirst) {
    EXPECT_TRUE(Succeeds(h.call("list_libraries"), "[]"));
    // The seeded times 10 and 20 put the second library first in the list.
    const auto full = library("Full", 10);
    const auto gone = library("Gone", 20);
    const auto f1 = folder(full, "/m/a");
    folder(full, "/m/b");
    folder(gone, "/m/c");
    const auto artist_a = run("INSERT INTO artist (name, canonical_name) VALUES ('A', 'a')");
    const auto artist_b = run("INSERT INTO artist (name, canonical_name) VALUES ('B', 'b')");
    const auto album = run("INSERT INTO album (title, canonical_title) VALUES ('X', 'x')");
    const auto genre = run("INSERT INTO genre (name, canonical_name) VALUES ('Jazz', 'jazz')");
    const auto t1 = track(full, f1, "/m/a/1.flac");
    const auto t2 = track(full, f1, "/m/a/2.flac");
    // The last argument makes the track unavailable, so Full has three tracks and counts 2.
    track(full, f1, "/m/a/3.flac", false);
    // Gone's one track is unavailable and has no folder, but below it gets an artist and a genre
    // to show that these are not counted through it.
    const auto t4 = track(gone, std::nullopt, "/m/c/4.flac", false);
    // Two tracks share one album, so a count of rows instead of distinct albums would give 2.
    run("UPDATE track SET album_id = ? WHERE id IN (?, ?)", album, t1, t2);
    // Both of Full's artists come from its first track, so the count of 2 follows the links and
    // not the tracks.
    run("INSERT INTO track_artist (track_id, artist_id, role, position) VALUES (?, ?, 'main', 0), (?, ?, 'main', 1),"
        " (?, ?, 'main', 0)",
        t1, artist_a, t1, artist_b, t4, artist_a);
    run("INSERT INTO track_genre (track_id, genre_id) VALUES (?, ?), (?, ?)", t2, genre, t4, genre);

    const auto a = h.call("list_libraries");
    ASSERT_TRUE(a.ok) << a.json;
    const auto list = test::parse_json(a.json);
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(list[0]["name"], "Gone");
    EXPECT_EQ(list[0]["track_count"], 0);
    EXPECT_EQ(list[0]["artist_count"], 0);
    EXPECT_EQ(list[0]["genre_count"], 0);
    // The folder counts although no track is linked to it.
    EXPECT_EQ(list[0]["folder_count"], 1);
    EXPECT_EQ(list[1]["name"], "Full");
    EXPECT_EQ(list[1]["track_count"], 2);
    EXPECT_EQ(list[1]["album_count"], 1);
    EXPECT_EQ(list[1]["artist_count"], 2);
    EXPECT_EQ(list[1]["genre_count"], 1);
    EXPECT_EQ(list[1]["folder_count"], 2);

    // The empty update changes just the time, lifting Full from 10 past Gone's 20. That it now
    // leads shows the order follows updated_at.
    ASSERT_TRUE(
        Succeeds(h.call("update_library", R"({"libraryId":)" + std::to_string(full) + R"(,"input":{}})"), "null"));
    EXPECT_EQ(test::parse_json(h.call("list_libraries").json)[0]["name"], "Full");
}

TEST_F(LibrariesTest, WithoutAnActiveProfileTheNameIsStillCheckedFirst) {
    state::deactivate(*state);
    // A blank name and a missing profile are both wrong here, and the name is reported. With a
    // valid name the same command gets as far as the profile error.
    EXPECT_TRUE(Fails(h.call("create_library", R"({"input":{"name":" "}})"), R"("library name cannot be empty")"));
    EXPECT_TRUE(Fails(h.call("create_library", R"({"input":{"name":"A"}})"), R"("no profile is currently active")"));
    EXPECT_TRUE(Fails(h.call("list_libraries"), R"("no profile is currently active")"));
}

}  // namespace
}  // namespace larkspin::test
