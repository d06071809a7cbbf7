// Every command that writes to a path it is given, through the running program:
// a relative path is refused with a clear error before anything is written (the
// program's own working folder stays empty), and an absolute one into a folder
// that does not exist yet is created only where the command's contract says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

// JSON text of `path` (the test's folders hold no characters that need escaping).
std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

TEST(WrittenPath, RelativePathsAreRefusedAndFoldersAreMadeOnlyWhereTheCommandSaysSo) {
    test::TempDir dir;
    const fs::path root = dir.path() / "home";
    const fs::path started_in = dir.path() / "started-in";
    fs::create_directories(started_in);
    auto launch = test::clean_session_launch(root);
    launch.cwd = started_in;
    test::Program program(std::move(launch));
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    const auto call = [&](const std::string& command, const std::string& args) {
        return test::call(root, command, args, program.env());
    };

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
        {"export_playlist_m3u", R"({"playlistId":)" + playlist + R"(,"destPath":)" + quoted(out / "m" / "list.m3u8") + "}",
         out / "m" / "list.m3u8", true, "null"},
        {"export_stats_json", R"({"range":"30d","targetPath":)" + quoted(out / "s" / "stats.json") + "}",
         out / "s" / "stats.json", true, "null"},
        {"save_share_image", R"({"bytes":[1,2,3],"targetPath":)" + quoted(out / "i" / "share.png") + "}",
         out / "i" / "share.png", true, "null"},
        {"podcast_export_opml", R"({"path":)" + quoted(out / "p" / "feeds.opml") + "}", out / "p" / "feeds.opml",
         true, R"({"written":0,"without_address":0})"},
        {"export_profile", R"({"profileId":null,"targetPath":)" + quoted(out / "a" / "profile.larkspin") + "}",
         out / "a" / "profile.larkspin", true, "null"},
        {"export_lyrics_to_path", R"({"content":"x","targetPath":)" + quoted(out / "l" / "song.lrc") + "}",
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

}  // namespace
}  // namespace larkspin
