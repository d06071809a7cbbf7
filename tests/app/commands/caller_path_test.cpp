// Every command that reads, writes or stores a path it is given, through the
// running program started in a folder of its own that holds files of those
// names: a relative path is refused with a clear error before anything is read,
// written or stored; an absolute one into a folder that does not exist yet is
// created only where the command's contract says so; and a library folder can be
// added only as an absolute path, so a scan never writes a relative file path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/audio_fixture.hpp"
#include "support/png_fixture.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

// JSON text of `path` (the test's folders hold no characters that need escaping).
std::string caller_quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

void caller_put_text(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A tagged second of tone, so a scan makes a track, an album, an artist and a genre.
bool caller_tagged_tone(const fs::path& file) {
    fs::create_directories(file.parent_path());
    return test::run_tool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1",
                           "-metadata", "title=Tone", "-metadata", "artist=Someone", "-metadata", "album=Tones",
                           "-metadata", "genre=Ambient", file.string()});
}

// What the refused reads would have stored: artwork rows and references, covers,
// canvases, motion covers, playlists, podcast channels and libraries' folders.
constexpr const char* kCallerStoredByReads =
    "SELECT (SELECT count(*) FROM artwork), (SELECT group_concat(coalesce(artwork_id, '-')) FROM album),"
    " (SELECT group_concat(coalesce(artwork_id, '-') || coalesce(background_artwork_id, '-')) FROM artist),"
    " (SELECT group_concat(coalesce(artwork_id, '-')) FROM genre),"
    " (SELECT group_concat(coalesce(cover_hash, '-')) FROM playlist), (SELECT count(*) FROM track_canvas),"
    " (SELECT count(*) FROM album_motion_artwork), (SELECT count(*) FROM podcast_channel),"
    " (SELECT count(*) FROM library_folder), (SELECT group_concat(file_size) FROM track);";

// The program started headless in a working folder of the test's choosing.
class CallerPath : public ::testing::Test {
protected:
    // Starts the program in `cwd` and waits for its profile's database.
    void start_in(const fs::path& cwd) {
        fs::create_directories(cwd);
        auto launch = test::clean_session_launch(root);
        launch.cwd = cwd;
        program.emplace(std::move(launch));
        ASSERT_FALSE(program->wait_for_address().empty()) << program->report();
        db = test::wait_for_profile_db(root);
        ASSERT_FALSE(db.empty()) << program->report();
    }
    // Makes library 1 with `folder` and scans it.
    void scan_library(const fs::path& folder) {
        const auto scanned = test::scan_new_library(root, db, folder);
        ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err;
    }
    test::RunResult call(const std::string& command, const std::string& args) const {
        return test::call(root, command, args, program->env());
    }

    test::TempDir dir;
    const fs::path root = dir.path() / "home";
    std::optional<test::Program> program;
    fs::path db;
};

TEST_F(CallerPath, RelativePathsAreRefusedAndFoldersAreMadeOnlyWhereTheCommandSaysSo) {
    const fs::path started_in = dir.path() / "started-in";
    ASSERT_NO_FATAL_FAILURE(start_in(started_in));

    // A real playlist, so the export would otherwise reach its write.
    const auto created = call("create_playlist", R"({"input":{"name":"Mix"}})");
    ASSERT_EQ(created.status, 0) << created.out << created.err;
    const auto id_at = created.out.find(R"("id":)");
    ASSERT_NE(id_at, std::string::npos) << created.out;
    const std::string playlist = std::to_string(std::stoll(created.out.substr(id_at + 5)));

    struct Refused {
        const char* command;
        std::string args;
        const char* answer;
    };
    const Refused refused[] = {
        {"export_playlist_m3u", R"({"playlistId":)" + playlist + R"(,"destPath":"relative.m3u8"})",
         R"("destPath must be an absolute path, not \"relative.m3u8\"")"},
        {"export_playlist_m3u", R"({"playlistId":)" + playlist + R"(,"destPath":"new/list.m3u8"})",
         R"("destPath must be an absolute path, not \"new/list.m3u8\"")"},
        {"export_lyrics_to_path", R"({"targetPath":"song.lrc","content":"[00:01]la"})",
         R"("targetPath must be an absolute path, not \"song.lrc\"")"},
        {"save_share_image", R"({"bytes":[1,2,3],"targetPath":"./share.png"})",
         R"("targetPath must be an absolute path, not \"./share.png\"")"},
        {"export_stats_json", R"({"range":"30d","targetPath":"../stats.json"})",
         R"("targetPath must be an absolute path, not \"../stats.json\"")"},
        {"podcast_export_opml", R"({"path":"feeds.opml"})", R"("path must be an absolute path, not \"feeds.opml\"")"},
        {"export_profile", R"({"profileId":null,"targetPath":"profile.larkspin"})",
         R"("targetPath must be an absolute path, not \"profile.larkspin\"")"},
        {"set_backup_config",
         R"({"input":{"enabled":true,"interval_days":7,"folder":"backups","retention":5,"include_metadata_artwork":false}})",
         R"("folder must be an absolute path, not \"backups\"")"},
        {"set_cache_location", R"({"root":" caches "})", R"("root must be an absolute path, not \"caches\"")"},
        {"export_lyrics_to_path", R"({"targetPath":"","content":"x"})", R"("targetPath must be an absolute path, not \"\"")"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        const auto answer = call(c.command, c.args);
        EXPECT_EQ(answer.status, 1) << answer.out << answer.err;
        EXPECT_EQ(answer.out, c.answer);
    }
    EXPECT_TRUE(fs::is_empty(started_in)) << fs::directory_iterator(started_in)->path();
    EXPECT_FALSE(fs::exists(dir.path() / "stats.json"));
    // The refused backup folder was not stored.
    EXPECT_NE(call("get_backup_config", "").out.find(R"("folder":"")"), std::string::npos);

    // Absolute paths into folders that do not exist yet: the exports that make
    // their folder make it; the lyrics export makes none.
    struct Written {
        const char* command;
        std::string args;
        fs::path file;
        bool written;
        std::string answer_start;
    };
    const fs::path out = dir.path() / "out";
    const Written written[] = {
        {"export_playlist_m3u", R"({"playlistId":)" + playlist + R"(,"destPath":)" + caller_quoted(out / "m" / "list.m3u8") + "}",
         out / "m" / "list.m3u8", true, "null"},
        {"export_stats_json", R"({"range":"30d","targetPath":)" + caller_quoted(out / "s" / "stats.json") + "}",
         out / "s" / "stats.json", true, "null"},
        {"save_share_image", R"({"bytes":[1,2,3],"targetPath":)" + caller_quoted(out / "i" / "share.png") + "}",
         out / "i" / "share.png", true, "null"},
        {"podcast_export_opml", R"({"path":)" + caller_quoted(out / "p" / "feeds.opml") + "}", out / "p" / "feeds.opml",
         true, R"({"written":0,"without_address":0})"},
        {"export_profile", R"({"profileId":null,"targetPath":)" + caller_quoted(out / "a" / "profile.larkspin") + "}",
         out / "a" / "profile.larkspin", true, "null"},
        {"export_lyrics_to_path", R"({"content":"x","targetPath":)" + caller_quoted(out / "l" / "song.lrc") + "}",
         out / "l" / "song.lrc", false, "\"export_lyrics_to_path: parent directory does not exist: "},
    };
    for (const auto& c : written) {
        SCOPED_TRACE(c.command);
        const auto answer = call(c.command, c.args);
        EXPECT_EQ(answer.status, c.written ? 0 : 1) << answer.out << answer.err;
        EXPECT_EQ(answer.out.rfind(c.answer_start, 0), 0u) << answer.out;
        EXPECT_EQ(fs::is_regular_file(c.file), c.written);
        EXPECT_EQ(fs::exists(c.file.parent_path()), c.written);
    }
}


TEST_F(CallerPath, RelativeFilesToReadAreRefusedAndNothingIsStored) {
    const fs::path started_in = dir.path() / "started-in";
    const fs::path library = dir.path() / "library";
    // The drop import copies into the music folder named here, never the user's.
    caller_put_text(root / "config" / "user-dirs.dirs", "XDG_MUSIC_DIR=\"" + (dir.path() / "music-home").string() + "\"\n");
    ASSERT_TRUE(caller_tagged_tone(library / "song.flac"));
    // Files of every name the commands below are given, where a relative path
    // would find them: the program's working folder.
    ASSERT_TRUE(caller_tagged_tone(started_in / "song.flac"));
    caller_put_text(started_in / "cover.png", test::solid_png(64, 64, {200, 40, 40, 255}));
    caller_put_text(started_in / "clip.mp4", std::string("\0\0\0\x18" "ftypisom\0\0\0\0isommp41", 24));
    caller_put_text(started_in / "lyrics.lrc", "[00:00.50]la la\n");
    caller_put_text(started_in / "list.m3u", "#EXTM3U\n" + (library / "song.flac").string() + "\n");
    caller_put_text(started_in / "stations.m3u", "#EXTM3U\n#EXTINF:-1,Station\nhttp://127.0.0.1:9/stream\n");
    caller_put_text(started_in / "feeds.opml",
             R"(<?xml version="1.0"?><opml version="2.0"><body><outline type="rss" text="F" xmlUrl="http://127.0.0.1:9/feed"/></body></opml>)");
    fs::create_directories(started_in / "more");

    ASSERT_NO_FATAL_FAILURE(start_in(started_in));
    ASSERT_NO_FATAL_FAILURE(scan_library(library));
    const fs::path app_db = db.parent_path().parent_path().parent_path() / "app.db";
    const auto created = call("create_playlist", R"({"input":{"name":"Mix"}})");
    ASSERT_EQ(created.status, 0) << created.out << created.err;
    const auto exported =
        call("export_profile", R"({"profileId":null,"targetPath":)" + caller_quoted(started_in / "profile.larkspin") + "}");
    ASSERT_EQ(exported.status, 0) << exported.out << exported.err;

    const std::string stored_before = test::sqlite_answer(db, kCallerStoredByReads);
    const std::string profiles_before = test::sqlite_answer(app_db, "SELECT group_concat(id || coalesce(avatar_hash, '-')) FROM profile;");
    const std::string track_before = test::read_text(library / "song.flac");
    const auto files_before = test::entry_names(started_in);

    struct Refused {
        const char* command;
        std::string args;
        std::string answer;
    };
    const auto absolute_text = [](const std::string& argument, const std::string& path) {
        return "\"" + argument + " must be an absolute path, not \\\"" + path + "\\\"\"";
    };
    const Refused refused[] = {
        {"set_album_artwork_from_file", R"({"albumId":1,"filePath":"cover.png"})", absolute_text("filePath", "cover.png")},
        {"set_artist_artwork_from_file", R"({"artistId":1,"filePath":"cover.png"})", absolute_text("filePath", "cover.png")},
        {"set_artist_background_from_file", R"({"artistId":1,"filePath":"./cover.png"})",
         absolute_text("filePath", "./cover.png")},
        {"set_genre_artwork_from_file", R"({"genreId":1,"filePath":"cover.png"})", absolute_text("filePath", "cover.png")},
        {"set_playlist_cover_from_file", R"({"playlistId":1,"filePath":"cover.png"})",
         absolute_text("filePath", "cover.png")},
        {"preview_playlist_cover_from_file", R"({"filePath":"cover.png"})", absolute_text("filePath", "cover.png")},
        {"set_profile_avatar", R"({"profileId":1,"filePath":"cover.png"})", absolute_text("filePath", "cover.png")},
        {"update_track_cover", R"({"trackId":1,"imagePath":"cover.png"})", absolute_text("imagePath", "cover.png")},
        {"set_track_canvas_from_file", R"({"trackId":1,"filePath":"clip.mp4"})", absolute_text("filePath", "clip.mp4")},
        {"set_album_motion_artwork_from_file", R"({"albumId":1,"filePath":"clip.mp4"})",
         absolute_text("filePath", "clip.mp4")},
        {"import_lrc_file", R"({"trackId":1,"filePath":"lyrics.lrc"})", absolute_text("filePath", "lyrics.lrc")},
        {"import_playlist_file", R"({"sourcePath":"list.m3u"})", absolute_text("sourcePath", "list.m3u")},
        {"web_radio_read_playlist_file", R"({"path":"stations.m3u"})", absolute_text("path", "stations.m3u")},
        {"podcast_import_opml", R"({"path":"feeds.opml"})", absolute_text("path", "feeds.opml")},
        {"import_profile", R"({"sourcePath":"profile.larkspin"})", absolute_text("sourcePath", "profile.larkspin")},
        {"preview_profile_archive", R"({"sourcePath":"profile.larkspin"})",
         absolute_text("sourcePath", "profile.larkspin")},
        {"check_track_replacement", R"({"trackId":1,"sourcePath":"song.flac"})", absolute_text("sourcePath", "song.flac")},
        {"replace_track_file", R"({"trackId":1,"sourcePath":"song.flac"})", absolute_text("sourcePath", "song.flac")},
        {"fetch_file_lyrics", R"({"path":"song.flac","artist":"Someone","title":"Tone","trackId":0})",
         absolute_text("path", "song.flac")},
        {"player_play_paths", R"({"paths":["song.flac"]})", absolute_text("paths[0]", "song.flac")},
        // One relative path among absolute ones: nothing of the drop is copied.
        {"import_dropped", R"({"libraryId":1,"paths":[)" + caller_quoted(started_in / "song.flac") + R"(,"song.flac"]})",
         absolute_text("paths[1]", "song.flac")},
        {"add_folder_to_library", R"({"libraryId":1,"path":"more"})", absolute_text("path", "more")},
        // The library's own answers still come first.
        {"add_folder_to_library", R"({"libraryId":1,"path":"  "})", "\"folder path cannot be empty\""},
        {"add_folder_to_library", R"({"libraryId":1,"path":"lsnet://x/y"})", "\"not a folder on this machine\""},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        const auto answer = call(c.command, c.args);
        EXPECT_EQ(answer.status, 1) << answer.out << answer.err;
        EXPECT_EQ(answer.out, c.answer);
    }
    EXPECT_EQ(test::sqlite_answer(db, kCallerStoredByReads), stored_before);
    EXPECT_EQ(test::sqlite_answer(app_db, "SELECT group_concat(id || coalesce(avatar_hash, '-')) FROM profile;"),
              profiles_before);
    EXPECT_EQ(call("get_lyrics", R"({"trackId":1})").out, "null");
    EXPECT_EQ(test::read_text(library / "song.flac"), track_before);
    EXPECT_EQ(test::entry_names(started_in), files_before);
    EXPECT_FALSE(fs::exists(dir.path() / "music-home"));
}

TEST_F(CallerPath, ALibraryFolderIsOnlyEverAddedAsTheAbsoluteFolderItIs) {
    const fs::path work = dir.path() / "work";
    const fs::path music = work / "music";
    ASSERT_TRUE(caller_tagged_tone(music / "fine.flac"));
    fs::create_directory_symlink(music, work / "alias");

    ASSERT_NO_FATAL_FAILURE(start_in(work));
    ASSERT_NO_FATAL_FAILURE(scan_library(music));
    const std::string tracks = "SELECT group_concat(folder_id || ':' || file_path) FROM track;";
    const std::string scanned_rows = "1:" + (music / "fine.flac").string();
    ASSERT_EQ(test::sqlite_answer(db, tracks), scanned_rows);

    // The relative form of the folder from the program's working folder, and
    // the folder reached through a link: both are the library folder.
    const auto relative = call("add_folder_to_library", R"({"libraryId":1,"path":"music"})");
    EXPECT_EQ(relative.status, 1);
    EXPECT_EQ(relative.out, R"("path must be an absolute path, not \"music\"")");
    const auto linked = call("add_folder_to_library", R"({"libraryId":1,"path":)" + caller_quoted(work / "alias") + "}");
    EXPECT_EQ(linked.status, 1);
    EXPECT_EQ(linked.out, "\"the folder is the library folder " + music.string() + "\"");
    const auto inside = call("add_folder_to_library", R"({"libraryId":1,"path":)" + caller_quoted(work / "alias" / "sub") + "}");
    EXPECT_EQ(inside.out, "\"the folder is inside the library folder " + music.string() + "\"");
    EXPECT_EQ(test::sqlite_answer(db, "SELECT group_concat(path) FROM library_folder;"), music.string());

    // A relative folder an older version stored is refused by the scan, and the
    // library's rows keep their absolute paths.
    test::sqlite_answer(db, "INSERT INTO library_folder (library_id, path) VALUES (1, 'music');");
    const auto folder_scan = call("scan_folder", R"({"folderId":2,"deep":false})");
    EXPECT_EQ(folder_scan.status, 1);
    EXPECT_EQ(folder_scan.out,
              R"("library folder \"music\" is not an absolute path: remove it and add the folder again")");
    const auto rescan = call("rescan_library", R"({"libraryId":1,"deep":false})");
    EXPECT_EQ(rescan.status, 0) << rescan.out << rescan.err;
    EXPECT_NE(rescan.out.find(R"("errors":1)"), std::string::npos) << rescan.out;
    EXPECT_EQ(test::sqlite_answer(db, tracks), scanned_rows);
    EXPECT_EQ(test::sqlite_answer(db, "SELECT count(*) FROM track WHERE file_path NOT LIKE '/%';"), "0");
}

}  // namespace
}  // namespace larkspin
