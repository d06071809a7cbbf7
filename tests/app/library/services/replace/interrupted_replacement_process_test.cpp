// A track-file replacement cut short by a kill leaves its staging beside the
// track: the old file in ".larkspin/replaced", maybe the new file's copy in
// ".larkspin/replacing". The next start settles each one by what its files and
// its row show, through the running program: a copy still waiting undoes it, a
// row on the new file in place finishes it (the old file to the recycle bin), a
// row on the old path puts the old file back.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/fixture_cache.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::vector<std::vector<std::string>> kInterruptedAudioRecipe = {
    {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.3", "-metadata",
     "title=Old", "old.flac"},
    {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=660:duration=0.3", "-metadata",
     "title=New", "new.ogg"},
    {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=880:duration=0.3", "-metadata",
     "title=Newer", "new.flac"},
};

fs::path interrupted_audio() {
    static const auto made = test::cached_fixture(
        "interrupted-replacement-audio", test::recipe_text(kInterruptedAudioRecipe),
        [](const fs::path& dir) { return test::run_tools_side_by_side_in(dir, kInterruptedAudioRecipe); });
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : fs::path{};
}

std::string bytes_of(const fs::path& file) { return test::read_text(file); }

std::size_t interrupted_count_of(const std::string& text, const std::string& line) {
    std::size_t n = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

void interrupted_copy(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

TEST(InterruptedReplacementProcess, TheNextStartFinishesOrUndoesEachStagingByWhatItsRowShows) {
    const fs::path audio = interrupted_audio();
    ASSERT_FALSE(audio.empty());
    test::TempDir dir;
    const fs::path music = dir.path() / "music";
    // One track a folder, each of which a kill cut short in another state.
    const std::vector<std::string> folders = {"waiting", "relinked", "placed", "pointed-back", "same-name",
                                              "copying", "foreign"};
    for (const auto& folder : folders) interrupted_copy(audio / "old.flac", music / folder / "song.flac");
    const fs::path db = dir.path() / "data" / "app.larkspin" / "larkspin" / "profiles" / "1" / "data.db";
    const auto sql = [&](const std::string& text) { return test::sqlite_answer(db, text); };
    {
        test::Program program(test::clean_session_launch(dir.path()));
        ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
        const auto ready = [&] {
            return test::call(dir.path(), "get_profile_setting", R"({"key":"player.volume"})", program.env())
                       .status == 0;
        };
        ASSERT_TRUE(test::wait_until(ready, 30s)) << program.report();
        sql("INSERT INTO library (name, created_at, updated_at) VALUES ('Music', 1, 1); "
            "INSERT INTO library_folder (library_id, path) VALUES (1, '" + music.string() + "');");
        const auto scanned = test::call(dir.path(), "scan_folder", R"({"folderId":1,"deep":false})", program.env());
        ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err;
        ASSERT_EQ(sql("SELECT count(*) FROM track"), std::to_string(folders.size()));
        ASSERT_EQ(program.stop(SIGTERM), 0) << program.report();
    }
    const auto id_of = [&](const std::string& folder) {
        return sql("SELECT id FROM track WHERE file_path = '" + (music / folder / "song.flac").string() + "'");
    };
    std::map<std::string, std::string> ids;
    for (const auto& folder : folders) ids[folder] = id_of(folder);
    const auto path_of = [&](const std::string& folder) {
        return sql("SELECT file_path FROM track WHERE id = " + ids[folder]);
    };
    const auto point = [&](const std::string& folder, const fs::path& path) {
        sql("UPDATE track SET file_path = '" + path.string() + "', file_modified = 0 WHERE id = " + ids[folder]);
    };
    const std::string uuid = "0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b";
    const auto staging = [&](const std::string& folder) { return music / folder / ".larkspin"; };
    const auto aside = [&](const std::string& folder) { return staging(folder) / "replaced" / (uuid + "-song.flac"); };
    const auto copy = [&](const std::string& folder, const std::string& ext) {
        return staging(folder) / "replacing" / (uuid + "." + ext);
    };
    const auto put_aside = [&](const std::string& folder) {
        fs::create_directories(aside(folder).parent_path());
        fs::rename(music / folder / "song.flac", aside(folder));
    };

    // Staged, the row still on the old path.
    interrupted_copy(audio / "new.ogg", copy("waiting", "ogg"));
    put_aside("waiting");
    // Staged and the row pointed at the new path, the copy not yet in place.
    interrupted_copy(audio / "new.ogg", copy("relinked", "ogg"));
    put_aside("relinked");
    point("relinked", music / "relinked" / "song.ogg");
    // The new file in place and the row on it.
    put_aside("placed");
    interrupted_copy(audio / "new.ogg", music / "placed" / "song.ogg");
    point("placed", music / "placed" / "song.ogg");
    // Being undone: the row back on the old path and the placed file removed.
    put_aside("pointed-back");
    fs::create_directories(staging("pointed-back") / "replacing");
    // A new file of the same extension in place, under the old name.
    put_aside("same-name");
    interrupted_copy(audio / "new.flac", music / "same-name" / "song.flac");
    // The kill came while the copy was made: the old file never moved.
    interrupted_copy(audio / "new.ogg", copy("copying", "ogg"));
    // Names the program never makes stay.
    const std::vector<fs::path> foreign = {staging("foreign") / "replaced" / "notes-song.flac",
                                           staging("foreign") / "replacing" / (uuid + ".tar.gz"),
                                           staging("foreign") / "replaced" / (uuid + "song.flac")};
    for (const auto& path : foreign) interrupted_copy(audio / "old.flac", path);

    test::Program program(test::clean_session_launch(dir.path()));
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    const auto logs = [&] { return test::program_logs(dir.path()); };
    const auto swept = [&] { return interrupted_count_of(logs(), "library folders swept for leftovers") == 2; };
    ASSERT_TRUE(test::wait_until(swept, 60s)) << program.report();

    const std::string old_bytes = bytes_of(audio / "old.flac");
    const fs::path trash = dir.path() / "data" / "Trash";
    for (const std::string folder : {"waiting", "relinked", "pointed-back"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(bytes_of(music / folder / "song.flac"), old_bytes);
        EXPECT_FALSE(fs::exists(music / folder / "song.ogg"));
        EXPECT_EQ(path_of(folder), (music / folder / "song.flac").string());
        EXPECT_FALSE(fs::exists(staging(folder) / "replaced"));
        EXPECT_FALSE(fs::exists(staging(folder) / "replacing"));
        EXPECT_TRUE(fs::exists(staging(folder)));
    }
    EXPECT_EQ(bytes_of(music / "placed" / "song.ogg"), bytes_of(audio / "new.ogg"));
    EXPECT_FALSE(fs::exists(music / "placed" / "song.flac"));
    EXPECT_EQ(path_of("placed"), (music / "placed" / "song.ogg").string());
    EXPECT_EQ(bytes_of(music / "same-name" / "song.flac"), bytes_of(audio / "new.flac"));
    EXPECT_EQ(path_of("same-name"), (music / "same-name" / "song.flac").string());
    for (const std::string folder : {"placed", "same-name"}) {
        SCOPED_TRACE(folder);
        EXPECT_FALSE(fs::exists(aside(folder)));
        EXPECT_FALSE(fs::exists(staging(folder) / "replaced"));
    }
    // Both old files are in the recycle bin, each with a record that restores it.
    std::size_t trashed = 0;
    for (const auto& entry : fs::directory_iterator(trash / "files")) {
        EXPECT_EQ(bytes_of(entry.path()), old_bytes);
        const std::string record = test::read_text(trash / "info" / (entry.path().filename().string() + ".trashinfo"));
        EXPECT_NE(record.find("/.larkspin/replaced/" + uuid + "-song.flac\n"), std::string::npos) << record;
        ++trashed;
    }
    EXPECT_EQ(trashed, 2U);
    EXPECT_FALSE(fs::exists(copy("copying", "ogg")));
    EXPECT_FALSE(fs::exists(staging("copying") / "replacing"));
    EXPECT_EQ(bytes_of(music / "copying" / "song.flac"), old_bytes);
    for (const auto& path : foreign) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::exists(music / "foreign" / "song.flac"));

    const std::string text = logs();
    EXPECT_EQ(interrupted_count_of(text, "undid an interrupted replacement; the old file is back in place"), 3U)
        << text;
    EXPECT_EQ(interrupted_count_of(text, "finished an interrupted replacement; the old file went to the recycle bin"),
              2U)
        << text;
    EXPECT_EQ(interrupted_count_of(text, "removed the copy of an interrupted replacement"), 3U) << text;
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

}  // namespace
}  // namespace larkspin
