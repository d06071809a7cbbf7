// The commands that read a file the user picks, through the running program as
// the interface calls them.
// - Every command that stores or embeds a picture, given the pictures a hostile
//   user picks: a PNG naming 2^31-1 x 2^31-1 pixels, a JPEG naming 65535 x 65535,
//   a 30000 x 30000 decompression bomb, a 0 x 0 PNG and a JPEG cut to a third.
//   Each is refused with the command's own text and leaves nothing behind: the
//   MP3, FLAC and M4A files keep their bytes, no artwork row, link or profile
//   picture is stored and no picture file appears in the program's folders. A
//   whole picture is then taken by every one of them.
// - Files far larger than anything a command keeps are refused by their length
//   before they are read (the program's peak resident size stays where it was)
//   and leave nothing behind; an audio file picked as a lyrics file is refused
//   as no text instead of being stored as lyrics.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/audio_fixture.hpp"
#include "support/byte_files.hpp"
#include "support/hostile_pictures.hpp"
#include "support/process_memory.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

// What the check says of each hostile picture, after the command's own words.
struct HostileCase {
    std::string name;
    std::string why;
    bool too_large;  // refused for its size, not for being unreadable
};
const std::vector<HostileCase>& hostile_cases() {
    static const std::vector<HostileCase> cases = {
        {"huge-claim.png", "unreadable picture", false},
        {"jpeg-65535.jpg", "unreadable picture: VipsJpeg: Maximum supported image dimension is 65500 pixels", false},
        {"bomb.png", "image of 30000x30000 exceeds the decode limit of 536870912 bytes", true},
        {"zero.png", "unreadable picture", false},
        {"third.jpg", "VipsJpeg: Premature end of input file", false},
    };
    return cases;
}

std::string json_text(const fs::path& path) { return "\"" + path.string() + "\""; }

std::string unsupported(const std::string& message) {
    return R"({"kind":"unsupported_image","message":")" + message + R"(","params":{}})";
}

// Picture and clip files (and partial files) anywhere below `root`.
std::vector<std::string> kept_files(const fs::path& root) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        const std::string name = it->path().filename().string();
        for (const char* end : {".jpg", ".png", ".webp", ".gif", ".bmp", ".mp4", ".partial", ".part"})
            if (name.ends_with(end)) found.push_back(it->path().lexically_relative(root).string());
    }
    return found;
}

constexpr std::uint64_t kHugeBytes = 300ull << 20;

// A sparse file of kHugeBytes that begins with `head`: nothing to read from
// disk, all of it to hold for a reader that keeps what it reads.
fs::path huge_file(const fs::path& path, const std::string& head) {
    std::ofstream(path, std::ios::binary) << head;
    fs::resize_file(path, kHugeBytes);
    return path;
}

class PickedFilesProcess : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(music);
        for (const char* name : {"song.mp3", "song.flac", "song.m4a"}) {
            ASSERT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1",
                                        "-metadata", std::string("title=") + name, "-metadata", "album=Album",
                                        "-metadata", "artist=Band", "-metadata", "genre=Rock",
                                        (music / name).string()}));
        }
        ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
        db = test::wait_for_profile_db(dir.path());
        ASSERT_FALSE(db.empty()) << program.report();
        app_db = test::find_file_named(dir.path() / "data", "app.db");
        const auto scanned = test::scan_new_library(dir.path(), db, music);
        ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err;
        const auto made = call("create_playlist", R"({"input":{"name":"Mine"}})");
        ASSERT_EQ(made.status, 0) << made.out << made.err;
        for (const char* name : {"song.mp3", "song.flac", "song.m4a"})
            tracks.push_back(test::sqlite_answer(db, "SELECT id FROM track WHERE file_path = '" +
                                                         (music / name).string() + "';"));
        album = test::sqlite_answer(db, "SELECT id FROM album;");
        artist = test::sqlite_answer(db, "SELECT id FROM artist WHERE name = 'Band';");
        genre = test::sqlite_answer(db, "SELECT id FROM genre;");
        playlist = test::sqlite_answer(db, "SELECT id FROM playlist WHERE name = 'Mine';");
        for (const auto& id : {tracks[0], tracks[1], tracks[2], album, artist, genre, playlist})
            ASSERT_FALSE(id.empty()) << test::sqlite_answer(db, "SELECT id, file_path FROM track;");
    }

    void TearDown() override { EXPECT_EQ(program.stop(SIGTERM), 0) << program.report(); }

    test::RunResult call(const std::string& command, const std::string& args) {
        return test::call(dir.path(), command, args);
    }
    test::RunResult call(const std::string& command, const std::string& key, const std::string& id,
                         const fs::path& file) {
        return call(command, R"({")" + key + R"(":)" + id + R"(,"filePath":)" + json_text(file) + "}");
    }

    struct Command {
        std::string label;
        std::function<test::RunResult(const fs::path&)> call;
        // The answer to a hostile picture, from the check's text.
        std::function<std::string(const HostileCase&)> refusal;
    };
    std::vector<Command> commands() {
        const auto plain = [](const HostileCase& c) { return unsupported("unusable picture: " + c.why); };
        std::vector<Command> out;
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            out.push_back({"update_track_cover " + std::to_string(i),
                           [this, i](const fs::path& p) {
                               return call("update_track_cover",
                                           R"({"trackId":)" + tracks[i] + R"(,"imagePath":)" + json_text(p) + "}");
                           },
                           plain});
        }
        const auto by_id = [this](std::string command, std::string key, std::string id) {
            return [this, command, key, id](const fs::path& p) { return call(command, key, id, p); };
        };
        out.push_back({"album", by_id("set_album_artwork_from_file", "albumId", album), plain});
        out.push_back({"artist", by_id("set_artist_artwork_from_file", "artistId", artist), plain});
        out.push_back({"backdrop", by_id("set_artist_background_from_file", "artistId", artist), plain});
        out.push_back({"genre", by_id("set_genre_artwork_from_file", "genreId", genre), plain});
        out.push_back({"playlist", by_id("set_playlist_cover_from_file", "playlistId", playlist),
                       [](const HostileCase& c) { return unsupported("cover image decode: " + c.why); }});
        out.push_back({"preview",
                       [this](const fs::path& p) {
                           return call("preview_playlist_cover_from_file", R"({"filePath":)" + json_text(p) + "}");
                       },
                       [](const HostileCase& c) { return unsupported("decode cover preview: " + c.why); }});
        out.push_back({"avatar", by_id("set_profile_avatar", "profileId", "1"), [](const HostileCase& c) {
                           return std::string(c.too_large ? R"("avatar: too-large")" : R"("avatar: unreadable")");
                       }});
        return out;
    }

    // Every link and picture a command could have stored.
    std::string stored() {
        return test::sqlite_answer(
                   db, "SELECT (SELECT count(*) FROM artwork) || ' ' || (SELECT count(*) FROM track WHERE"
                       " artwork_id IS NOT NULL) || ' ' || (SELECT count(*) FROM album WHERE artwork_id IS NOT NULL)"
                       " || ' ' || (SELECT count(*) FROM artist WHERE artwork_id IS NOT NULL OR background_artwork_id"
                       " IS NOT NULL) || ' ' || (SELECT count(*) FROM genre WHERE artwork_id IS NOT NULL) || ' ' ||"
                       " (SELECT count(*) FROM playlist WHERE cover_hash IS NOT NULL);") +
               " / " + test::sqlite_answer(app_db, "SELECT ifnull(avatar_hash, '-') FROM profile;");
    }

    test::TempDir dir;
    fs::path music = dir.path() / "music";
    test::Program program{test::program_launch(dir.path())};
    fs::path db, app_db;
    std::vector<std::string> tracks;
    std::string album, artist, genre, playlist;
};

TEST_F(PickedFilesProcess, EveryPictureCommandRefusesTheHostileOnesAndTakesAWholeOne) {
    const fs::path pictures = test::hostile_pictures();
    ASSERT_FALSE(pictures.empty());
    std::vector<std::vector<std::uint8_t>> audio;
    for (const char* name : {"song.mp3", "song.flac", "song.m4a"}) audio.push_back(test::read_file(music / name));
    const std::string nothing = stored();
    ASSERT_EQ(nothing, "0 0 0 0 0 0 / -");
    const auto list = commands();
    for (const auto& picture : hostile_cases()) {
        for (const auto& command : list) {
            SCOPED_TRACE(command.label + " of " + picture.name);
            const auto answer = command.call(pictures / picture.name);
            EXPECT_EQ(answer.status, 1) << answer.out << answer.err;
            EXPECT_EQ(answer.out, command.refusal(picture));
        }
    }
    EXPECT_FALSE(program.exit_status()) << program.report();
    EXPECT_EQ(test::read_file(music / "song.mp3"), audio[0]);
    EXPECT_EQ(test::read_file(music / "song.flac"), audio[1]);
    EXPECT_EQ(test::read_file(music / "song.m4a"), audio[2]);
    EXPECT_EQ(stored(), nothing);
    EXPECT_EQ(kept_files(dir.path() / "data"), std::vector<std::string>{});

    for (const auto& command : list) {
        SCOPED_TRACE(command.label);
        const auto answer = command.call(pictures / "good.jpg");
        EXPECT_EQ(answer.status, 0) << answer.out << answer.err;
    }
    EXPECT_NE(test::read_file(music / "song.mp3"), audio[0]);
    EXPECT_NE(test::read_file(music / "song.flac"), audio[1]);
    EXPECT_NE(test::read_file(music / "song.m4a"), audio[2]);
    const std::string taken = stored();
    EXPECT_TRUE(taken.starts_with("1 3 1 1 1 1 / ")) << taken;
    EXPECT_FALSE(taken.ends_with("/ -")) << taken;
}

TEST_F(PickedFilesProcess, HugeFilesAreRefusedUnreadAndAnAudioFileIsNoLyrics) {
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
        {"import_lrc_file", "trackId", tracks[0], jpeg,
         R"x({"kind":"file_too_large","message":"file too large: 300 MB (max 1.0 MB)","params":{"max":"1.0 MB"}})x"},
        {"set_album_artwork_from_file", "albumId", album, jpeg, picture_refusal},
        {"set_artist_artwork_from_file", "artistId", artist, jpeg, picture_refusal},
        {"set_track_canvas_from_file", "trackId", tracks[0], video, clip_refusal},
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
    EXPECT_EQ(kept_files(dir.path() / "data"), std::vector<std::string>{});
    EXPECT_EQ(test::sqlite_answer(db, "SELECT count(*) FROM artwork;"), "0");

    const auto audio = call("import_lrc_file", "trackId", tracks[0], music / "song.mp3");
    EXPECT_EQ(audio.out, R"("imported lyrics file is not text")") << audio.err;
    EXPECT_EQ(test::sqlite_answer(app_db, "SELECT count(*) FROM lyrics;"), "0");
    EXPECT_FALSE(program.exit_status()) << program.report();
}

}  // namespace
}  // namespace larkspin
