// Scanning library folders that lie on a network share, through the command
// table, on a real profile database against a private smbd (and nginx's WebDAV
// module) on 127.0.0.1: the share walk, what it leaves out, listed sizes and
// times, the folder cover, what a failing, emptied or partly unreadable share
// does, and ratings set in the program on a share's tracks; then the music video
// beside a scanned track, played through the media loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>

#include "app/commands/clip/clip_commands.hpp"
#include "app/commands/folder/folder_commands.hpp"
#include "app/commands/network/network_commands.hpp"
#include "app/commands/track/track_commands.hpp"
#include "app/library/media/media_loopback.hpp"
#include "app/netlib/registry.hpp"
#include "app/netlib/timed_calls.hpp"
#include "app/preferences/offline.hpp"
#include "app/startup/network_rescan.hpp"
#include "app/watcher/folder_watcher.hpp"
#include "core/audio/engine/channel.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/base/netlib_uri.hpp"
#include "harness.hpp"
#include "platform/runtime/runtime.hpp"
#include "support/byte_files.hpp"
#include "support/fixture_cache.hpp"
#include "support/http_peers.hpp"
#include "support/log_capture.hpp"
#include "support/network_source_profile.hpp"
#include "support/smbd_peer.hpp"
#include "support/tool_output.hpp"
#include "support/wait.hpp"
#include "app/commands/artist/artist_commands.hpp"
#include "app/commands/library/library_commands.hpp"
#include "app/commands/remote/remote_commands.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSharePassword = "s3cret-pw";

// Tagged FLAC, MP3 and M4A files, a cover, what a NAS leaves beside them, a
// WavPack file (left out on shares), and a music video beside its song.
constexpr const char* kShareScanFixture = R"PY(
import os, subprocess
from mutagen.flac import FLAC
from mutagen.id3 import ID3, TIT2, TPE1, TALB
from mutagen.mp4 import MP4

def ff(out, *args):
    subprocess.run(['ffmpeg', '-v', 'error', '-y', *args, out], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

def tone(out, freq, *extra):
    ff(out, '-f', 'lavfi', '-i', 'sine=frequency=%d:duration=1:sample_rate=44100' % freq, '-ac', '2',
       '-map_metadata', '-1', *extra)

for d in ['Rock', 'Rock/#recycle', 'Rock/@eaDir', 'Rock/#Recycle', 'Pop']:
    os.makedirs(d, exist_ok=True)
tone('Rock/a.flac', 330)
f = FLAC('Rock/a.flac'); f['title'] = 'Alpha'; f['artist'] = 'Ann'; f['album'] = 'Stones'; f.save()
tone('Rock/b.m4a', 440, '-c:a', 'aac')
m = MP4('Rock/b.m4a'); m['\xa9nam'] = ['Beta']; m['\xa9ART'] = ['Ann']; m['\xa9alb'] = ['Stones']; m.save()
tone('Rock/#recycle/gone.flac', 550)
tone('Rock/@eaDir/thumb.flac', 550)
tone('Rock/#Recycle/kept.flac', 550)
tone('Rock/._a.flac', 550)
tone('Rock/c.wv', 550, '-c:a', 'wavpack')
ff('Rock/cover.jpg', '-f', 'lavfi', '-i', 'color=red:size=32x32', '-frames:v', '1')
tone('Pop/song.mp3', 660, '-c:a', 'libmp3lame')
t = ID3(); t.add(TIT2(encoding=3, text='Song')); t.add(TPE1(encoding=3, text=['Bob'])); t.add(TALB(encoding=3, text='Hits'))
t.save('Pop/song.mp3', v2_version=4)
ff('Pop/song.mp4', '-f', 'lavfi', '-i', 'testsrc=size=64x64:duration=1:rate=10', '-c:v', 'libx264',
   '-pix_fmt', 'yuv420p')
)PY";

fs::path share_scan_fixture() {
    static const auto made = test::cached_fixture("network-scan", kShareScanFixture, [](const fs::path& dir) {
        return test::run_tool({"/usr/bin/python3", "-c", kShareScanFixture}, dir);
    });
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : fs::path{};
}

class NetworkScan : public test::NetworkSourceProfileTest {
protected:
    static void SetUpTestSuite() {
        share_dir_ = new test::TempDir();
        fs::create_directories(share_dir_->path() / "music");
        fs::create_directories(share_dir_->path() / "www" / "dav");
        smbd_ = new test::SmbdPeer(share_dir_->path() / "smbd", {{"music", share_dir_->path() / "music", false, true}},
                                   kSharePassword);
        dav_ = new test::NginxPeer(share_dir_->path() / "www", share_dir_->path() / "nginx",
                                   test::webdav_nginx_options());
    }
    static void TearDownTestSuite() {
        delete dav_;
        delete smbd_;
        delete share_dir_;
    }

    void SetUp() override {
        NetworkSourceProfileTest::SetUp();
        ASSERT_TRUE(smbd_->running() || smbd_->start()) << smbd_->failure();
        ASSERT_FALSE(dav_->base().empty()) << dav_->failure();
        offline::set_offline(false);
        commands::register_network_library_commands(h.table);
        commands::register_artist_scan_commands(h.table);
        commands::register_scan_commands(h.table);
        h.app->state->manage(state);
        h.app->state->manage(seal);
        watcher = std::make_shared<watcher::FolderWatcher>(watcher::WatcherOptions{});
        h.app->state->manage(watcher);
        put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Main', 0, 0)");
        // Each test gets its own copy of the music under its own root.
        root = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(music() / root);
        fs::remove_all(www() / "dav" / root);
        fs::copy(share_scan_fixture(), music() / root, fs::copy_options::recursive);
        fs::copy(share_scan_fixture(), www() / "dav" / root, fs::copy_options::recursive);
    }
    // Also after a set-up that failed before the watcher was made.
    void TearDown() override {
        if (watcher) watcher->stop_all();
        offline::set_offline(false);
        NetworkSourceProfileTest::TearDown();
    }

    static fs::path music() { return share_dir_->path() / "music"; }
    static fs::path www() { return share_dir_->path() / "www"; }

    // Adds the test's root of the share as library folder `folder_id`.
    std::int64_t add_smb_folder(const std::string& sub = "") {
        const std::string input = R"({"kind":"smb","name":"NAS","endpoint":")" + smbd_->endpoint() +
                                  R"(","share":"music","root":")" + root + sub + R"(","username":")" +
                                  smbd_->user() + R"(","password":")" + kSharePassword + "\"}";
        return added(h.call("network_source_add", R"({"libraryId":1,"input":)" + input + "}"));
    }
    std::int64_t add_dav_folder() {
        const std::string input = R"({"kind":"webdav","name":"DAV","endpoint":")" + dav_->base() +
                                  R"(/dav/","root":")" + root + R"(","allowPlainHttp":true})";
        return added(h.call("network_source_add", R"({"libraryId":1,"input":)" + input + "}"));
    }
    std::int64_t added(const test::Answer& answer) {
        EXPECT_TRUE(answer.ok) << answer.json;
        // A failed connection test stores no folder: its id is null.
        const auto at = answer.json.find("\"folderId\":");
        if (at == std::string::npos || answer.json.compare(at + 11, 4, "null") == 0) {
            ADD_FAILURE() << "no folder added: " << answer.json;
            return 0;
        }
        return std::stoll(answer.json.substr(at + 11));
    }
    test::Answer scan(std::int64_t folder) {
        return h.call("scan_folder", R"({"folderId":)" + std::to_string(folder) + R"(,"deep":false})");
    }
    std::string summary(std::int64_t folder, int scanned, int added, int skipped, int errors, int removed) {
        return R"({"folder_id":)" + std::to_string(folder) + R"(,"scanned":)" + std::to_string(scanned) +
               R"(,"added":)" + std::to_string(added) + R"(,"updated":0,"skipped":)" + std::to_string(skipped) +
               R"(,"errors":)" + std::to_string(errors) + R"(,"removed":)" + std::to_string(removed) +
               R"(,"moved":0,"cancelled":false})";
    }
    // The stored paths inside the source, in order.
    std::string stored_paths() {
        const std::string rows = sqlite("SELECT file_path FROM track WHERE is_available = 1 ORDER BY file_path;");
        std::string inside;
        std::size_t start = 0;
        while (start < rows.size()) {
            const std::size_t end = rows.find('\n', start);
            const std::string line = rows.substr(start, end - start);
            const auto parsed = netlib_uri::parse(line);
            inside += (parsed ? std::string(parsed->path) : "<" + line + ">") + "\n";
            start = end == std::string::npos ? rows.size() : end + 1;
        }
        return inside;
    }
    std::string expected_paths() const {
        return root + "/Pop/song.mp3\n" + root + "/Rock/#Recycle/kept.flac\n" + root + "/Rock/a.flac\n" + root +
               "/Rock/b.m4a\n";
    }

    static inline test::TempDir* share_dir_ = nullptr;
    static inline test::SmbdPeer* smbd_ = nullptr;
    static inline test::NginxPeer* dav_ = nullptr;
    test::CommandHarness h;
    std::shared_ptr<watcher::FolderWatcher> watcher;
    std::string root;
};

TEST_F(NetworkScan, ImportsExactlyTheWalkedAudioWithItsCoverAndListedFacts) {
    const std::int64_t folder = add_smb_folder();
    ASSERT_NE(folder, 0);
    auto& log = test::LogCapture::instance();
    const std::size_t four_readers = log.count("parallelism=4 ");
    EXPECT_TRUE(test::Succeeds(scan(folder), summary(folder, 4, 4, 0, 0, 0)));
    // A share is read by four readers, whatever the number of cores.
    EXPECT_EQ(log.count("parallelism=4 "), four_readers + 1);
    // The music video beside song.mp3, the NAS's own folders, the resource fork
    // and the WavPack file are left out; "#Recycle" differs from "#recycle".
    EXPECT_EQ(stored_paths(), expected_paths());
    EXPECT_EQ(sqlite("SELECT title FROM track WHERE file_path LIKE '%/Rock/a.flac';"), "Alpha\n");
    EXPECT_EQ(sqlite("SELECT title FROM track WHERE file_path LIKE '%/Rock/b.m4a';"), "Beta\n");
    // Sizes and times are the listing's.
    const auto local = music() / root / "Rock" / "a.flac";
    EXPECT_EQ(sqlite("SELECT file_size FROM track WHERE file_path LIKE '%/Rock/a.flac';"),
              std::to_string(fs::file_size(local)) + "\n");
    // The folder's cover reaches the album of the Rock tracks and no other.
    EXPECT_EQ(sqlite("SELECT al.title, aw.source FROM album al JOIN artwork aw ON aw.id = al.artwork_id "
                     "ORDER BY al.title;"),
              "Stones|folder\n");
    // Users read the source's name, not its id.
    const std::string stored = sqlite("SELECT file_path FROM track WHERE file_path LIKE '%/Rock/a.flac';");
    EXPECT_EQ(netlib_uri::display_path(stored.substr(0, stored.size() - 1)), "NAS/" + root + "/Rock/a.flac");

    // Nothing changed on the share: every file is skipped unread.
    EXPECT_TRUE(test::Succeeds(scan(folder), summary(folder, 4, 0, 4, 0, 0)));
}

// A share's files are never looked for on the local disk as moved local files.
// Here a copy of a.flac lies where the share's address of a.flac would resolve as
// a path relative to the working folder, and the library's local track with the
// same bytes has vanished: a move search over the share's new files would stat
// and hash that copy and take the local row over.
TEST_F(NetworkScan, AShareFileIsNeverTakenForAMovedLocalFile) {
    test::TempDir local;
    fs::create_directories(local.path() / "Local");
    fs::copy_file(music() / root / "Rock" / "a.flac", local.path() / "Local" / "old.flac");
    put("INSERT INTO library_folder (id, library_id, path) VALUES (900, 1, ?)", (local.path() / "Local").string());
    ASSERT_TRUE(test::Succeeds(scan(900), summary(900, 1, 1, 0, 0, 0)));
    fs::remove(local.path() / "Local" / "old.flac");

    const std::int64_t folder = add_smb_folder();
    ASSERT_NE(folder, 0);
    std::string address = sqlite("SELECT path FROM library_folder WHERE id = " + std::to_string(folder) + ";");
    ASSERT_FALSE(address.empty());
    address.pop_back();
    const fs::path lookalike = local.path() / fs::path(address + "/Rock/a.flac").lexically_normal();
    fs::create_directories(lookalike.parent_path());
    fs::copy_file(music() / root / "Rock" / "a.flac", lookalike);

    const fs::path before = fs::current_path();
    fs::current_path(local.path());
    const auto answer = scan(folder);
    fs::current_path(before);
    EXPECT_TRUE(test::Succeeds(answer, summary(folder, 4, 4, 0, 0, 0)));
    EXPECT_EQ(sqlite("SELECT file_path FROM track WHERE folder_id = 900;"),
              (local.path() / "Local" / "old.flac").string() + "\n");
}

TEST_F(NetworkScan, ACoverWhoseListingEntryDidNotMoveIsNotReadAgain) {
    const std::int64_t folder = add_smb_folder();
    ASSERT_NE(folder, 0);
    ASSERT_TRUE(scan(folder).ok);
    const std::string album_cover = "SELECT aw.hash FROM album al JOIN artwork aw ON aw.id = al.artwork_id;";
    const std::string first = sqlite(album_cover);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(sqlite("SELECT file_name, file_size FROM network_cover_seen;"),
              "cover.jpg|" + std::to_string(fs::file_size(music() / root / "Rock" / "cover.jpg")) + "\n");

    // Other bytes under the same name, size and time: a scan that read the image
    // would re-point the album, so the cover it keeps shows that none was read.
    const auto cover = music() / root / "Rock" / "cover.jpg";
    const auto size = fs::file_size(cover);
    const auto time = fs::last_write_time(cover);
    fs::copy_file(music() / root / "Rock" / "a.flac", cover, fs::copy_options::overwrite_existing);
    fs::resize_file(cover, size);
    fs::last_write_time(cover, time);
    EXPECT_TRUE(test::Succeeds(scan(folder), summary(folder, 4, 0, 4, 0, 0)));
    EXPECT_EQ(sqlite(album_cover), first);

    // A deep rescan reads the share's covers again, like every file.
    ASSERT_TRUE(h.call("scan_folder", R"({"folderId":)" + std::to_string(folder) + R"(,"deep":true})").ok);
    const std::string second = sqlite(album_cover);
    EXPECT_NE(second, first);
    EXPECT_EQ(second, test::tool_output({"b3sum", "--no-names", cover.string()}));
}

TEST_F(NetworkScan, ASeenCoverOfAnotherTypeFailsTheCoverPassAndWritesNothing) {
    const std::int64_t folder = add_smb_folder();
    ASSERT_NE(folder, 0);
    ASSERT_TRUE(scan(folder).ok);
    put("UPDATE network_cover_seen SET file_size = 'big'");
    auto& log = test::LogCapture::instance();
    const std::string failed = "network refresh_covers failed (non-fatal) err=";
    const std::size_t failures = log.count(failed);
    ASSERT_TRUE(scan(folder).ok);
    EXPECT_EQ(log.count(failed), failures + 1) << log.text();
    EXPECT_EQ(sqlite("SELECT typeof(file_size) FROM network_cover_seen;"), "text\n");
}

TEST_F(NetworkScan, AShareTracksClipPlaysThroughTheLoopbackInRanges) {
    const std::int64_t folder = add_smb_folder();
    ASSERT_NE(folder, 0);
    ASSERT_TRUE(scan(folder).ok);
    commands::register_clip_commands(h.table);
    commands::register_remote_clip_commands(h.table);
    commands::register_track_clip_commands(h.table);
    h.app->state->manage(std::make_shared<library::media_loopback::MediaLoopback>(
        h.app->runtime->io_context(), [runtime = h.app->runtime](std::function<void()> job) { runtime->spawn_blocking(std::move(job)); }));
    const std::string id = sqlite("SELECT id FROM track WHERE file_path LIKE '%/Pop/song.mp3';");
    ASSERT_FALSE(id.empty());
    const auto answer = h.call("get_track_clip", R"({"trackId":)" + id.substr(0, id.size() - 1) + "}");
    ASSERT_TRUE(answer.ok) << answer.json;
    const std::regex shape(R"re(\{"kind":"share","url":"((http://127\.0\.0\.1:[0-9]+/media\?token=[0-9a-f]{64})re"
                           R"re(&locator=lsnet%3A%2F%2F[^&]+%2FPop%2Fsong\.mp4&grant=[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}))","origin":"sibling"\})re");
    std::smatch found;
    ASSERT_TRUE(std::regex_match(answer.json, found, shape)) << answer.json;
    const std::string url = found[1].str();
    const std::string base = found[2].str();

    const auto clip = test::read_file(music() / root / "Pop" / "song.mp4");
    const fs::path got = tmp.path() / "got";
    auto fetch = [&](const std::string& args, const std::string& address) {
        std::vector<std::string> argv = {"curl", "-s", "--max-time", "30", "-o", got.string(), "-w", "%{http_code}"};
        if (!args.empty()) argv.insert(argv.end(), {"-r", args});
        argv.push_back(address);
        return test::tool_output(argv);
    };
    EXPECT_EQ(fetch("100-299", url), "206");
    EXPECT_EQ(test::read_file(got), std::vector<std::uint8_t>(clip.begin() + 100, clip.begin() + 300));
    EXPECT_EQ(fetch("", url), "200");
    EXPECT_EQ(test::read_file(got), clip);
    EXPECT_EQ(fetch(std::to_string(clip.size()) + "-", url), "416");
    // ffprobe seeks through the clip with ranges of its own.
    EXPECT_EQ(test::tool_output({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name",
                                 "-of", "csv=p=0", url}),
              "h264\n");

    std::string wrong_token = url;
    wrong_token.replace(base.size() - 64, 64, std::string(64, '0'));
    EXPECT_EQ(fetch("", wrong_token), "403");
    std::string wrong_grant = url;
    wrong_grant.replace(wrong_grant.size() - 36, 36, "00000000-0000-4000-8000-000000000000");
    EXPECT_EQ(fetch("", wrong_grant), "403");
}

TEST_F(NetworkScan, AWebDavFolderScansLikeAShare) {
    const std::int64_t folder = add_dav_folder();
    ASSERT_NE(folder, 0);
    EXPECT_TRUE(test::Succeeds(scan(folder), summary(folder, 4, 4, 0, 0, 0)));
    EXPECT_EQ(stored_paths(), expected_paths());
}

TEST_F(NetworkScan, AShareThatIsGoneFailsTheScanAndRemovesNothing) {
    const std::int64_t folder = add_smb_folder();
    ASSERT_NE(folder, 0);
    ASSERT_TRUE(scan(folder).ok);
    netlib::ScopedTimeLimits quick({.check = std::chrono::milliseconds(2000),
                                    .list = std::chrono::milliseconds(2000),
                                    .stat = std::chrono::milliseconds(2000),
                                    .read_budget = std::chrono::milliseconds(2000)});
    smbd_->stop();
    h.take_events();
    const auto answer = scan(folder);
    ASSERT_TRUE(smbd_->start());
    EXPECT_FALSE(answer.ok);
    // The listing's own message, not a folder that cannot be read.
    EXPECT_TRUE(answer.json.starts_with("\"network share: ")) << answer.json;
    EXPECT_EQ(stored_paths(), expected_paths());
    for (const auto& event : h.take_events()) EXPECT_NE(event.name, "library:folder-unreachable");
}

TEST_F(NetworkScan, AShareFolderThatListsEmptyOnceKeepsItsTracks) {
    const std::int64_t folder = add_smb_folder();
    ASSERT_NE(folder, 0);
    ASSERT_TRUE(scan(folder).ok);
    // The server shows the folder empty for one scan (its files are elsewhere).
    const fs::path away = music() / (root + "-away");
    fs::create_directories(away);
    for (const char* part : {"Rock", "Pop"}) fs::rename(music() / root / part, away / part);
    h.take_events();
    EXPECT_TRUE(test::Fails(scan(folder), R"("network share: the folder is empty, and the library has tracks from it")"));
    EXPECT_EQ(stored_paths(), expected_paths());
    for (const auto& event : h.take_events()) EXPECT_NE(event.name, "library:folder-unreachable");

    for (const char* part : {"Rock", "Pop"}) fs::rename(away / part, music() / root / part);
    EXPECT_TRUE(test::Succeeds(scan(folder), summary(folder, 4, 0, 4, 0, 0)));
}

TEST_F(NetworkScan, ARatingSetInTheProgramOutlivesRescansOfTheShare) {
    // The share's file carries a rating of its own (20 %, stored as 51).
    const fs::path flac = music() / root / "Rock" / "a.flac";
    ASSERT_TRUE(test::run_tool({"/usr/bin/python3", "-c",
                                "import sys\nfrom mutagen.flac import FLAC\nf = FLAC(sys.argv[1])\n"
                                "f['rating'] = '20'\nf.save()",
                                flac.string()},
                               tmp.path()));
    const std::int64_t folder = add_smb_folder();
    ASSERT_NE(folder, 0);
    ASSERT_TRUE(scan(folder).ok);
    const std::string rating = "SELECT rating FROM track WHERE file_path LIKE '%/Rock/a.flac';";
    ASSERT_EQ(sqlite(rating), "51\n");

    commands::register_library_track_commands(h.table);
    commands::register_track_commands(h.table);
    auto [tx, rx] = audio::command_channel();
    h.app->state->manage(std::make_shared<audio::AudioEngine>(std::move(tx), std::make_shared<audio::PlaybackState>(),
                                                              audio::EngineHooks{}));
    const std::string id = sqlite("SELECT id FROM track WHERE file_path LIKE '%/Rock/a.flac';");
    ASSERT_TRUE(h.call("set_track_rating", R"({"trackId":)" + id.substr(0, id.size() - 1) + R"(,"rating":200})").ok);
    ASSERT_EQ(sqlite(rating), "200\n");

    // The file changes on the share (a new comment): it is read again as a
    // changed file, with its own rating still in its tags.
    const fs::path edited = tmp.path() / "a.flac";
    fs::copy_file(flac, edited);
    ASSERT_TRUE(test::run_tool({"/usr/bin/python3", "-c",
                                "import sys\nfrom mutagen.flac import FLAC\nf = FLAC(sys.argv[1])\n"
                                "f['comment'] = 'edited'\nf.save()",
                                edited.string()},
                               tmp.path()));
    // smbclient splits its command at spaces unless a name is quoted.
    const std::string put = "put \"" + edited.string() + "\" " + root + "/Rock/a.flac";
    ASSERT_TRUE(test::run_tool({"smbclient", "//127.0.0.1/music", "-p", std::to_string(smbd_->port()), "-U",
                                smbd_->user() + "%" + kSharePassword, "-c", put}));
    const auto changed = scan(folder);
    ASSERT_TRUE(changed.ok) << changed.json;
    EXPECT_NE(changed.json.find(R"("updated":1)"), std::string::npos) << changed.json;
    EXPECT_EQ(sqlite(rating), "200\n");
    // A deep rescan reads it again unchanged.
    const auto deep = h.call("scan_folder", R"({"folderId":)" + std::to_string(folder) + R"(,"deep":true})");
    ASSERT_TRUE(deep.ok) << deep.json;
    EXPECT_EQ(sqlite(rating), "200\n");
}

TEST_F(NetworkScan, SixtyFiveNestedLevelsFailAndSixtyFourAreWalked) {
    fs::path deep = music() / root / "Deep";
    for (int level = 1; level < 64; ++level) deep /= "d";
    fs::create_directories(deep);
    fs::copy_file(music() / root / "Rock" / "a.flac", deep / "last.flac");
    const std::int64_t folder = add_smb_folder("/Deep");
    ASSERT_NE(folder, 0);
    EXPECT_TRUE(test::Succeeds(scan(folder), summary(folder, 1, 1, 0, 0, 0)));

    fs::create_directories(deep / "d");
    const auto answer = scan(folder);
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.json.find("network share: the folder is nested too deep, or loops"), std::string::npos)
        << answer.json;
}

TEST_F(NetworkScan, AFilePutOnTheShareAppearsAfterTheRescanWithOneEvent) {
    const std::int64_t folder = add_smb_folder();
    ASSERT_NE(folder, 0);
    ASSERT_TRUE(scan(folder).ok);
    // Nothing moved: no event.
    h.take_events();
    netlib::rescan_network_folders(h.app, *state);
    for (const auto& event : h.take_events()) EXPECT_NE(event.name, "library:rescanned");

    const std::string put =
        "put \"" + (music() / root / "Rock" / "a.flac").string() + "\" " + root + "/Pop/new.flac";
    ASSERT_TRUE(test::run_tool({"smbclient", "//127.0.0.1/music", "-p", std::to_string(smbd_->port()), "-U",
                                smbd_->user() + "%" + kSharePassword, "-c", put}));
    netlib::rescan_network_folders(h.app, *state);
    int rescanned = 0;
    for (const auto& event : h.take_events()) {
        if (event.name != "library:rescanned") continue;
        ++rescanned;
        EXPECT_EQ(event.payload_json, "null");
    }
    EXPECT_EQ(rescanned, 1);
    EXPECT_NE(stored_paths().find(root + "/Pop/new.flac"), std::string::npos) << stored_paths();
}

TEST_F(NetworkScan, TheRescanTaskLoadsTheSourcesBeforeItWaits) {
    ASSERT_NE(add_smb_folder(), 0);
    netlib::sources::set_active_profile(profile_id);
    ASSERT_TRUE(netlib::sources::all().empty());
    netlib::start(h.app, state);
    EXPECT_TRUE(test::wait_until([] { return netlib::sources::all().size() == 1; }));
}

TEST_F(NetworkScan, TheTaskBodyHasLoadedTheSourcesWhenItReturns) {
    ASSERT_NE(add_smb_folder(), 0);
    netlib::sources::set_active_profile(profile_id);
    ASSERT_TRUE(netlib::sources::all().empty());
    netlib::background_task(h.app, state);
    EXPECT_EQ(netlib::sources::all().size(), 1u);
}

TEST_F(NetworkScan, ARescanOfAStoppedShareRemovesNothing) {
    const std::int64_t folder = add_smb_folder();
    ASSERT_NE(folder, 0);
    ASSERT_TRUE(scan(folder).ok);
    netlib::ScopedTimeLimits quick({.check = std::chrono::milliseconds(2000),
                                    .list = std::chrono::milliseconds(2000),
                                    .stat = std::chrono::milliseconds(2000),
                                    .read_budget = std::chrono::milliseconds(2000)});
    smbd_->stop();
    h.take_events();
    auto& log = test::LogCapture::instance();
    const std::string failed = "debug larkspin_lib::netlib: network rescan failed err=";
    const std::size_t failures = log.count(failed);
    netlib::rescan_network_folders(h.app, *state);
    ASSERT_TRUE(smbd_->start());
    EXPECT_EQ(log.count(failed), failures + 1);
    EXPECT_NE(log.text().find(" folder_id=" + std::to_string(folder) + "\n"), std::string::npos);
    EXPECT_EQ(stored_paths(), expected_paths());
    for (const auto& event : h.take_events()) EXPECT_NE(event.name, "library:rescanned");
}

TEST_F(NetworkScan, AFolderPathThatIsNoTextEndsTheRescanWithItsWarning) {
    const std::int64_t folder = add_smb_folder();
    ASSERT_NE(folder, 0);
    ASSERT_TRUE(scan(folder).ok);
    // Only a text passes the statement's LIKE; bytes that are no UTF-8 fail the read.
    put("UPDATE library_folder SET path = CAST(path || X'FF' AS TEXT) WHERE id = ?", folder);
    auto& log = test::LogCapture::instance();
    const std::string warned = "warning larkspin_lib::netlib: network rescan: could not read the folders err=";
    const std::size_t warnings = log.count(warned);
    netlib::rescan_network_folders(h.app, *state);
    EXPECT_EQ(log.count(warned), warnings + 1) << log.text();
    EXPECT_EQ(stored_paths(), expected_paths());
}

// Copies of a stored track under new names on the share, and the track that is
// gone from it, for the scans that stop while they extract.
std::string more_tracks_and_one_gone(const fs::path& share_root, int count) {
    fs::create_directories(share_root / "More");
    for (int i = 0; i < count; ++i)
        fs::copy_file(share_root / "Rock" / "a.flac", share_root / "More" / ("n" + std::to_string(100 + i) + ".flac"));
    fs::remove(share_root / "Rock" / "b.m4a");
    return "SELECT is_available FROM track WHERE file_path LIKE '%/Rock/b.m4a';";
}

// The writer's progress event after the 25th file read: during classification
// nothing is added yet.
bool written_twenty_fifth(const framework::Event& event) {
    return event.name == "scan:progress" && event.payload_json.find(R"("current":25,)") != std::string::npos &&
           event.payload_json.find(R"("added":0,)") == std::string::npos &&
           event.payload_json.find(R"("done":false)") != std::string::npos;
}

TEST_F(NetworkScan, GoingOfflineWhileExtractingStopsTheScanAndRemovesNothing) {
    const std::int64_t folder = add_smb_folder();
    ASSERT_NE(folder, 0);
    ASSERT_TRUE(scan(folder).ok);
    const std::string gone = more_tracks_and_one_gone(music() / root, 30);
    put("UPDATE library_folder SET last_scanned_at = 0");
    std::string at_the_switch;
    const auto stop = h.app->events->listen("scan:progress", [&at_the_switch](const framework::Event& event) {
        if (!written_twenty_fifth(event)) return;
        offline::set_offline(true);
        at_the_switch = event.payload_json;
    });
    const auto answer = scan(folder);
    offline::set_offline(false);
    // The folder being read, as the user knows the share.
    EXPECT_NE(at_the_switch.find(R"("current_dir":"NAS/)" + root + R"(/More")"), std::string::npos) << at_the_switch;
    // Three unchanged files, then 22 read and written before the switch; nothing
    // after it is written and nothing is marked gone.
    EXPECT_TRUE(test::Succeeds(answer, R"({"folder_id":)" + std::to_string(folder) +
                                           R"(,"scanned":33,"added":22,"updated":0,"skipped":3,"errors":0,)"
                                           R"("removed":0,"moved":0,"cancelled":true})"));
    EXPECT_EQ(sqlite(gone), "1\n");
    EXPECT_NE(sqlite("SELECT last_scanned_at FROM library_folder;"), "0\n");
}

TEST_F(NetworkScan, LosingTheShareWhileExtractingStopsTheScanAndRemovesNothing) {
    const std::int64_t folder = add_smb_folder();
    ASSERT_NE(folder, 0);
    ASSERT_TRUE(scan(folder).ok);
    // More files than the reads running ahead of the writer, so that some are
    // read only after the share went away.
    const std::string gone = more_tracks_and_one_gone(music() / root, 80);
    netlib::ScopedTimeLimits quick({.check = std::chrono::milliseconds(2000),
                                    .list = std::chrono::milliseconds(2000),
                                    .stat = std::chrono::milliseconds(2000),
                                    .read_budget = std::chrono::milliseconds(2000)});
    const auto stop = h.app->events->listen("scan:progress", [](const framework::Event& event) {
        if (!written_twenty_fifth(event)) return;
        smbd_->stop();
        for (const auto& source : netlib::sources::all())
            source->set_state(netlib::SourceState::Unreachable, "the server stopped");
    });
    const auto answer = scan(folder);
    ASSERT_TRUE(smbd_->start());
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_NE(answer.json.find(R"("errors":0,"removed":0,"moved":0,"cancelled":true})"), std::string::npos)
        << answer.json;
    const int added = std::stoi(answer.json.substr(answer.json.find(R"("added":)") + 8));
    EXPECT_GE(added, 22);
    EXPECT_LT(added, 80);
    EXPECT_EQ(sqlite(gone), "1\n");
}

TEST(NetworkRescanSchedule, TheFirstRescanIsDueAtOnceAndTheNextSixHoursAfterTheLastEnded) {
    EXPECT_TRUE(netlib::rescan_due(std::nullopt, 0));
    EXPECT_FALSE(netlib::rescan_due(1000, 1000 + netlib::kRescanPeriodMs - 1));
    EXPECT_TRUE(netlib::rescan_due(1000, 1000 + netlib::kRescanPeriodMs));
}

}  // namespace
}  // namespace larkspin
