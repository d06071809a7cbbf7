// The folder view's commands through the command table: a real library folder
// of audio files scanned by the real scanner, and rows written directly where a
// stored path shape matters more than a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "app/scan/folder.hpp"
#include "app/scan/folder/folder_fixture.hpp"
#include "details_fixture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {
namespace {

namespace fs = std::filesystem;

// Rows go straight into the profile database here, so the paths used in these tests need not exist
// on disk. The answer is built from the stored path text alone. ScannedFolderTest derives from
// this class and gets its track rows from a real scan instead.
class FolderCommandsTest : public BrowseDetailsTest {
protected:
    // Stores the path exactly as given, a trailing separator included, and returns the new row's
    // id. Without in_library the row goes to the fixture's own library.
    std::int64_t folder_row(const std::string& path, std::optional<std::int64_t> in_library = std::nullopt) {
        return insert("INSERT INTO library_folder (library_id, path) VALUES (?, ?)", in_library.value_or(library),
                      path);
    }
    // A track stored at `path` with the given size and cover.
    std::int64_t at(const std::string& path, std::int64_t size = 1000, std::optional<std::int64_t> art = std::nullopt,
                    bool available = true) {
        // The path doubles as the title, so a track can be told by either. The size is set by a
        // second statement once the row and its id exist.
        const auto id = track({.title = path, .available = available, .file_path = path, .artwork_id = art});
        exec("UPDATE track SET file_size = ? WHERE id = ?", size, id);
        return id;
    }
    wire::Value browse(const std::string& path) {
        return ok_json("browse_folders", R"({"path":)" + quoted(path) + "}");
    }
    // (name, path, track_count, total_size) of each entry in answer order.
    using Entries = std::vector<std::tuple<std::string, std::string, std::int64_t, std::int64_t>>;
    // Flattens a listing so that one comparison covers names, paths, counts, sizes and order
    // together. The artwork keys are left out; EntriesFromStoredPaths compares those as text.
    static Entries entries(const wire::Value& listing) {
        Entries out;
        for (const auto& f : listing["folders"].elements())
            out.emplace_back(test::as<std::string>(f["name"]), test::as<std::string>(f["path"]),
                             test::as<std::int64_t>(f["track_count"]), test::as<std::int64_t>(f["total_size"]));
        return out;
    }
};

// The scanned library: Rock/Album/01.flac and 02.flac, rock/03.flac (a second
// folder whose name differs only in letter case) and single.mp3 at the top.
class ScannedFolderTest : public FolderCommandsTest {
protected:
    // The order matters: the base class sets up the database and library first, the files must be
    // in place before the scan, and the folder row must exist because the scan is given its id.
    void SetUp() override {
        FolderCommandsTest::SetUp();
        const fs::path source = scan::folder::folder_fixture();
        root = music.path() / "Music";
        fs::create_directories(root / "Rock" / "Album");
        // This needs a file system that tells letter case apart. Elsewhere "rock" would be the
        // same directory as "Rock", 03.flac would land beside Album, and the expected counts would
        // not hold.
        fs::create_directories(root / "rock");
        fs::copy_file(source / "Album" / "01.flac", root / "Rock" / "Album" / "01.flac");
        fs::copy_file(source / "Album" / "02.flac", root / "Rock" / "Album" / "02.flac");
        fs::copy_file(source / "Album" / "03.flac", root / "rock" / "03.flac");
        fs::copy_file(source / "single.mp3", root / "single.mp3");
        folder = folder_row(root.string());
        auto summary = scan::folder::scan_one_folder(*pool, artwork_dir(), folder, nullptr, false);
        // The check has to be fatal because the next line dereferences the summary. Four added
        // tracks are two in Rock/Album, one in rock and one at the top. A fatal failure in SetUp
        // keeps the test body from running.
        ASSERT_TRUE(summary) << summary.error().to_string();
        ASSERT_EQ(summary->added, 4u);
    }
    // A file without a track row gives -1, so a missing track shows up as a mismatch in the
    // compared id list instead of ending the test with an exception.
    std::int64_t id_of(const fs::path& file) {
        return integer("SELECT id FROM track WHERE file_path = ?", file.string()).value_or(-1);
    }
    // Sizes are read from the copied files, so the expected totals follow the audio fixture if its
    // files change.
    std::int64_t disk_size(std::initializer_list<fs::path> files) {
        std::int64_t total = 0;
        for (const auto& f : files) total += static_cast<std::int64_t>(fs::file_size(f));
        return total;
    }

    // Holds the copied files. The library folder is the Music directory one level below it, and
    // the row id in `folder` stays 0 until SetUp has registered that directory.
    TempDir music;
    fs::path root;
    std::int64_t folder = 0;
};

TEST_F(ScannedFolderTest, BrowsingTheLibraryFolderKeepsCaseDifferentFoldersApart) {
    const std::string top = root.string();
    const auto rock_size = disk_size({root / "Rock/Album/01.flac", root / "Rock/Album/02.flac"});
    const auto lower_size = disk_size({root / "rock/03.flac"});
    // Both spellings must give the same listing. Only "path" echoes the question with its trailing
    // slash; root_path and the entry paths come without a doubled separator.
    for (const std::string& asked : {top, top + "/"}) {
        SCOPED_TRACE(asked);
        const auto listing = browse(asked);
        EXPECT_EQ(listing["path"], asked);
        EXPECT_EQ(listing["root_id"], folder);
        EXPECT_EQ(listing["root_path"], top);
        // A registered folder has no parent in the answer, although the directory above it exists,
        // so going up ends at the library folder.
        EXPECT_TRUE(listing["parent"].is_null());
        auto got = entries(listing);
        // The two names are equal when case is ignored, so the test does not rely on their order
        // in the answer. Sorting the tuples by bytes puts "Rock" before "rock".
        std::sort(got.begin(), got.end());
        // The track directly in the folder makes no entry; "Rock" and "rock" are
        // two folders on this file system and browsing into each finds its own.
        EXPECT_EQ(got, (Entries{{"Rock", top + "/Rock", 2, rock_size}, {"rock", top + "/rock", 1, lower_size}}));
    }
    const auto inner = browse(top + "/Rock");
    EXPECT_EQ(inner["root_id"], folder);
    EXPECT_EQ(inner["parent"], top);
    // Both tracks of Rock lie in Album, so Album carries the same count and size that Rock showed
    // one level up.
    EXPECT_EQ(entries(inner), (Entries{{"Album", top + "/Rock/Album", 2, rock_size}}));
    // Only 03.flac lies in this folder, directly, so there is no subfolder to list. An entry for
    // Album here would mean that the two spellings had been merged.
    EXPECT_EQ(entries(browse(top + "/rock")), (Entries{}));
}

TEST_F(ScannedFolderTest, FolderTracksDirectOrAtEveryDepth) {
    const std::string top = root.string();
    // Keeps the answer's order, so the comparisons below check sorting as well as membership.
    const auto paths = [&](const std::string& args) {
        std::vector<std::string> out;
        const auto page = ok_json("list_folder_tracks", args);
        for (const auto& item : page["items"].elements()) out.push_back(test::as<std::string>(item["file_path"]));
        return out;
    };
    // The JSON object is left open on purpose: each call below adds its own arguments and the
    // closing brace.
    const std::string rock = R"({"path":)" + quoted(top + "/Rock");
    // Rock has no track directly inside it, only Album has, so the default listing is empty. An
    // explicit null for "recursive" acts like leaving it out.
    EXPECT_EQ(paths(rock + "}"), std::vector<std::string>{});
    EXPECT_EQ(paths(rock + R"(,"recursive":null})"), std::vector<std::string>{});
    EXPECT_EQ(paths(rock + R"(,"recursive":true,"orderBy":"title","direction":"desc"})"),
              (std::vector<std::string>{(root / "Rock/Album/02.flac").string(),
                                        (root / "Rock/Album/01.flac").string()}));
    EXPECT_EQ(paths(R"({"path":)" + quoted(top) + "}"), std::vector<std::string>{(root / "single.mp3").string()});
    const auto page = ok_json("list_folder_tracks", R"({"path":)" + quoted(top) + "}");
    EXPECT_EQ(page["artwork_base"], artwork_dir().string());
    EXPECT_EQ(page["items"][0]["source"], "local");
    EXPECT_EQ(page["items"][0]["title"], "Lone Tune");

    // Every depth, ordered by path ignoring ASCII case ("rock/03" before "Rock/Album").
    EXPECT_EQ(ok_text("folder_track_ids", R"({"path":)" + quoted(top) + "}"),
              "[" + s(id_of(root / "rock/03.flac")) + "," + s(id_of(root / "Rock/Album/01.flac")) + "," +
                  s(id_of(root / "Rock/Album/02.flac")) + "," + s(id_of(root / "single.mp3")) + "]");
    // Case is ignored for ordering only. "ROCK" matches neither "Rock" nor "rock", and an
    // unmatched path gives an empty list, not an error.
    EXPECT_EQ(ok_text("folder_track_ids", R"({"path":)" + quoted(top + "/ROCK") + "}"), "[]");
}

TEST_F(ScannedFolderTest, LibraryFoldersWithTheirScannedTrackCounts) {
    const auto other = insert("INSERT INTO library (name, created_at, updated_at) VALUES ('Other', 1, 1)");
    const auto empty = folder_row("/a/never/scanned", other);
    exec("UPDATE library_folder SET is_watched = 1 WHERE id = ?", empty);
    // One of the four scanned tracks becomes unavailable, so the folder's count below is 3.
    exec("UPDATE track SET is_available = 0 WHERE file_path = ?", (root / "single.mp3").string());
    // The scan time depends on the clock, so it is read back from the row and built into the
    // expected text.
    const auto scanned_at = integer("SELECT last_scanned_at FROM library_folder WHERE id = ?", folder);

    const std::string scanned = R"({"id":)" + s(folder) + R"(,"path":)" + quoted(root.string()) +
                                R"(,"last_scanned_at":)" + (scanned_at ? s(*scanned_at) : "null") +
                                R"(,"is_watched":0,"track_count":3})";
    const std::string never = R"({"id":)" + s(empty) +
                              R"(,"path":"/a/never/scanned","last_scanned_at":null,"is_watched":1,"track_count":0})";
    // The folder registered last comes first, so the list does not follow the order of insertion.
    // The folder that was never scanned is still listed, with a count of 0.
    EXPECT_EQ(ok_text("list_folders"), "[" + never + "," + scanned + "]");
    EXPECT_EQ(ok_text("list_folders", R"({"libraryId":)" + s(library) + "}"), "[" + scanned + "]");
    // An unknown library id gives an empty list, not an error.
    EXPECT_EQ(ok_text("list_folders", R"({"libraryId":9999})"), "[]");
}

TEST_F(FolderCommandsTest, RootAndParentFromStoredFolders) {
    const auto music = folder_row("/m/Music");
    // Live is registered inside Music, so paths below it match two stored folders. The longer
    // match wins: "/m/Music/Live/2019" belongs to Live, not to Music.
    const auto live = folder_row("/m/Music/Live");
    const auto slashed = folder_row("/s/Songs/");
    struct Case {
        std::string path;
        std::optional<std::int64_t> root_id;
        std::optional<std::string> parent;
    };
    // The parent is null at a registered folder, even at Live, which lies inside another one.
    // Outside the registered folders it is simply the directory above, down to "/o", which has
    // none. No tracks are stored, so root and parent do not depend on finding any.
    const std::vector<Case> cases = {
        {"/m/Music", music, std::nullopt},
        {"/m/Music/Rock", music, "/m/Music"},
        {"/m/Music/Live", live, std::nullopt},
        {"/m/Music/Live/2019", live, "/m/Music/Live"},
        {"/m/Music2/x", std::nullopt, "/m/Music2"},  // a sibling with a longer name is not inside
        {"/M/MUSIC/Rock", std::nullopt, "/M/MUSIC"},  // letter case counts
        {"/s/Songs/Rock", slashed, "/s/Songs"},       // a stored trailing separator still matches
        {"/o/Other/X", std::nullopt, "/o/Other"},
        {"/o", std::nullopt, std::nullopt},
        {"/", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto listing = browse(c.path);
        EXPECT_EQ(listing["root_id"], c.root_id ? wire::Value(*c.root_id) : wire::Value());
        EXPECT_EQ(listing["parent"], c.parent ? wire::Value(*c.parent) : wire::Value());
    }
    // A library filter leaves out folders of other libraries.
    const auto other = insert("INSERT INTO library (name, created_at, updated_at) VALUES ('Other', 1, 1)");
    // The same path found Music as its root in the cases above. Filtered to a library without
    // folders, it has no root.
    EXPECT_TRUE(ok_json("browse_folders", R"({"libraryId":)" + s(other) + R"(,"path":"/m/Music/Rock"})")["root_id"]
                    .is_null());
}

TEST_F(FolderCommandsTest, EntriesFromStoredPaths) {
    const auto first_art = artwork("aaa111");
    const auto later_art = artwork("bbb222", "png");
    // Only the small thumbnail exists on disk, so Jazz below reports artwork_has_1x as true and
    // artwork_has_2x as false.
    touch_artwork_file("aaa111_1x.jpg");
    // A track directly in the asked folder makes no entry, and Music2 merely shares the leading
    // text, so neither adds to the listing.
    at("/m/Music/direct.flac", 7);
    at("/m/Music2/elsewhere.flac", 7);
    // Stored before a.flac, so taking the cover of the first inserted row would give bbb222
    // instead of aaa111. Jazz adds up to 10 + 20 + 30 = 60 over three tracks.
    at("/m/Music/Jazz/b.flac", 10, later_art);
    at("/m/Music/Jazz/a.flac", 20, first_art);  // sorts first: its cover is the folder's
    at("/m/Music/Jazz/deep/x.flac", 30);        // deeper tracks count for the subfolder
    // The only track here is unavailable, so Gone gets no entry at all, not one with a count of 0.
    at("/m/Music/Gone/x.flac", 5, first_art, false);
    // The first track by path has no cover, and the folder then shows none: the cover of b.flac is
    // not used in its place.
    at("/m/Music/Blues/a.flac", 1);
    at("/m/Music/Blues/b.flac", 2, later_art);
    // After "/m/Music/" the next name is empty, because another slash follows at once. The track
    // is therefore grouped under an entry with an empty name and the path "/m/Music/".
    at("/m/Music//odd.flac", 4);

    const auto base = artwork_dir().string();
    // Comparing the raw text also fixes the order of the keys. No folder is registered here, so
    // root_id and root_path are null while the parent is the plain directory above.
    EXPECT_EQ(ok_text("browse_folders", R"({"path":"/m/Music"})"),
              R"({"artwork_base":)" + quoted(base) +
                  R"(,"path":"/m/Music","parent":"/m","root_id":null,"root_path":null,"folders":[)"
                  R"({"path":"/m/Music/","name":"","track_count":1,"total_size":4,"artwork_hash":null,)"
                  R"("artwork_format":null,"artwork_has_1x":false,"artwork_has_2x":false},)"
                  R"({"path":"/m/Music/Blues","name":"Blues","track_count":2,"total_size":3,"artwork_hash":null,)"
                  R"("artwork_format":null,"artwork_has_1x":false,"artwork_has_2x":false},)"
                  R"({"path":"/m/Music/Jazz","name":"Jazz","track_count":3,"total_size":60,)"
                  R"("artwork_hash":"aaa111","artwork_format":"jpg","artwork_has_1x":true,"artwork_has_2x":false}]})");
}

TEST_F(FolderCommandsTest, NetworkPathsSplitAtSlashes) {
    at("lsnet://nas-1/Albums/One/a.flac", 3);
    at("lsnet://nas-1/Albums/Two/b.flac", 4);
    // The double slash after the scheme must survive in the entry paths; only the part behind the
    // asked path is split into names.
    EXPECT_EQ(entries(browse("lsnet://nas-1/Albums")),
              (Entries{{"One", "lsnet://nas-1/Albums/One", 1, 3},
                                             {"Two", "lsnet://nas-1/Albums/Two", 1, 4}}));
}

TEST_F(FolderCommandsTest, WithoutAnActiveProfile) {
    state::deactivate_profile(*state);
    // The arguments are complete for each command, so the refusal can only come from the missing
    // profile.
    for (const auto& [name, args] : std::vector<std::pair<std::string, std::string>>{
             {"list_folders", "{}"},
             {"browse_folders", R"({"path":"/m"})"},
             {"list_folder_tracks", R"({"path":"/m"})"},
             {"folder_track_ids", R"({"path":"/m"})"}}) {
        EXPECT_TRUE(Fails(h.call(name, args), R"("no profile is currently active")")) << name;
    }
    EXPECT_FALSE(h.call("browse_folders", "{}").ok);
}

}  // namespace
}  // namespace larkspin::test
