// The M3U export: the text itself for the cases real files cannot show, and the
// command on the scanned library, read back by a real mpd.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "app/playlists/m3u_export.hpp"
#include "playlist_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

// posix_spawnp takes the child's environment as an argument, and POSIX leaves it to the program to
// declare environ. It must stay at global scope: inside the namespace it would name a different
// variable and not link.
extern char** environ;

namespace larkspin::test {
namespace {

using playlist_repo::M3uExportRow;
using Rows = std::vector<std::string>;

// Binary mode keeps each byte, so the expectations can tell a carriage return from a line feed. A
// file that cannot be opened reads as an empty string, not as an error.
std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Each case exports a playlist of one track, so the text must be the two header lines followed by
// that track's lines, and the written and skipped counts must add up to one.
TEST(M3uText, LinesFollowTheTracks) {
    struct Case {
        const char* what;
        M3uExportRow track;
        const char* lines;  // the two lines of the track; empty: left out
    };
    // Durations are milliseconds: 1999 gives 1 and a negative one gives 0. Display text is
    // repaired, each break character becoming one space, so "\r\n" leaves two. A path cannot be
    // repaired that way, since a changed path names another file, so its track is left out. The
    // blank artist includes U+3000, a space outside ASCII.
    const std::vector<Case> cases = {
        {"whole seconds, rounded down", {"T", "A", 1999, "/m/a.flac"}, "#EXTINF:1,A - T\n/m/a.flac\n"},
        {"zero", {"T", "A", 0, "/m/a.flac"}, "#EXTINF:0,A - T\n/m/a.flac\n"},
        {"negative", {"T", "A", -5000, "/m/a.flac"}, "#EXTINF:0,A - T\n/m/a.flac\n"},
        {"no artist", {"T", std::nullopt, 61000, "/m/a.flac"}, "#EXTINF:61,T\n/m/a.flac\n"},
        {"two artists", {"T", "A, B", 2000, "/m/a b.flac"}, "#EXTINF:2,A, B - T\n/m/a b.flac\n"},
        {"blank artist", {"T", " \t\u3000", 2000, "/m/a.flac"}, "#EXTINF:2,T\n/m/a.flac\n"},
        {"artist trimmed", {"T", " A ", 2000, "/m/a.flac"}, "#EXTINF:2,A - T\n/m/a.flac\n"},
        {"line breaks in the display text", {"T\r\nU", "A\nB", 2000, "/m/a.flac"},
         "#EXTINF:2,A B - T  U\n/m/a.flac\n"},
        {"path with a line feed", {"T", "A", 2000, "/m/a\n/etc/passwd"}, ""},
        {"path with a carriage return", {"T", "A", 2000, "/m/a\r.flac"}, ""},
    };
    for (const auto& c : cases) {
        const auto file = playlists::m3u_text("P", {c.track});
        EXPECT_EQ(file.text, std::string("#EXTM3U\n#PLAYLIST:P\n") + c.lines) << c.what;
        const bool kept = std::string_view(c.lines).size() > 0;
        EXPECT_EQ(file.written, kept ? 1u : 0u) << c.what;
        EXPECT_EQ(file.skipped, kept ? 0u : 1u) << c.what;
    }
    // The playlist name goes through the same replacement of breaks, and a playlist without tracks
    // still gets both header lines.
    EXPECT_EQ(playlists::m3u_text("Two\r\nLines", {}).text, "#EXTM3U\n#PLAYLIST:Two  Lines\n");
}

// A private mpd on 127.0.0.1 whose music folder is the scanned library and whose
// playlist folder is where the test exports.
class MpdDaemon {
public:
    // Writes a configuration into its own folder and starts mpd with it, without waiting for the
    // server to listen: call ready() before any other command. The null audio output lets it run
    // on a machine without sound.
    MpdDaemon(const std::filesystem::path& music, const std::filesystem::path& playlists) {
        port_ = free_port();
        const auto conf = dir_.path() / "mpd.conf";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before mpd is started to read it.
        std::ofstream(conf) << "music_directory \"" << music.string() << "\"\n"
                            << "playlist_directory \"" << playlists.string() << "\"\n"
                            << "db_file \"" << (dir_.path() / "db").string() << "\"\n"
                            << "log_file \"" << (dir_.path() / "log").string() << "\"\n"
                            << "bind_to_address \"127.0.0.1\"\nport \"" << port_ << "\"\n"
                            << "audio_output {\n type \"null\"\n name \"none\"\n}\n";
        // argv keeps a bare pointer into this string, so it has to live until the spawn below.
        const std::string conf_text = conf.string();
        // With --no-daemon mpd stays the direct child, so pid_ is the process the destructor
        // signals and waits for. The null pointer ends the argument list.
        std::vector<const char*> argv{"mpd", "--no-daemon", "--stderr", conf_text.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = (dir_.path() / "stderr").string();
        // Descriptor 1 is opened first and then copied to 2. The actions run in the order they
        // were added, so both streams of the child end up in the file that log() reads.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // posix_spawnp returns an error number and promises no usable pid on failure, hence the
        // reset to -1, which ready() and the destructor both check.
        if (posix_spawnp(&pid_, "mpd", &actions, nullptr, const_cast<char* const*>(argv.data()), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // Waiting after the signal reaps the child and makes sure mpd has ended before dir_, destroyed
    // after this body, goes away.
    ~MpdDaemon() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

    // Polls with a harmless command for up to 15 seconds, as mpc fails until the server accepts
    // connections. If the spawn failed it answers false at once.
    bool ready() {
        return pid_ > 0 && wait_until([&] { return mpc({"status"}).has_value(); }, std::chrono::seconds(15));
    }
    // mpc's output; none when it fails.
    std::optional<std::string> mpc(const std::vector<std::string>& args) {
        std::string command = "mpc -q -h 127.0.0.1 -p " + std::to_string(port_);
        // Single quotes carry spaces and the percent signs of a format through the shell
        // unchanged.
        for (const auto& a : args) command += " '" + a + "'";
        command += " 2>/dev/null";
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
        if (!pipe) return std::nullopt;
        std::string out;
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
        // release() takes the pipe from the smart pointer so that it is closed once, here, where
        // the exit status can be read. A refused command thus gives no value, while a successful
        // silent one gives an empty string.
        if (::pclose(pipe.release()) != 0) return std::nullopt;
        return out;
    }
    std::string log() { return read_file(dir_.path() / "stderr"); }

private:
    // Binds to port 0, which the zeroed address holds, so that the kernel picks an unused port.
    // getsockname then reads the number back and the socket is closed for mpd to bind it.
    static int free_port() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        ::close(fd);
        return ntohs(addr.sin_port);
    }

    TempDir dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// Each test starts with a scanned library and an empty playlist, edits it through the command
// table and exports into a temporary folder of its own.
class M3uExportTest : public PlaylistFixture {
protected:
    void SetUp() override {
        PlaylistFixture::SetUp();
        scan_generated_library();
        list = new_playlist("Road Trip");
    }
    // A failed ASSERT in a helper leaves the helper but not the test, so later lines of the test
    // still run.
    void add(std::string_view title) {
        ASSERT_TRUE(Succeeds(h.call("add_track_to_playlist",
                                    call_args(list, R"("trackId":)" + std::to_string(track_id(title)))),
                             "null"));
    }
    // A track row of its own, in the playlist (paths no scan would give).
    void add_seeded(const std::string& path) {
        const auto id = insert("INSERT INTO track (library_id, file_path, file_hash, file_size, file_modified, title,"
                               " duration_ms, added_at) VALUES (?, ?, 'h', 1, 1, 'Seeded', 1000, 1)",
                               library, path);
        ASSERT_TRUE(Succeeds(h.call("add_track_to_playlist", call_args(list, R"("trackId":)" + std::to_string(id))),
                             "null"));
    }
    // Returns the whole answer instead of asserting success, because several tests expect a
    // refusal. The path passes through the JSON encoder, which escapes what a JSON string cannot
    // hold.
    Answer export_call(const std::filesystem::path& file, std::optional<std::int64_t> playlist = std::nullopt) {
        return h.call("export_playlist_m3u", call_args(playlist.value_or(list), R"("destPath":)" +
                                                                                  wire::to_json(file.string())));
    }
    // at(0) throws when no track has the title, so a mistyped title cannot turn into an empty
    // expected path.
    std::string path_of(std::string_view title) {
        return sqlite_rows("SELECT file_path FROM track WHERE title = '" + std::string(title) + "' ORDER BY id LIMIT 1")
            .at(0);
    }

    std::int64_t list = 0;
    TempDir out;
};

TEST_F(M3uExportTest, ASmallPlaylistByteForByte) {
    // char(10) puts a line feed straight into the stored name; the header must show it as a space.
    exec("UPDATE playlist SET name = 'Road' || char(10) || 'Trip' WHERE id = ?", list);
    add("Between");
    add("Stripe 1");
    exec("UPDATE track SET duration_ms = 1999 WHERE title = 'Between'");
    exec("UPDATE track SET duration_ms = 0 WHERE title = 'Stripe 1'");
    // This row is in the playlist but not in the expected text: the export leaves it out and still
    // succeeds.
    add_seeded("lsnet://server/music/x.flac");
    // "new folder" does not exist yet, so the export has to create it.
    const auto file = out.path() / "new folder" / "road.m3u8";
    EXPECT_TRUE(Succeeds(export_call(file), "null"));
    EXPECT_EQ(read_file(file), "#EXTM3U\n#PLAYLIST:Road Trip\n#EXTINF:1,Carol, Bob - Between\n" + path_of("Between") +
                                   "\n#EXTINF:0,Bob - Stripe 1\n" + path_of("Stripe 1") + "\n");
    // An empty playlist is the two header lines.
    const auto empty = new_playlist("Empty");
    EXPECT_TRUE(Succeeds(export_call(out.path() / "empty.m3u8", empty), "null"));
    EXPECT_EQ(read_file(out.path() / "empty.m3u8"), "#EXTM3U\n#PLAYLIST:Empty\n");
}

TEST_F(M3uExportTest, MpdLoadsTheSameTracksInOrder) {
    for (const auto* title : {"Hit 3", "Light 2", "Stripe 2", "Between", "Light 4"}) add(title);
    add_seeded("lsnet://server/music/x.flac");
    // Were this path written as it stands, its second line would be a library
    // file of its own and mpd would load a track the playlist does not hold.
    add_seeded(music.path().string() + "/Odd\n" + music.path().string() + "/Zebra Nights/01.mp3");
    // "Between" was added fourth and goes to the front, so a list exported in the order of adding
    // would fail the comparison.
    ASSERT_TRUE(Succeeds(h.call("reorder_playlist_track", call_args(list, R"("trackId":)" +
                                                                              std::to_string(track_id("Between")) +
                                                                              R"(,"newPosition":0)")),
                         "null"));
    const auto playlists_dir = out.path() / "mpd playlists";
    std::filesystem::create_directories(playlists_dir);
    ASSERT_TRUE(Succeeds(export_call(playlists_dir / "roadtrip.m3u"), "null"));

    MpdDaemon mpd(music.path(), playlists_dir);
    ASSERT_TRUE(mpd.ready()) << mpd.log();
    // Waits until mpd has scanned the music folder, so that the load does not race the filling of
    // its database.
    ASSERT_TRUE(mpd.mpc({"update", "--wait"}));
    ASSERT_TRUE(mpd.mpc({"load", "roadtrip"})) << mpd.log();
    const auto listed = mpd.mpc({"-f", "%file%", "playlist"});
    ASSERT_TRUE(listed);

    // mpd names files relative to its music folder, so the stored absolute paths are shortened to
    // match. Five lines are expected from seven entries: neither seeded path may appear.
    std::string expected;
    for (const auto* title : {"Between", "Hit 3", "Light 2", "Stripe 2", "Light 4"})
        expected += std::filesystem::path(path_of(title)).lexically_relative(music.path()).string() + "\n";
    EXPECT_EQ(*listed, expected);
}

TEST_F(M3uExportTest, AFailedWriteKeepsTheOldFile) {
    add("Hit 1");
    const auto folder = out.path() / "locked";
    std::filesystem::create_directories(folder);
    const auto file = folder / "old.m3u8";
    std::ofstream(file) << "old";
    // Root may write anywhere a mode allows nothing, so the folder is made
    // immutable instead.
    if (std::system(("chattr +i '" + folder.string() + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "chattr +i is not available here";
    // The flag on the folder bars new and renamed entries but not writing into old.m3u8 itself. An
    // export that overwrote the file in place would therefore succeed here and fail the test.
    const auto answer = export_call(file);
    // Lifted before the expectations, since the temporary folder cannot be removed while the flag
    // is set.
    std::system(("chattr -i '" + folder.string() + "'").c_str());
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json.rfind("\"write m3u file: ", 0), 0u) << answer.json;
    EXPECT_EQ(read_file(file), "old");
}

// The rows are read by column name: a title stored as a blob fails the export
// with the database error instead of being written as the text of its bytes.
TEST_F(M3uExportTest, ATitleStoredAsAnotherTypeFailsTheExport) {
    add("Hit 1");
    // The cast keeps the bytes and changes only the storage type, so a lenient reader would still
    // see "Hit 1".
    exec("UPDATE track SET title = CAST(title AS BLOB) WHERE title = 'Hit 1'");
    const auto file = out.path() / "typed.m3u8";
    const auto answer = export_call(file);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json.rfind("\"database error: ", 0), 0u) << answer.json;
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(M3uExportTest, AnUnknownPlaylistWritesNothing) {
    const auto file = out.path() / "none.m3u8";
    EXPECT_TRUE(Fails(export_call(file, 42), R"("playlist 42 not found in active profile")"));
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace larkspin::test
