// A duplicate whose file name fills the file system's limit goes to the recycle
// bin through the running program: the trash entry's name is shortened to leave
// room for its record's, and the record names the whole path to restore to.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fixture_cache.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

// One table serves twice: its text goes to the fixture cache beside the name, and its commands
// build the file. A changed command therefore changes both together.
const std::vector<std::vector<std::string>> kLongNameRecipe = {
    {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.3", "song.flac"}};

TEST(LongNameTrashProcess, ADuplicateWithAFullLengthNameGoesToTheRecycleBin) {
    const auto audio =
        test::cached_fixture("long-name-trash-audio", test::recipe_text(kLongNameRecipe),
                             [](const fs::path& dir) { return test::run_tools_side_by_side_in(dir, kLongNameRecipe); });
    ASSERT_TRUE(audio) << audio.error();
    test::TempDir dir;
    const fs::path music = dir.path() / "music";
    fs::create_directories(music);
    // 255 bytes: 120 two-byte letters, the rest plain, and the extension.
    std::string name;
    while (name.size() < 240) name += "\u00e9";
    // The loop stops at exactly 240 bytes, so this adds 255 - 240 - 5 = 10 plain letters and then
    // the 5 bytes of the extension. The size is read before the append changes it.
    name += std::string(255 - name.size() - 5, 'x') + ".flac";
    ASSERT_EQ(name.size(), 255U);
    // Both files are copies of one source, so they have the same bytes and differ only in name.
    fs::copy_file(*audio / "song.flac", music / "keep.flac");
    fs::copy_file(*audio / "song.flac", music / name);

    test::Program program(test::clean_session_launch(dir.path()));
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    const fs::path db = test::wait_for_profile_db(dir.path());
    ASSERT_FALSE(db.empty()) << program.report();
    const auto scanned = test::scan_new_library(dir.path(), db, music);
    ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err;
    // The path is pasted between single quotes in the SQL, so the names used here must hold no
    // quote. The id comes back as text, ready to be spliced into the JSON request below.
    const auto id_of = [&](const fs::path& file) {
        return test::sqlite_answer(db, "SELECT id FROM track WHERE file_path = '" + file.string() + "'");
    };
    const std::string keep = id_of(music / "keep.flac");
    const std::string drop = id_of(music / name);
    // An empty id would leave a hole in the request's JSON, so the test ends here if either row is
    // missing.
    ASSERT_FALSE(keep.empty());
    ASSERT_FALSE(drop.empty());

    const auto trashed = test::call(dir.path(), "move_tracks_to_trash",
                                    R"({"groups":[{"keep_id":)" + keep + R"(,"trash_ids":[)" + drop + "]}]}",
                                    program.env());
    ASSERT_EQ(trashed.status, 0) << trashed.out << trashed.err;
    // The exit status alone is not enough: a refused file is listed under "failed" in the answer,
    // so the count and the empty list are checked too.
    EXPECT_NE(trashed.out.find("\"trashed\":1"), std::string::npos) << trashed.out;
    EXPECT_NE(trashed.out.find("\"failed\":[]"), std::string::npos) << trashed.out;
    EXPECT_FALSE(fs::exists(music / name));

    const fs::path trash = dir.path() / "data" / "Trash";
    std::vector<fs::path> records;
    for (const auto& entry : fs::directory_iterator(trash / "info")) records.push_back(entry.path());
    // One record means the kept copy was not trashed as well, and it makes records[0] valid to
    // read.
    ASSERT_EQ(records.size(), 1U);
    const std::string record_name = records[0].filename().string();
    // ".trashinfo" takes 10 bytes, so the entry can have at most 245. The full 255-byte name would
    // have needed a record name of 265.
    EXPECT_LE(record_name.size(), 255U);
    // Cutting the suffix off the record's name gives the entry's name, which must be the same
    // under "files" for the pair to belong together.
    const std::string entry = record_name.substr(0, record_name.size() - std::string(".trashinfo").size());
    EXPECT_TRUE(fs::is_regular_file(trash / "files" / entry)) << entry;
    EXPECT_TRUE(entry.ends_with(".flac")) << entry;
    // The whole path, percent-encoded as the trash records write it: "é" is "%C3%A9".
    std::string encoded;
    for (std::size_t i = 0; i < 120; ++i) encoded += "%C3%A9";
    // Plain letters and the dot are written as they are. The newline in the search below makes
    // sure the path ends there, so a shortened name cannot pass.
    encoded += std::string(255 - 240 - 5, 'x') + ".flac";
    EXPECT_NE(test::read_text(records[0]).find("/music/" + encoded + "\n"), std::string::npos)
        << test::read_text(records[0]);
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

}  // namespace
}  // namespace larkspin
