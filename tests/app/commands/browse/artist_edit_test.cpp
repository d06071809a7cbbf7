// split_artist, get_artist_overrides and set_artist_metadata_overrides through the
// command table on a real profile database.
#include <gtest/gtest.h>

#include <fstream>
#include <tuple>
#include <vector>

#include "app/scan/folder.hpp"
#include "browse_fixture.hpp"

namespace larkspin::test {
namespace {

using CreditRows = std::vector<std::tuple<std::int64_t, std::string, std::int64_t>>;

// Rows are written with SQL and the commands run through the command table; credits are then read
// back from the database, so the tests see what was stored and not just what the answer claims.
class ArtistEditTest : public BrowseFixture {
protected:
    // The canonical name is the whole name in lower case, so "Alice, Bob" is one artist called
    // "alice, bob" until it is split. SQLite's lower() folds ASCII letters by default, which is
    // enough for the names used here.
    std::int64_t named_artist(std::string_view name) {
        return insert("INSERT INTO artist (name, canonical_name) VALUES (?, lower(?))", name, name);
    }
    void credit(std::int64_t track, std::int64_t artist, const char* role, std::int64_t position) {
        exec("INSERT INTO track_artist (track_id, artist_id, role, position) VALUES (?, ?, ?, ?)", track, artist, role,
             position);
    }
    // Returns (artist id, role, position) ordered by position. The position is part of the result,
    // so a gap or a duplicate left by renumbering is visible to the comparison.
    CreditRows credits_of(std::int64_t track) {
        CreditRows rows;
        auto active = state->active_profile();
        auto read = active->first->with_connection([&](db::SqliteConnection& c) -> tl::expected<void, DatabaseError> {
            auto stmt = c.prepare("SELECT artist_id, role, position FROM track_artist WHERE track_id = ? ORDER BY position");
            if (!stmt) return tl::unexpected(stmt.error());
            // A failed bind is returned as the result of the read, which the expectation after the
            // lambda then reports.
            if (auto b = stmt->bind_all(track); !b) return b;
            while (true) {
                // step() has three outcomes: an error, false once the rows are used up, and true
                // when a row is ready to be read.
                auto more = stmt->step();
                if (!more) return tl::unexpected(more.error());
                if (!*more) return {};
                rows.emplace_back(stmt->column_int64(0), *stmt->column_text(1), stmt->column_int64(2));
            }
        });
        // Not fatal: the test goes on with the rows read so far, and the caller's comparison will
        // usually fail as well.
        EXPECT_TRUE(read);
        return rows;
    }
    // extra is pasted inside the JSON object after the id, so it has to begin with a comma, as in
    // ,"expectedProfileId":7.
    std::string split(std::int64_t artist, const std::string& extra = "") {
        const auto answer = h.call("split_artist", R"({"artistId":)" + std::to_string(artist) + extra + "}");
        // The prefix folds success or failure into the text, so one string comparison checks both
        // the outcome and the payload.
        return (answer.ok ? "" : "error ") + answer.json;
    }
    std::vector<std::string> event_names() {
        std::vector<std::string> names;
        // take_events also empties the recorded events, so a second call sees just what came after
        // the first. tasks:changed is left out, which keeps it from disturbing the exact lists
        // compared below.
        for (const auto& e : h.take_events())
            if (e.name != "tasks:changed") names.push_back(e.name + "=" + e.payload_json);
        return names;
    }
};

TEST_F(ArtistEditTest, SplitMovesCreditsAndPrimaryArtistsAndDeletesTheCombinedRow) {
    const auto combined = named_artist("Alice, Bob");
    const auto carol = named_artist("Carol");
    // The stored spelling is "BOB" but the canonical name matches the part "Bob". The split must
    // reuse this row and keep its spelling instead of creating a second Bob.
    const auto existing_bob = insert("INSERT INTO artist (name, canonical_name) VALUES ('BOB', 'bob')");
    const auto both = seed_track(std::nullopt, "both");
    credit(both, combined, "main", 0);
    credit(both, carol, "feature", 1);
    // Already credits Bob: the (Bob, main) pair is kept once, where it first appears.
    const auto with_bob = seed_track(std::nullopt, "with bob");
    credit(with_bob, existing_bob, "main", 0);
    credit(with_bob, combined, "main", 1);
    // This track has the combined artist as its primary artist but no credit row, so the two kinds
    // of link are tested separately.
    const auto primary_only = seed_track(std::nullopt, "primary only");
    exec("UPDATE track SET primary_artist = ? WHERE id IN (?, ?)", combined, both, primary_only);
    // Drops whatever the setup recorded, so that the event check at the end covers the split
    // alone.
    h.take_events();
    int refreshes = 0;
    auto hooks = std::make_shared<scan::folder::LibraryChangeHooks>();
    // The hook counts calls through a reference to a local variable, so it must not be called
    // after this test's body has ended.
    hooks->refresh_now = [&](db::Pool&, const framework::AppHandle*) { ++refreshes; };
    // The hooks have to be registered before the split, or there would be no call to count.
    h.app->state->manage(std::move(hooks));

    const auto answer = split(combined);
    EXPECT_EQ(refreshes, 1) << "the smart playlists follow the split";
    const auto alice = artist_id("Alice");
    ASSERT_NE(alice, 0);
    // Two tracks had a credit to move. The third, which merely named the artist as primary, is not
    // part of tracks_relinked although it is updated too.
    EXPECT_EQ(answer, R"({"artists":[{"id":)" + std::to_string(alice) + R"(,"name":"Alice"},{"id":)" +
                          std::to_string(existing_bob) + R"(,"name":"BOB"}],"tracks_relinked":2,"phantom_deleted":true})");
    // One credit became two, so the later ones move down: combined 0, Carol 1 turns into Alice 0,
    // Bob 1, Carol 2. The new credits take over the role "main" and Carol keeps hers.
    EXPECT_EQ(credits_of(both), (CreditRows{{alice, "main", 0}, {existing_bob, "main", 1}, {carol, "feature", 2}}));
    // Replacing in place gives Bob, Alice, Bob. The second (Bob, main) is dropped and the rest is
    // renumbered to 0 and 1.
    EXPECT_EQ(credits_of(with_bob), (CreditRows{{existing_bob, "main", 0}, {alice, "main", 1}}));
    // The primary artist becomes the first part of the name. Both tracks are counted, including
    // the one without credits.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM track WHERE primary_artist = ?", alice), 2);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM artist WHERE id = ?", combined), 0);
    // The full list is compared, so an extra event or a different order fails too.
    EXPECT_EQ(event_names(), (std::vector<std::string>{"library:rescanned=null", "player:queue-changed=null"}));
}

TEST_F(ArtistEditTest, SplitKeepsARowThatIsStillNamed) {
    // reference is a statement with a single placeholder, which is bound to the id of the combined
    // artist.
    struct Case {
        const char* name;
        const char* reference;  // SQL that makes something name the artist (?1)
    };
    const std::vector<Case> cases = {
        {"Ann, Bea", "INSERT INTO album (title, canonical_title, artist_id) VALUES ('Duo', 'duo', ?)"},
        {"Cid, Dee",
         "INSERT INTO artist_similar_custom (artist_id, similar_artist_id, position)"
         " VALUES ((SELECT id FROM artist WHERE name = 'Carol'), ?, 0)"},
    };
    // Must exist before the loop: the second case looks Carol up by name to own the similar-artist
    // entry.
    named_artist("Carol");
    for (const auto& c : cases) {
        const auto combined = named_artist(c.name);
        exec(c.reference, combined);
        const auto answer = split(combined);
        // Just the end of the answer is checked, because the ids of the new artists differ between
        // the cases. There are no credits to move, so the count is 0, and the row is kept because
        // an album or a similar-artist list still refers to it.
        EXPECT_NE(answer.find(R"("tracks_relinked":0,"phantom_deleted":false})"), std::string::npos) << answer;
        EXPECT_EQ(integer("SELECT COUNT(*) FROM artist WHERE id = ?", combined), 1) << c.name;
    }
}

TEST_F(ArtistEditTest, SplitRefusesWhatItCannotSplit) {
    const auto lone = named_artist("Alice");
    // After the comma there is an empty part, which does not count; one name is left, and that is
    // not enough to split.
    const auto trailing = named_artist("Bob,");
    const auto same = named_artist("Zed, zed");
    const auto track = seed_track(std::nullopt, "t");
    credit(track, same, "main", 0);

    EXPECT_EQ(split(lone), R"(error "this artist name has no comma-separated parts to split")");
    EXPECT_EQ(split(trailing), R"(error "this artist name has no comma-separated parts to split")");
    EXPECT_EQ(split(99999), R"(error "artist 99999 not found")");
    // Two parts with one canonical name make one artist.
    const auto answer = split(same);
    // Looked up after the split, because the row for "Zed" does not exist before it. The first
    // spelling in the combined name is the one that is kept.
    const auto zed = artist_id("Zed");
    EXPECT_EQ(answer, R"({"artists":[{"id":)" + std::to_string(zed) +
                          R"(,"name":"Zed"}],"tracks_relinked":1,"phantom_deleted":true})");

    // A stale expected profile stops the command before anything is read or written.
    const auto other = named_artist("Eve, Fay");
    EXPECT_EQ(split(other, R"(,"expectedProfileId":)" + std::to_string(profile_id + 100)),
              R"(error "active profile changed (expected id=)" + std::to_string(profile_id + 100) +
                  ", active id=Some(" + std::to_string(profile_id) + "))\"");
    // The first part was not created, which shows that the refused call left no artist behind.
    EXPECT_EQ(artist_id("Eve"), 0);
    // With the matching profile id the same split goes through. rfind with position 0 tries the
    // start of the string alone, so this is a starts-with test.
    EXPECT_EQ(split(other, R"(,"expectedProfileId":)" + std::to_string(profile_id)).rfind(R"({"artists")", 0), 0u);
}

// Rows are read by column name: a stored name that is not text fails the split
// instead of being split as whatever its bytes spell.
TEST_F(ArtistEditTest, SplitRefusesAStoredNameThatIsNotText) {
    const auto combined = named_artist("Alice, Bob");
    // The cast keeps the bytes and changes the stored type. SQLite does not turn a BLOB back into
    // text for a text column, so the row really holds a non-text name.
    exec("UPDATE artist SET name = CAST(name AS BLOB) WHERE id = ?", combined);
    EXPECT_EQ(split(combined),
              R"(error "database error: error decoding column \"name\": mismatched types; expected TEXT, found BLOB")");
    // The split fails before writing: no Alice appears, and the combined row checked next is still
    // there.
    EXPECT_EQ(artist_id("Alice"), 0);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM artist WHERE id = ?", combined), 1);
}

TEST_F(ArtistEditTest, OverridesAreStoredTrimmedDeduplicatedAndCapped) {
    const auto self = named_artist("Self");
    std::vector<std::int64_t> others;
    // Sixty candidates, so that the cap of 50 has something to cut off.
    for (int i = 0; i < 60; ++i) others.push_back(named_artist("Other " + std::to_string(i)));
    // body continues the JSON object after the id and therefore starts with a comma. Leaving a
    // field out of it is how the tests send an absent bio or list.
    const auto set = [&](const std::string& body) {
        return h.call("set_artist_metadata_overrides", R"({"artistId":)" + std::to_string(self) + body + "}");
    };
    // Reads positions 0, 1, 2 and so on until one has no row. A gap would end the list early, so
    // comparing the result also checks that positions start at 0 without holes.
    const auto stored = [&] {
        std::vector<std::int64_t> ids;
        for (std::int64_t p = 0;; ++p) {
            auto id = integer("SELECT similar_artist_id FROM artist_similar_custom WHERE artist_id = ? AND position = ?",
                              self, p);
            if (!id) return ids;
            ids.push_back(*id);
        }
    };
    // Gives 1 when the biography is NULL and 0 when one is stored, so 0 is the answer that means
    // present.
    const auto bio = [&] { return integer("SELECT custom_bio IS NULL FROM artist WHERE id = ?", self); };

    const auto list = [&](std::vector<std::int64_t> ids) {
        std::string text = "[";
        for (std::size_t i = 0; i < ids.size(); ++i) text += (i ? "," : "") + std::to_string(ids[i]);
        return text + "]";
    };
    // Of the ids 5, self, 5, 7, the artist itself and the repeated 5 are dropped, leaving 5 and 7
    // in first-seen order. The \n in the biography is a JSON escape for a real newline, trimmed
    // together with the spaces.
    EXPECT_TRUE(Succeeds(set(R"(,"bio":"  word \n","similarIds":)" +
                             list({others[5], self, others[5], others[7]})),
                         "null"));
    EXPECT_EQ(stored(), (std::vector<std::int64_t>{others[5], others[7]}));
    EXPECT_EQ(bio(), 0);
    EXPECT_TRUE(Succeeds(h.call("get_artist_overrides", R"({"artistId":)" + std::to_string(self) + "}"),
                         R"({"custom_bio":"word","similar":[{"artist_id":)" + std::to_string(others[5]) +
                             R"(,"name":"Other 5","picture_url":null,"picture_path":null},{"artist_id":)" +
                             std::to_string(others[7]) + R"(,"name":"Other 7","picture_url":null,"picture_path":null}]})"));

    EXPECT_TRUE(Succeeds(set(R"(,"bio":" \n\t ","similarIds":)" + list(others)), "null"));
    // The cap keeps the first 50 ids in the order sent; the remaining ten are dropped without an
    // error.
    EXPECT_EQ(stored(), std::vector<std::int64_t>(others.begin(), others.begin() + 50));
    // A biography of nothing but whitespace is stored as NULL and not as an empty string.
    EXPECT_EQ(bio(), 1);

    // A list alone clears the biography; a biography alone clears the list.
    EXPECT_TRUE(Succeeds(set(R"(,"bio":"Again")"), "null"));
    // Leaving similarIds out replaces the 50 stored entries with none: a call sets both overrides
    // and does not merge with what was there.
    EXPECT_EQ(stored(), std::vector<std::int64_t>{});
    EXPECT_TRUE(Succeeds(h.call("get_artist_overrides", R"({"artistId":)" + std::to_string(self) + "}"),
                         R"({"custom_bio":"Again","similar":[]})"));

    // An id that names no artist fails on its key and the old overrides stay.
    const auto failed = set(R"(,"similarIds":[)" + std::to_string(others[1]) + R"(,987654])");
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.json.rfind("\"database error: ", 0), 0u) << failed.json;
    // The failed call carried no biography and would have cleared "Again" had it succeeded. That
    // it is still there, and that the valid first id was not kept either, shows the write is all
    // or nothing.
    EXPECT_EQ(bio(), 0);
    EXPECT_EQ(stored(), std::vector<std::int64_t>{});
    EXPECT_FALSE(set(R"(,"similarIds":["1"])").ok);
    EXPECT_FALSE(set(R"(,"bio":5)").ok);
    // An unknown artist reads as having no overrides instead of failing, unlike get_artist_detail.
    EXPECT_TRUE(Succeeds(h.call("get_artist_overrides", R"({"artistId":424242})"),
                         R"({"custom_bio":null,"similar":[]})"));
}

TEST_F(ArtistEditTest, SimilarArtistPicturesPreferTheArtistsOwnArtwork) {
    const auto self = named_artist("Self");
    // The three artists cover the choices: Framed has artwork of its own and a cached picture,
    // Cached has the cached picture alone, and Missing has rows for both but a file for neither.
    const auto framed = insert(
        "INSERT INTO artist (name, canonical_name, deezer_id, artwork_id) VALUES ('Framed', 'framed', 51, ?)",
        seed_artwork("frame", "png"));
    const auto cached = insert("INSERT INTO artist (name, canonical_name, deezer_id) VALUES ('Cached', 'cached', 52)");
    const auto missing = insert(
        "INSERT INTO artist (name, canonical_name, deezer_id, artwork_id) VALUES ('Missing', 'missing', 53, ?)",
        seed_artwork("gone", "jpg"));
    // The cached rows are matched to the artists by deezer_id, 51 to 53, and are written through
    // the application's pool.
    auto done = state->app_pool().with_connection([](db::SqliteConnection& c) {
        return c.exec(
            "INSERT INTO metadata_artist (deezer_id, name, picture_url, picture_hash, fetched_at, expires_at) VALUES"
            " (51, 'F', 'https://p/51', 'p51', 1, 1), (52, 'C', 'https://p/52', 'p52', 1, 1),"
            " (53, 'M', 'https://p/53', 'p53', 1, 1)");
    });
    ASSERT_TRUE(done) << done.error().message;
    // Framed gets both files, so the choice between them is a real one. gone.jpg and p53.jpg are
    // left out on purpose, which is why Missing must get a null path.
    for (const auto& file : {artwork / "frame.png", metadata_artwork / "p51.jpg", metadata_artwork / "p52.jpg"}) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }
    // The ids are sent in a different order from the one in which the rows were created, so the
    // answer has to follow the stored positions and not the artist ids.
    ASSERT_TRUE(h.call("set_artist_metadata_overrides", R"({"artistId":)" + std::to_string(self) +
                                                            R"(,"similarIds":[)" + std::to_string(missing) + "," +
                                                            std::to_string(framed) + "," + std::to_string(cached) +
                                                            "]}")
                    .ok);
    // Renamed after the list was stored: the answer must show the current name, so names are
    // looked up when reading and not copied into the override.
    exec("UPDATE artist SET name = 'Renamed' WHERE id = ?", cached);
    const auto text = [](const std::filesystem::path& p) { return wire::to_json(p.string()); };
    // The address and the path are chosen separately. Framed shows its own file but still the
    // cached picture_url, and Missing keeps its address although it has no file to show.
    EXPECT_TRUE(Succeeds(
        h.call("get_artist_overrides", R"({"artistId":)" + std::to_string(self) + "}"),
        R"({"custom_bio":null,"similar":[{"artist_id":)" + std::to_string(missing) +
            R"(,"name":"Missing","picture_url":"https://p/53","picture_path":null},{"artist_id":)" +
            std::to_string(framed) + R"(,"name":"Framed","picture_url":"https://p/51","picture_path":)" +
            text(artwork / "frame.png") + R"(},{"artist_id":)" + std::to_string(cached) +
            R"(,"name":"Renamed","picture_url":"https://p/52","picture_path":)" + text(metadata_artwork / "p52.jpg") +
            "}]}"));
}

}  // namespace
}  // namespace larkspin::test
