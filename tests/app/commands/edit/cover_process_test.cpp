// update_track_cover through the running program, as the interface calls it,
// with what a user may pick by mistake or on purpose: a folder, an XML document,
// an audio file renamed as a picture, and a real picture. Only the picture is
// embedded and cached (with its thumbnails), the program keeps running after
// each refusal, and its picture work leaves nothing in its TMPDIR. Beside it, a
// tag edit of a track whose stored row does not read.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/audio_fixture.hpp"
#include "support/byte_files.hpp"
#include "support/image_files.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::string> magick_leftovers(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& name : test::entry_names(folder))
        if (name.starts_with("magick")) found.push_back(name);
    return found;
}

constexpr std::string_view kNotAPicture =
    R"J({"kind":"unsupported_image","message":"unsupported image format (expected jpg/png/gif/bmp/webp)","params":{}})J";

class CoverProcess : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tmpdir);
        fs::create_directories(music);
        fs::create_directories(picks);
        ASSERT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                    "sine=frequency=440:duration=1:sample_rate=44100", "-metadata", "title=Song",
                                    "-metadata", "album=Album", (music / "song.flac").string()}));
        ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
        ASSERT_TRUE(test::wait_until([&] { return !(db = test::find_file_named(dir.path() / "data", "data.db")).empty(); }, 10s));
        ASSERT_TRUE(test::wait_until([&] { return call("get_profile_setting", R"({"key":"player.volume"})").status == 0; },
                                     10s));
        test::sqlite_answer(db, "INSERT INTO library (name, created_at, updated_at) VALUES ('Music', 1, 1); "
                                "INSERT INTO library_folder (library_id, path) VALUES (1, '" + music.string() + "');");
        const auto scanned = call("scan_folder", R"({"folderId":1,"deep":false})");
        ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err;
        track = test::sqlite_answer(db, "SELECT id FROM track;");
        ASSERT_FALSE(track.empty());
    }

    void TearDown() override { EXPECT_EQ(program.stop(SIGTERM), 0) << program.report(); }

    test::RunResult call(const std::string& command, const std::string& args) {
        return test::call(dir.path(), command, args);
    }
    test::RunResult cover(const fs::path& image) {
        return call("update_track_cover", R"({"trackId":)" + track + R"(,"imagePath":")" + image.string() + R"("})");
    }
    std::string cover_rows() {
        return test::sqlite_answer(db, "SELECT ifnull(artwork_id, '-') || ' / ' || (SELECT count(*) FROM artwork) ||"
                                       " ' ' || ifnull((SELECT group_concat(format) FROM artwork), '-') FROM track;");
    }

    test::TempDir dir;
    fs::path tmpdir = dir.path() / "tmp";
    fs::path music = dir.path() / "music";
    fs::path picks = dir.path() / "picks";
    test::Program program{test::program_launch(dir.path(), test::program_env(dir.path(), {"TMPDIR=" + tmpdir.string()}))};
    fs::path db;
    std::string track;
};

TEST_F(CoverProcess, OnlyARealPictureBecomesTheCover) {
    const fs::path folder = picks / "folder.jpg";
    fs::create_directory(folder);
    const fs::path xml = picks / "cover.jpg";
    std::ofstream(xml) << "<?xml version=\"1.0\"?>\n<cover><title>not a picture</title></cover>\n";
    const fs::path renamed = picks / "front.png";
    fs::copy_file(music / "song.flac", renamed);
    const auto song = test::read_file(music / "song.flac");
    const std::string rows = cover_rows();

    struct Refusal {
        fs::path image;
        std::string error;
    };
    const std::vector<Refusal> refusals = {
        {folder, R"("cover read failed: Is a directory")"},
        {xml, std::string(kNotAPicture)},
        {renamed, std::string(kNotAPicture)},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.image.string());
        const auto answer = cover(r.image);
        EXPECT_EQ(answer.status, 1);
        EXPECT_EQ(answer.out, r.error) << answer.err;
        EXPECT_FALSE(program.exit_status()) << program.report();
    }
    EXPECT_EQ(test::read_file(music / "song.flac"), song) << "nothing embedded";
    EXPECT_EQ(cover_rows(), rows) << "nothing stored or linked";

    const fs::path picture = picks / "real.png";
    ASSERT_TRUE(test::draw_image(picture, "color=c=red:s=64x48"));
    const auto answer = cover(picture);
    ASSERT_EQ(answer.status, 0) << answer.out << answer.err;
    EXPECT_NE(test::read_file(music / "song.flac"), song) << "the picture is embedded";
    const std::string hash = test::sqlite_answer(db, "SELECT a.hash FROM track t JOIN artwork a ON a.id = t.artwork_id;");
    ASSERT_EQ(hash.size(), 64u) << cover_rows();
    EXPECT_EQ(test::sqlite_answer(db, "SELECT format FROM artwork;"), "png");
    EXPECT_TRUE(test::wait_until([&] {
        return !test::find_file_named(dir.path() / "data", hash + "_1x.jpg").empty() &&
               !test::find_file_named(dir.path() / "data", hash + "_2x.jpg").empty();
    }));
    EXPECT_EQ(magick_leftovers(tmpdir), std::vector<std::string>{});
}

// The same running program with its one scanned song: a tag edit reads the
// edited track by column name, so a stored path that is not text fails the edit
// (single and batch) before the file is opened, and the program goes on.
TEST_F(CoverProcess, ATagEditOfATrackWhosePathIsNotTextLeavesTheFileAlone) {
    const auto song = test::read_file(music / "song.flac");
    test::sqlite_answer(db, "UPDATE track SET file_path = CAST(file_path AS BLOB);");
    const auto single =
        call("update_track_tags", R"({"trackId":)" + track + R"(,"edit":{"title":"Nope"},"fileStamp":null})");
    EXPECT_EQ(single.status, 1) << single.out << single.err;
    EXPECT_NE(single.out.find("file_path"), std::string::npos) << single.out;
    const auto batch = call("update_tracks_batch", R"({"trackIds":[)" + track + R"(],"edit":{"title":"Nope"}})");
    EXPECT_EQ(batch.status, 0) << batch.out << batch.err;
    EXPECT_NE(batch.out.find("track read failed"), std::string::npos) << batch.out;
    EXPECT_EQ(test::read_file(music / "song.flac"), song) << "the file is untouched";
    EXPECT_FALSE(program.exit_status()) << program.report();
}

}  // namespace
}  // namespace larkspin
