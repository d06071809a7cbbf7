// A scan through the running program of MP3 and FLAC files whose ID3v2 tag holds
// a compressed frame that inflates to 64 MiB: the scan answers, each file
// becomes a track (the MP3 with the tag's other fields), the frame is left out
// and the log says so.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/byte_files.hpp"
#include "support/id3v2_tags.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_output.hpp"
#include "support/wait.hpp"
#include "support/zlib_stream.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace test::id3v2;

// One second of audio by ffmpeg without tags, behind `tag`.
void write_bomb_tagged(const fs::path& file, const Bytes& tag) {
    const fs::path plain = file.parent_path() / ("plain" + file.extension().string());
    test::tool_output({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", "-map_metadata", "-1",
                       "-id3v2_version", "0", "-write_id3v1", "0", plain.string()});
    test::write_file(file, concat({tag, test::read_file(plain)}));
    fs::remove(plain);
}

TEST(CompressedFramesProcess, AScanLeavesOutTheBombAndKeepsTheRestOfTheTag) {
    test::TempDir dir;
    const fs::path music = dir.path() / "music";
    fs::create_directories(music);
    const Bytes bomb = test::zlib_of("b'\\x00' + b'A' * (64 << 20)");
    ASSERT_FALSE(bomb.empty());
    const Bytes tag = test::id3v2::tag(3, 0, concat({frame(3, "TIT2", text_content("Quiet Title")),
                                               compressed_frame(3, "TPE1", (64U << 20) + 1, bomb),
                                               frame(3, "TALB", text_content("Kept Album"))}));
    write_bomb_tagged(music / "bomb.mp3", tag);
    write_bomb_tagged(music / "bomb.flac", tag);

    test::Program program(dir.path());
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    fs::path db;
    ASSERT_TRUE(test::wait_until([&] { return !(db = test::find_file_named(dir.path() / "data", "data.db")).empty(); }, 10s));
    ASSERT_TRUE(test::wait_until(
        [&] { return test::call(dir.path(), "get_profile_setting", R"({"key":"player.volume"})").status == 0; }, 10s));
    test::sqlite_answer(db, "INSERT INTO library (name, created_at, updated_at) VALUES ('Music', 1, 1); "
                            "INSERT INTO library_folder (library_id, path) VALUES (1, '" + music.string() + "');");

    const auto scanned = test::call(dir.path(), "scan_folder", R"({"folderId":1,"deep":false})");
    ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err;
    // A FLAC's fields come from its own comments (here none, so the file name),
    // the ID3v2 tag in front of it is only read past.
    EXPECT_EQ(test::sqlite_answer(db, "SELECT group_concat(title, ',') FROM (SELECT title FROM track ORDER BY file_path)"),
              "bomb,Quiet Title");
    // No artist of 64 MiB of text, nor of any length near it.
    EXPECT_EQ(test::sqlite_answer(db, "SELECT COALESCE(MAX(length(name)), 0) < 1000 FROM artist"), "1");
    EXPECT_EQ(test::sqlite_answer(db, "SELECT DISTINCT al.title FROM track t JOIN album al ON al.id = t.album_id"),
              "Kept Album");
    EXPECT_TRUE(test::wait_until(
        [&] { return test::program_logs(dir.path()).find("compressed ID3v2 frame skipped") != std::string::npos; }, 10s))
        << test::program_logs(dir.path());
    EXPECT_EQ(program.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace larkspin
