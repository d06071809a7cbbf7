// Renaming an album through the tag workshop, in the running program: three
// tracks that each embed the same cover move to the album of the new title, and
// that album shows the cover at once, without waiting for a rescan.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixture_cache.hpp"
#include "support/json_value.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Builds a small album with ffmpeg, starts the program on a fresh session and drives it through
// its commands. The test registers a music folder by SQL, scans it, notes the album's cover hash,
// renames the album in all three files and lists the albums again. The order matters: the folder
// row must exist before the scan, and the scan must have stored the tracks before their ids can be
// read for the changes.
const std::vector<std::string> kTrackNames = {"one.flac", "two.flac", "three.flac"};

// A cover picture, then three FLAC files of one album, each embedding it.
std::vector<std::vector<std::string>> covered_album_recipe() {
    // The picture comes first because the three commands after it read cover.png as their second
    // input.
    std::vector<std::vector<std::string>> commands = {
        {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=teal:s=64x64", "-frames:v", "1", "cover.png"}};
    // Audio is taken from the first input and the picture from the second; `attached_pic` marks it
    // as the embedded cover rather than a video stream. Title and track number count from 1, so
    // index 0 gives "Song 1".
    for (std::size_t i = 0; i < kTrackNames.size(); ++i)
        commands.push_back({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.3",
                            "-i", "cover.png", "-map", "0:a", "-map", "1:v", "-c:v", "copy", "-disposition:v",
                            "attached_pic", "-metadata", "title=Song " + std::to_string(i + 1), "-metadata",
                            "artist=Band", "-metadata", "album=Old Title", "-metadata",
                            "track=" + std::to_string(i + 1), kTrackNames[i]});
    return commands;
}

fs::path covered_album() {
    const auto commands = covered_album_recipe();
    // The static keeps the result for the whole process, so the three calls in the copy loop below
    // share one fixture.
    static const auto made = test::cached_fixture("covered-album", test::recipe_text(commands), [&](const fs::path& dir) {
        for (const auto& command : commands) {
            std::string line;
            // Single quotes keep arguments such as 'title=Song 1' in one piece for the shell. This
            // holds as long as no part contains a single quote itself.
            for (const auto& part : command) line += "'" + part + "' ";
            if (!test::run_shell_in(dir, line)) return false;
        }
        return true;
    });
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : fs::path{};
}

// The album of the listing titled `title`; null when there is none.
wire::Value album_titled(const wire::Value& page, const std::string& title) {
    for (const auto& album : page["items"].elements())
        if (album["title"] == title) return album;
    return {};
}

TEST(AlbumRenameProcess, TheRenamedAlbumShowsItsCoverAtOnce) {
    test::TempDir dir;
    const fs::path music = dir.path() / "music";
    fs::create_directories(music);
    // The test works on copies, since the rename rewrites the files and the fixture is shared.
    for (const auto& name : kTrackNames) fs::copy_file(covered_album() / name, music / name);

    test::Program program(test::clean_session_launch(dir.path()));
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    const auto call = [&](const std::string& command, const std::string& args) {
        return test::call(dir.path(), command, args, program.env());
    };
    ASSERT_EQ(call("get_profile_setting", R"({"key":"player.volume"})").status, 0);
    const fs::path db = dir.path() / "data" / "app.larkspin" / "larkspin" / "profiles" / "1" / "data.db";
    // The scan below asks for folder 1, which relies on this being the first folder row of a new
    // database.
    test::sqlite_answer(db, "INSERT INTO library (name, created_at, updated_at) VALUES ('Music', 1, 1); "
                            "INSERT INTO library_folder (library_id, path) VALUES (1, '" + music.string() + "');");
    const auto scanned = call("scan_folder", R"({"folderId":1,"deep":false})");
    ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err;

    const auto albums = [&] {
        const auto listed = call("list_albums", "{}");
        // A lambda that returns a value cannot use the ASSERT macros, which return without one, so
        // a failed listing is only recorded here.
        EXPECT_EQ(listed.status, 0) << listed.out << listed.err;
        return test::parse_json(listed.out);
    };
    const auto before = album_titled(albums(), "Old Title");
    ASSERT_FALSE(before.is_null()) << "the scan made the album";
    ASSERT_EQ(before["track_count"], 3);
    const auto cover = before["artwork_hash"];
    ASSERT_TRUE(cover.is_string()) << "the scan found the embedded cover";

    // One change per track, as the workshop's preview hands them to the apply.
    std::string changes;
    // The query prints one id per line; each becomes one change object, joined to the others by
    // commas.
    std::istringstream ids(test::sqlite_answer(db, "SELECT id FROM track ORDER BY id;"));
    for (std::string id; std::getline(ids, id);)
        changes += std::string(changes.empty() ? "" : ",") + R"({"track_id":)" + id +
                   R"(,"values":{"album":"New Title"},"expected":{"album":"Old Title"}})";
    const auto applied =
        call("tag_workshop_apply", R"({"profileId":1,"changes":[)" + changes + R"(],"label":"rename"})");
    ASSERT_EQ(applied.status, 0) << applied.out << applied.err;
    ASSERT_NE(applied.out.find(R"("written":3)"), std::string::npos) << applied.out;

    const auto after = albums();
    const auto renamed = album_titled(after, "New Title");
    ASSERT_FALSE(renamed.is_null()) << after.dump();
    EXPECT_EQ(renamed["track_count"], 3);
    // The hash is compared with the one noted before the rename, so another picture would fail as
    // surely as none.
    EXPECT_EQ(renamed["artwork_hash"], cover) << after.dump();
    EXPECT_EQ(program.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace larkspin
