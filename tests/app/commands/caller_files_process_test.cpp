// The commands that read a file the user names, through the running program,
// given files far larger than anything they keep, or of the wrong kind: each is
// refused by its length before it is read (the program's peak resident size
// stays where it was) and leaves nothing behind, and an audio file picked as a
// lyrics file is refused as no text instead of being stored as lyrics.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/audio_fixture.hpp"
#include "support/process_memory.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kHugeBytes = 300ull << 20;

// A sparse file of kHugeBytes that begins with `head`: nothing to read from
// disk, all of it to hold for a reader that keeps what it reads.
fs::path huge_file(const fs::path& path, const std::string& head) {
    std::ofstream(path, std::ios::binary) << head;
    fs::resize_file(path, kHugeBytes);
    return path;
}

class CallerFilesProcess : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(music);
        ASSERT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", "-metadata",
                                    "title=Song", "-metadata", "album=Album", "-metadata", "artist=Band",
                                    (music / "song.mp3").string()}));
        ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
        db = test::wait_for_profile_db(dir.path());
        ASSERT_FALSE(db.empty()) << program.report();
        app_db = test::find_file_named(dir.path() / "data", "app.db");
        const auto scanned = test::scan_new_library(dir.path(), db, music);
        ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err;
        track = test::sqlite_answer(db, "SELECT id FROM track;");
        album = test::sqlite_answer(db, "SELECT id FROM album;");
        artist = test::sqlite_answer(db, "SELECT id FROM artist WHERE name = 'Band';");
        ASSERT_FALSE(track.empty() || album.empty() || artist.empty());
    }

    void TearDown() override { EXPECT_EQ(program.stop(SIGTERM), 0) << program.report(); }

    test::RunResult call(const std::string& command, const std::string& key, const std::string& id,
                         const fs::path& file) {
        return test::call(dir.path(), command,
                          R"({")" + key + R"(":)" + id + R"(,"filePath":")" + file.string() + R"("})");
    }

    // Files that the refused commands might have left in the program's folders.
    std::vector<std::string> kept_files() {
        std::vector<std::string> found;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(dir.path() / "data", ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (it->is_regular_file() && (name.starts_with("pick.") || name.ends_with(".jpg") ||
                                          name.ends_with(".mp4") || name.ends_with(".partial") ||
                                          name.ends_with(".part")))
                found.push_back(it->path().lexically_relative(dir.path()).string());
        }
        return found;
    }

    test::TempDir dir;
    fs::path music = dir.path() / "music";
    test::Program program{test::program_launch(dir.path())};
    fs::path db, app_db;
    std::string track, album, artist;
};

TEST_F(CallerFilesProcess, HugeFilesAreRefusedUnreadAndAnAudioFileIsNoLyrics) {
    const fs::path jpeg = huge_file(dir.path() / "huge.jpg", "\xFF\xD8\xFF\xE0");
    const fs::path video = huge_file(dir.path() / "huge.mov", std::string("\0\0\0\x14qt  ", 8));
    const std::string picture_refusal =
        R"x({"kind":"file_too_large","message":"image too large (314572800 bytes, max 10485760)","params":{"max":"10.0 MB"}})x";
    const std::string clip_refusal =
        R"x({"kind":"file_too_large","message":"file too large: 300 MB (max 256 MB)","params":{"max":"256 MB"}})x";
    struct Case {
        std::string command, key, id;
        fs::path file;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"import_lrc_file", "trackId", track, jpeg,
         R"x({"kind":"file_too_large","message":"file too large: 300 MB (max 1.0 MB)","params":{"max":"1.0 MB"}})x"},
        {"set_album_artwork_from_file", "albumId", album, jpeg, picture_refusal},
        {"set_artist_artwork_from_file", "artistId", artist, jpeg, picture_refusal},
        {"set_track_canvas_from_file", "trackId", track, video, clip_refusal},
        {"set_album_motion_artwork_from_file", "albumId", album, video, clip_refusal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        test::reset_peak_resident(program.pid());
        const std::uint64_t before = test::status_kib("VmRSS:", program.pid());
        const auto answer = call(c.command, c.key, c.id, c.file);
        EXPECT_EQ(answer.status, 1) << answer.err;
        EXPECT_EQ(answer.out, c.answer);
        if (test::kResidentSizeTellsOurUse) {
            EXPECT_LT(test::status_kib("VmHWM:", program.pid()), before + 32 * 1024) << "the file was read";
        }
    }
    EXPECT_EQ(kept_files(), std::vector<std::string>{});
    EXPECT_EQ(test::sqlite_answer(db, "SELECT count(*) FROM artwork;"), "0");

    const auto audio = call("import_lrc_file", "trackId", track, music / "song.mp3");
    EXPECT_EQ(audio.out, R"("imported lyrics file is not text")") << audio.err;
    EXPECT_EQ(test::sqlite_answer(app_db, "SELECT count(*) FROM lyrics;"), "0");
    EXPECT_FALSE(program.exit_status()) << program.report();
}

}  // namespace
}  // namespace larkspin
