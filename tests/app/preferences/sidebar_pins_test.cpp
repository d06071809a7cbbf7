/*
 * Runs the sidebar pin commands against a real profile database and compares the JSON they answer,
 * then checks the picture rules alone through pin_record. The fixture opens a profile, puts it in
 * the active profile slot and fills it from one SQL library; pins are made with set_sidebar_pin
 * and read with list_sidebar_pins. A listing draws on pin and library rows in the profile
 * database, artist metadata in the app database, and image files on disk. Tests change one of
 * these between calls and expect the next listing to show it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/base/clock.hpp"
#include "app/db/db_fixture.hpp"
#include "app/db/profile_db_open.hpp"
#include "app/preferences/sidebar_pins.hpp"
#include "prefs_fixture.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using sidebar_pins::SidebarPinView;
using sidebar_pins::SidebarPinRow;
using test::Fails;
using test::Succeeds;

// Paths, database and active profile all have to use this one id, or the commands would look in
// another place than the tests do.
constexpr std::int64_t kProfile = 7;

// A library with two artists, an album each, tracks, a playlist and artwork rows.
constexpr const char* kLibrary = R"(
INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Main', 0, 0);
INSERT INTO artwork (id, hash, format, source, created_at) VALUES (1, 'ab12', 'png', 'embedded', 0);
INSERT INTO artist (id, name, canonical_name, artwork_id, deezer_id) VALUES
    (1, 'Nina', 'nina', NULL, 555), (2, 'Otto', 'otto', 1, NULL), (3, 'Guest', 'guest', NULL, NULL),
    (4, 'Nobody', 'nobody', NULL, NULL);
INSERT INTO album (id, title, canonical_title, artist_id, artwork_id) VALUES
    (10, 'Blue', 'blue', 1, 1), (11, 'Grey', 'grey', 2, NULL);
UPDATE album SET album_artist = 'Various' WHERE id = 11;
UPDATE album SET artist_id = NULL WHERE id = 11;
INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, album_id, duration_ms, added_at, is_available)
VALUES (100, 1, '/m/1.flac', 'h1', 1, 0, 'One', 10, 1000, 0, 1),
       (101, 1, '/m/2.flac', 'h2', 1, 0, 'Two', 11, 1000, 0, 0),
       (102, 1, '/m/3.flac', 'h3', 1, 0, 'Three', NULL, 1000, 0, 1);
INSERT INTO track_artist (track_id, artist_id) VALUES (102, 3);
INSERT INTO playlist (id, name, created_at, updated_at) VALUES (20, 'Road', 0, 0);
)";

// What can be listed follows from the library rows above. Track 100 is available and makes album
// 10 and artist 1 visible. Track 101 is unavailable and is the only one on album 11. Track 102 has
// no album and reaches artist 3 through track_artist. Artist 4 has no tracks at all.
class SidebarPins : public test::PreferenceCommands {
protected:
    void SetUp() override {
        PreferenceCommands::SetUp();
        // SQLite does not create missing directories, so they have to be there before the database
        // is opened.
        ASSERT_TRUE(state->paths().ensure_profile_dirs(kProfile));
        auto opened = profile_db::open(state->paths().profile_db_path(kProfile), state->paths().app_db_path());
        ASSERT_TRUE(opened) << opened.error().to_string();
        pool = opened->pool;
        // Background work started by the open is ended before the library goes in, so that it does
        // not run alongside the test's own statements.
        opened->backfill.stop_and_wait();
        // The commands find the database through this slot. The fixture keeps the same pool, so
        // its direct SQL sees what they write.
        state->profile_slot().replace(ActiveProfile::make(kProfile, pool));
        test::exec(*pool, kLibrary);
        // This row goes into the app database, not the profile's. It belongs to artist 1 through
        // deezer_id 555, and its picture hash gives the file names that start with cafe.
        test::exec(state->app_pool(),
                   "INSERT INTO metadata_artist (deezer_id, name, picture_hash, fetched_at, expires_at) "
                   "VALUES (555, 'Nina', 'cafe', 0, 0)");
    }
    void TearDown() override {
        // replace hands back the profile that was in the slot, if any. The guard is needed because
        // one test has already emptied the slot and closed the profile.
        if (auto old = state->profile_slot().replace(std::nullopt)) old->close();
    }

    // Pasted together without escaping, so kind has to be plain text. pin("album", 10) sends
    // {"kind":"album","id":10,"pinned":true}; pinned = false takes the pin away.
    test::Answer pin(const char* kind, std::int64_t id, bool pinned = true) {
        return h.call("set_sidebar_pin", std::string(R"({"kind":")") + kind + R"(","id":)" + std::to_string(id) +
                                             R"(,"pinned":)" + (pinned ? "true" : "false") + "}");
    }
    // The tests need the file to exist and never to be a real image. The directory comes first,
    // since a stream cannot create it.
    void touch(const fs::path& p) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    // Expected answers take these paths as they are, with no JSON escaping.
    std::string artwork(const std::string& name) { return (state->paths().profile_artwork_dir(kProfile) / name).string(); }
    std::string metadata(const std::string& name) { return (state->paths().metadata_artwork_dir() / name).string(); }

    std::shared_ptr<db::Pool> pool;
};

TEST_F(SidebarPins, ListsPinsInPinningOrderWithNamesAndPictures) {
    clock::ScopedTestClock at(5'000);
    EXPECT_TRUE(Succeeds(pin("playlist", 20), "null"));
    EXPECT_TRUE(Succeeds(pin("album", 10), "null"));
    EXPECT_TRUE(Succeeds(pin("artist", 1), "null"));  // same millisecond: insertion order
    // A later time puts the next new pin after the three made at 5000.
    at.set(6'000);
    EXPECT_TRUE(Succeeds(pin("artist", 3), "null"));
    EXPECT_TRUE(Succeeds(pin("album", 10), "null"));  // pinned again: keeps its first time and place
    // Five calls succeeded but only four rows exist, as the repeated album pin added none.
    EXPECT_EQ(test::count(*pool, "SELECT COUNT(*) FROM sidebar_pin"), 4);
    EXPECT_EQ(test::count(*pool, "SELECT pinned_at FROM sidebar_pin WHERE album_id = 10"), 5'000);

    // Only the thumbnail is created, not ab12.png. The album still lists ab12.png, because the
    // artwork path is built from hash and format, whereas a thumbnail path is given only when its
    // file exists: 2x is set and 1x is null.
    touch(artwork("ab12_2x.jpg"));
    touch(metadata("cafe_1x.jpg"));
    const std::string playlist = R"({"kind":"playlist","id":20,"name":"Road","subtitle":null,"image_path":null,"image_path_1x":null,"image_path_2x":null})";
    const std::string album = R"({"kind":"album","id":10,"name":"Blue","subtitle":"Nina","image_path":")" +
                              artwork("ab12.png") + R"(","image_path_1x":null,"image_path_2x":")" +
                              artwork("ab12_2x.jpg") + R"("})";
    // The metadata picture itself is missing, only its small thumbnail is there.
    const std::string nina = R"({"kind":"artist","id":1,"name":"Nina","subtitle":null,"image_path":null,"image_path_1x":")" +
                             metadata("cafe_1x.jpg") + R"(","image_path_2x":null})";
    const std::string guest = R"({"kind":"artist","id":3,"name":"Guest","subtitle":null,"image_path":null,"image_path_1x":null,"image_path_2x":null})";
    EXPECT_TRUE(Succeeds(h.call("list_sidebar_pins"), "[" + playlist + "," + album + "," + nina + "," + guest + "]"));

    // Unlike library artwork, a metadata picture is listed only once its file is there, so
    // creating it turns the null image_path into a path.
    touch(metadata("cafe.jpg"));
    const auto listed = h.call("list_sidebar_pins");
    EXPECT_NE(listed.json.find(R"("image_path":")" + metadata("cafe.jpg") + "\""), std::string::npos) << listed.json;
}

TEST_F(SidebarPins, ItemsWithoutAvailableTracksAreHiddenButKept) {
    EXPECT_TRUE(Succeeds(pin("album", 11), "null"));   // its only track is unavailable
    EXPECT_TRUE(Succeeds(pin("artist", 2), "null"));   // reaches nothing available
    EXPECT_TRUE(Succeeds(pin("artist", 4), "null"));   // reaches nothing at all
    EXPECT_TRUE(Succeeds(h.call("list_sidebar_pins"), "[]"));
    // The empty listing is a filter at read time; all three pins are still stored.
    EXPECT_EQ(test::count(*pool, "SELECT COUNT(*) FROM sidebar_pin"), 3);

    // The first statement makes album 11 visible again. The second gives it artist 2, who is then
    // reached through that album's track. Artist 4 still reaches nothing and stays hidden.
    test::exec(*pool, "UPDATE track SET is_available = 1 WHERE id = 101; UPDATE album SET artist_id = 2 WHERE id = 11");
    // The album also has the artist text 'Various', but a linked artist row comes first, so the
    // subtitle is Otto.
    const std::string grey = R"({"kind":"album","id":11,"name":"Grey","subtitle":"Otto","image_path":null,"image_path_1x":null,"image_path_2x":null})";
    const std::string otto = R"({"kind":"artist","id":2,"name":"Otto","subtitle":null,"image_path":")" +
                             artwork("ab12.png") + R"(","image_path_1x":null,"image_path_2x":null})";
    EXPECT_TRUE(Succeeds(h.call("list_sidebar_pins"), "[" + grey + "," + otto + "]"));

    // Without an album artist row the album's own artist text is the subtitle.
    test::exec(*pool, "UPDATE album SET artist_id = NULL WHERE id = 11");
    EXPECT_NE(h.call("list_sidebar_pins").json.find(R"("subtitle":"Various")"), std::string::npos);
}

TEST_F(SidebarPins, UnpinningAndDeletingRemoveThePin) {
    EXPECT_TRUE(Succeeds(pin("playlist", 20), "null"));
    EXPECT_TRUE(Succeeds(pin("album", 10), "null"));
    EXPECT_TRUE(Succeeds(pin("album", 10, false), "null"));
    EXPECT_TRUE(Succeeds(pin("artist", 1, false), "null"));  // never pinned
    // Deleted by plain SQL and not by a command, so the pin has to go together with the playlist's
    // row inside the database.
    test::exec(*pool, "DELETE FROM playlist WHERE id = 20");
    EXPECT_EQ(test::count(*pool, "SELECT COUNT(*) FROM sidebar_pin"), 0);
    EXPECT_TRUE(Succeeds(h.call("list_sidebar_pins"), "[]"));
}

TEST_F(SidebarPins, RefusalsAndErrors) {
    // No album 999 exists, and the refusal is the database's own foreign key error passed on. Only
    // its beginning is compared.
    const auto missing = pin("album", 999);
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.json.starts_with(R"("database error: FOREIGN KEY constraint failed)")) << missing.json;

    // The kind is matched with its case, so "Album" is refused while the arguments are read,
    // before anything is written.
    const auto bad_kind = pin("Album", 10);
    EXPECT_FALSE(bad_kind.ok);
    EXPECT_TRUE(bad_kind.json.starts_with(R"("invalid args `kind` for command `set_sidebar_pin`)")) << bad_kind.json;
    EXPECT_EQ(test::count(*pool, "SELECT COUNT(*) FROM sidebar_pin"), 0);

    // With the slot empty, both commands have to answer with an error and not with an empty list.
    // The profile is closed here because TearDown will find nothing to close.
    if (auto old = state->profile_slot().replace(std::nullopt)) old->close();
    EXPECT_TRUE(Fails(pin("album", 10), R"("no profile is currently active")"));
    EXPECT_TRUE(Fails(h.call("list_sidebar_pins"), R"("no profile is currently active")"));
}

// The rows are read by column name: a pinned playlist's name stored as bytes is
// not text, so the listing fails with the database's error instead of showing it.
TEST_F(SidebarPins, ANameThatIsNotTextFailsTheListing) {
    EXPECT_TRUE(Succeeds(pin("playlist", 20), "null"));
    // SQLite keeps a blob as a blob even in a text column, so the update succeeds and the failure
    // shows only when the listing reads the name.
    test::exec(*pool, "UPDATE playlist SET name = CAST(X'526F6164' AS BLOB) WHERE id = 20");
    const auto listed = h.call("list_sidebar_pins");
    EXPECT_FALSE(listed.ok);
    // rfind at position 0 is a prefix test; the opening quotation mark is part of it because the
    // error is a JSON string.
    EXPECT_EQ(listed.json.rfind("\"database error: ", 0), 0u) << listed.json;
}

// Needs no database: a row and two directories go in, a view comes out. The row's last three
// values are the artwork hash, its format and the metadata picture hash.
TEST(SidebarPinRecord, PicturesFollowTheFirstRuleThatApplies) {
    test::TempDir tmp;
    const fs::path art = tmp.path() / "artwork";
    const fs::path meta = tmp.path() / "metadata_artwork";
    fs::create_directories(art);
    fs::create_directories(meta);
    // These three files are all there is. ab12.png is missing and still expected in the first
    // case, while the hash beef has no file and gives three nulls.
    std::ofstream(art / "ab12_1x.jpg") << "x";
    std::ofstream(meta / "cafe.jpg") << "x";
    std::ofstream(meta / "cafe_2x.jpg") << "x";
    const auto p = [](const fs::path& f) { return std::optional<std::string>(f.string()); };

    struct Case {
        SidebarPinRow row;
        // No value means the kind was not recognised and the row yields no view, as with "Album"
        // in the last case.
        std::optional<SidebarPinView> want;
    };
    const Case cases[] = {
        {{"album", 1, "A", "Artist", "ab12", "png", "cafe"},
         SidebarPinView{PinKind::Album, 1, "A", "Artist", p(art / "ab12.png"), p(art / "ab12_1x.jpg"), std::nullopt}},
        // A hash without a format falls through to the metadata picture.
        {{"artist", 2, "B", std::nullopt, "ab12", std::nullopt, "cafe"},
         SidebarPinView{PinKind::Artist, 2, "B", std::nullopt, p(meta / "cafe.jpg"), std::nullopt, p(meta / "cafe_2x.jpg")}},
        {{"artist", 3, "C", std::nullopt, std::nullopt, std::nullopt, "beef"},
         SidebarPinView{PinKind::Artist, 3, "C", std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {{"playlist", 4, "D", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
         SidebarPinView{PinKind::Playlist, 4, "D", std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {{"Album", 5, "E", std::nullopt, "ab12", "png", std::nullopt}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(sidebar_pins::pin_record(c.row, art, meta), c.want) << c.row.target_id;
}

}  // namespace
}  // namespace larkspin
