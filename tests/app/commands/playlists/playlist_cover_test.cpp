// Playlist covers through the command table on the scanned library: the
// automatic mosaic after membership changes and after a folder's removal, the
// user's picture, the preview and the refusals. The files are checked with ImageMagick, b3sum and ffmpeg.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <mutex>

#include "app/commands/library/library_commands.hpp"
#include "app/playlists/smart/refresh_schedule.hpp"
#include "app/watcher/folder_watcher.hpp"
#include "playlist_fixture.hpp"
#include "support/image_files.hpp"
#include "support/log_capture.hpp"
#include "app/commands/clip/clip_commands.hpp"
#include "app/commands/duplicate/duplicate_commands.hpp"
#include "app/commands/folder/folder_commands.hpp"
#include "app/commands/import/import_commands.hpp"
#include "app/commands/lyrics/lyrics_commands.hpp"
#include "app/commands/track/track_commands.hpp"
#include "app/commands/video/video_commands.hpp"

namespace larkspin::test {
namespace {

// Runs the command through a shell and returns its standard output. The exit status is dropped, so
// a tool that fails or is not installed shows up as a text that does not match, usually an empty
// one. Callers put paths in single quotes because the shell splits the command.
std::string output_of(const std::string& command) {
    // pclose as the deleter closes the pipe and waits for the child on each return path; a null
    // pipe is not passed to it.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
    return out;
}

// Each test begins with the generated library scanned and one playlist, "Covers", that has no
// cover yet. Covers are judged by their database row and by the file that the row's hash names.
class PlaylistCoverTest : public PlaylistFixture {
protected:
    void SetUp() override {
        PlaylistFixture::SetUp();
        scan_generated_library();
        list = new_playlist("Covers");
    }
    // ASSERT_TRUE returns only from this helper, not from the test that called it. After a failed
    // add the test runs on, and its later checks may fail as a consequence.
    void add_album(std::int64_t playlist, std::string_view title) {
        ASSERT_TRUE(ok("add_source_to_playlist", call_args(playlist, R"("sourceType":"album","sourceId":)" +
                                                                         std::to_string(album_id(title))))
                        .is_number());
    }
    // "is_auto|hash" of the playlist's row ("NULL" for no hash).
    std::string cover_row(std::int64_t playlist) {
        // In SQLite a NULL joined with || makes the whole result NULL, so IFNULL is needed to keep
        // the flag visible for a playlist without a cover.
        const auto rows = sqlite_rows("SELECT cover_is_auto || '|' || IFNULL(cover_hash, 'NULL') FROM playlist WHERE id = " +
                                      std::to_string(playlist));
        return rows.empty() ? "" : rows[0];
    }
    // Takes what follows the bar: "1|ab12" gives "ab12" and a row without a hash gives "NULL".
    // With no row at all, find returns npos, npos + 1 wraps to 0, and the result is an empty
    // string.
    std::string hash_of(std::int64_t playlist) {
        const auto row = cover_row(playlist);
        return row.substr(row.find('|') + 1);
    }
    std::filesystem::path cover_file(const std::string& hash) { return metadata_artwork / (hash + ".jpg"); }
    // Returns the raw answer so that a test can expect success or a given error. The path goes out
    // exactly as given, which lets a relative one reach the command.
    Answer set_cover(std::int64_t playlist, const std::filesystem::path& file) {
        return h.call("set_playlist_cover_from_file",
                      call_args(playlist, R"("filePath":)" + wire::to_json(file.string())));
    }

    std::int64_t list = 0;
    TempDir pictures;
};

TEST_F(PlaylistCoverTest, TwoAlbumsGiveATwoStripCoverNamedByItsHash) {
    add_album(list, "First Light");  // red cover
    add_album(list, "Zebra Nights");  // blue cover
    const auto hash = hash_of(list);
    // A BLAKE3 digest of 32 bytes is 64 hex digits, so the length also rules out "NULL" and an
    // empty result before the value is used as a file name.
    ASSERT_EQ(hash.size(), 64u) << cover_row(list);
    EXPECT_EQ(cover_row(list), "1|" + hash);
    const auto file = cover_file(hash);
    EXPECT_EQ(output_of("identify -format '%m %wx%h' '" + file.string() + "'"), "JPEG 640x640");
    // b3sum ends its line with a newline, while the identify format above prints none, hence the
    // "\n" here only.
    EXPECT_EQ(output_of("b3sum --no-names '" + file.string() + "'"), hash + "\n");
    EXPECT_EQ(ok("get_playlist", call_args(list))["cover_path"], file.string());

    const auto rgb = decode_rgb(file);
    // px does no bounds check, so a picture of another size must stop the test here.
    ASSERT_EQ(rgb.size(), 640u * 640u * 3u);
    // Rows lie one after another with three bytes per pixel, channel 0 being red and 2 blue. For
    // example px(540, 100, 2) reads index (100 * 640 + 540) * 3 + 2 = 193622.
    auto px = [&](std::size_t x, std::size_t y, int channel) { return int{rgb[(y * 640 + x) * 3 + channel]}; };
    // The sample columns lie 100 pixels in from either side, well away from the middle where the
    // strips meet. The wide thresholds leave room for JPEG loss.
    EXPECT_GT(px(100, 100, 0), 200);  // left strip red
    EXPECT_LT(px(100, 100, 2), 50);
    EXPECT_GT(px(540, 100, 2), 200);  // right strip blue
    EXPECT_LT(px(540, 100, 0), 50);
    // The lower part shades towards black: about 0.45 of the top at the last row.
    EXPECT_NEAR(static_cast<double>(px(100, 639, 0)) / px(100, 100, 0), 0.4543, 0.03);
    // The blue strip must darken by the same ratio as the red one. With 254 at row 100, the last
    // row may lie between 108 and 123.
    EXPECT_NEAR(static_cast<double>(px(540, 639, 2)) / px(540, 100, 2), 0.4543, 0.03);
    // Row 380 still has the full colour, so the shading has to begin below it.
    EXPECT_NEAR(px(100, 380, 0), px(100, 100, 0), 3);
}

TEST_F(PlaylistCoverTest, RemovingAFolderRebuildsTheCoverBeforeThePlaylistIsAnnounced) {
    commands::register_desktop_lyrics_commands(h.table);
    commands::register_dropped_import_commands(h.table);
    commands::register_duplicate_commands(h.table);
    commands::register_library_edit_commands(h.table);
    commands::register_library_folder_commands(h.table);
    commands::register_library_folder_list_commands(h.table);
    commands::register_library_import_commands(h.table);
    commands::register_library_media_commands(h.table);
    commands::register_track_trash_commands(h.table);
    commands::register_video_commands(h.table);
    h.app->state->manage(std::make_shared<watcher::FolderWatcher>(watcher::WatcherOptions{}));
    playlists::smart::install_removal_cover_hook(*h.app);
    add_album(list, "First Light");
    // The cover of the red album alone is what the playlist must return to. Comparing hashes works
    // because the same pictures give the same file.
    const auto red_only = hash_of(list);
    add_album(list, "Zebra Nights");
    // Without this check the test could pass with no rebuild at all, if the second album had never
    // changed the cover.
    ASSERT_NE(hash_of(list), red_only);
    // The blue album's tracks get a folder of their own, which is then removed.
    const auto zebra_folder = insert("INSERT INTO library_folder (library_id, path) VALUES (?, ?)", library,
                                     (music.path() / "Zebra Nights").string());
    // Only the rows change here; the files stay where they were scanned.
    exec("UPDATE track SET folder_id = ? WHERE album_id = ?", zebra_folder, album_id("Zebra Nights"));

    // The cover each "playlist:changed" finds when it goes out.
    std::mutex mutex;
    // The listener holds references to this vector and the mutex. Both are declared before the
    // subscription, so they are destroyed after it.
    std::vector<std::string> announced;
    const auto sub = h.app->events->listen("playlist:changed", [&](const framework::Event& e) {
        // The row is read inside the callback, since a read after the command would also accept a
        // cover rebuilt too late. The query runs before the lock is taken, so the mutex guards
        // just the vector.
        const auto seen = e.payload_json + " " + hash_of(list);
        std::lock_guard lock(mutex);
        announced.push_back(seen);
    });
    ASSERT_TRUE(Succeeds(h.call("remove_folder_from_library", R"({"folderId":)" + std::to_string(zebra_folder) + "}"),
                         "null"));
    std::lock_guard lock(mutex);
    // Comparing the whole vector demands exactly one announcement. A second one fails the test,
    // and so does one that still finds the two-album hash.
    EXPECT_EQ(announced, std::vector<std::string>{std::to_string(list) + " " + red_only});
    EXPECT_EQ(cover_row(list), "1|" + red_only);
}

TEST_F(PlaylistCoverTest, MissingArtworkFilesArePassedOver) {
    add_album(list, "Zebra Nights");
    // This hash of the blue cover alone is the expected result for the second playlist below.
    const auto zebra_only = hash_of(list);
    const auto red = sqlite_rows("SELECT aw.hash || '.' || aw.format FROM album al JOIN artwork aw ON aw.id ="
                                 " al.artwork_id WHERE al.title = 'First Light'");
    ASSERT_EQ(red.size(), 1u);
    // Only the file goes; the artwork row and the album's link to it remain, so the mosaic has to
    // cope with a row whose picture cannot be opened.
    std::filesystem::remove(artwork / red[0]);

    const auto both = new_playlist("Both");
    add_album(both, "First Light");
    add_album(both, "Zebra Nights");
    // An equal hash means the missing picture takes no strip: a blank or black one would give
    // other bytes.
    EXPECT_EQ(hash_of(both), zebra_only);
}

// A folder cover kept as TIFF by the scan shows in the mosaic like any other.
TEST_F(PlaylistCoverTest, AScannedTiffFolderCoverTakesItsStrip) {
    // The album lives in a directory of its own and is scanned as a separate library folder,
    // leaving the generated library as it was.
    TempDir more;
    const auto album = more.path() / "Tiff Days";
    std::filesystem::create_directories(album);
    ASSERT_TRUE(run_tool({"/usr/bin/python3", "-c",
                          "import subprocess\n"
                          "from mutagen.flac import FLAC\n"
                          "subprocess.run(['sox', '-n', '-b', '16', '-r', '44100', '-c', '2', '01.flac', 'synth', '1',"
                          " 'sine', '700'], check=True)\n"
                          "f = FLAC('01.flac'); f['title'] = 'Tiff 1'; f['artist'] = 'Erin'; f['album'] = 'Tiff Days';"
                          " f.save()\n"
                          "subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=red:s=300x300',"
                          " '-frames:v', '1', '-pix_fmt', 'rgb24', 'cover.tiff'], check=True)\n"},
                         album));
    const auto folder = insert("INSERT INTO library_folder (library_id, path) VALUES (?, ?)", library,
                               more.path().string());
    auto summary = scan::scan_active_profile_folder(*state, h.app.get(), folder, false);
    ASSERT_TRUE(summary) << summary.error().to_string();
    // Confirms that the scan stored the cover as TIFF. Had it been converted, the pixel checks
    // below would say nothing about reading that format.
    ASSERT_EQ(sqlite_rows("SELECT aw.format FROM album al JOIN artwork aw ON aw.id = al.artwork_id"
                          " WHERE al.title = 'Tiff Days'"),
              std::vector<std::string>{"tiff"});

    add_album(list, "Tiff Days");
    add_album(list, "Zebra Nights");
    const auto hash = hash_of(list);
    ASSERT_EQ(hash.size(), 64u) << cover_row(list);
    const auto rgb = decode_rgb(cover_file(hash));
    ASSERT_EQ(rgb.size(), 640u * 640u * 3u);
    auto px = [&](std::size_t x, std::size_t y, int channel) { return int{rgb[(y * 640 + x) * 3 + channel]}; };
    EXPECT_GT(px(100, 100, 0), 200);  // left strip: the TIFF's red
    EXPECT_LT(px(100, 100, 2), 50);
    EXPECT_GT(px(540, 100, 2), 200);  // right strip blue
}

TEST_F(PlaylistCoverTest, ATrackWithoutAlbumArtworkGivesItsOwnAndUnavailableTracksNothing) {
    add_album(list, "Zebra Nights");
    const auto blue_only = hash_of(list);
    const auto blue = integer("SELECT artwork_id FROM album WHERE title = 'Zebra Nights'").value_or(0);
    // "Between" has no album artwork but a picture of its own; "Light 1" is gone
    // from disk, so its red album cover must not show.
    exec("UPDATE track SET artwork_id = ? WHERE title = 'Between'", blue);
    // The track keeps its album and the album its artwork, so availability is the only thing that
    // can keep the red cover out.
    exec("UPDATE track SET is_available = 0 WHERE title = 'Light 1'");
    const auto mixed = new_playlist("Mixed");
    // "Light 1" goes first, so if it were counted its red would show beside the blue and change
    // the hash.
    ASSERT_TRUE(ok("add_tracks_to_playlist", call_args(mixed, R"("trackIds":[)" + std::to_string(track_id("Light 1")) +
                                                                   "," + std::to_string(track_id("Between")) + "]"))
                    .is_number());
    // One usable picture gives the same cover as the whole blue album, whether it comes from the
    // track or from the album.
    EXPECT_EQ(cover_row(mixed), "1|" + blue_only);
}

TEST_F(PlaylistCoverTest, TheFlagsFollowTheUsersPictureAndTheAutomaticCover) {
    add_album(list, "First Light");
    const auto mosaic = hash_of(list);
    // The 4:3 picture is deliberately not square, so the 640x640 check below shows that the stored
    // file was reshaped.
    ASSERT_TRUE(draw_image(pictures.path() / "mine.png", "color=c=green:s=800x600"));
    ASSERT_TRUE(Succeeds(set_cover(list, pictures.path() / "mine.png"), "null"));
    const auto mine = hash_of(list);
    // The flag 0 marks the user's picture, 1 an automatic cover.
    EXPECT_EQ(cover_row(list), "0|" + mine);
    EXPECT_EQ(output_of("identify -format '%m %wx%h' '" + cover_file(mine).string() + "'"), "JPEG 640x640");

    // Membership changes leave the user's picture alone.
    add_album(list, "Zebra Nights");
    EXPECT_EQ(cover_row(list), "0|" + mine);
    // Regenerating turns the cover automatic again.
    ASSERT_TRUE(Succeeds(h.call("regenerate_playlist_auto_cover", call_args(list)), "null"));
    const auto two_albums = hash_of(list);
    // The second album was added while the user's picture was in place. A different hash shows
    // that regenerating reads the present tracks and does not bring back the earlier mosaic.
    EXPECT_NE(two_albums, mosaic);
    EXPECT_EQ(cover_row(list), "1|" + two_albums);
    // Clearing goes back to the automatic cover, which is rebuilt at once.
    ASSERT_TRUE(Succeeds(set_cover(list, pictures.path() / "mine.png"), "null"));
    ASSERT_TRUE(Succeeds(h.call("clear_playlist_cover", call_args(list)), "null"));
    EXPECT_EQ(cover_row(list), "1|" + two_albums);

    // A user playlist emptied of its tracks keeps its last automatic cover.
    exec("DELETE FROM playlist_track WHERE playlist_id = ? AND track_id <> ?", list, track_id("Stripe 1"));
    // The SQL above left a single track without running any command, so this call is the one that
    // empties the playlist and meets the empty case.
    ASSERT_TRUE(Succeeds(h.call("remove_track_from_playlist",
                                call_args(list, R"("trackId":)" + std::to_string(track_id("Stripe 1")))),
                         "null"));
    EXPECT_EQ(cover_row(list), "1|" + two_albums);
    // An empty playlist: regenerating changes nothing, clearing leaves no cover.
    ASSERT_TRUE(Succeeds(h.call("regenerate_playlist_auto_cover", call_args(list)), "null"));
    EXPECT_EQ(cover_row(list), "1|" + two_albums);
    ASSERT_TRUE(Succeeds(h.call("clear_playlist_cover", call_args(list)), "null"));
    // With no tracks there is nothing to build from, so clearing drops the hash and still sets the
    // flag back to automatic.
    EXPECT_EQ(cover_row(list), "1|NULL");
}

TEST_F(PlaylistCoverTest, ACustomSmartPlaylistLeftWithoutTracksLosesItsCover) {
    // The playlist is turned into a smart one directly in the database. Its kind is "custom",
    // which the cover commands accept, unlike the "daily_mix" kind in the refusals test.
    exec("UPDATE playlist SET is_smart = 1, smart_rules = '{\"kind\":\"custom\",\"rules\":{}}' WHERE id = ?", list);
    exec("INSERT INTO playlist_track (playlist_id, track_id, position, added_at) VALUES (?, ?, 0, 1)", list,
         track_id("Stripe 1"));
    ASSERT_TRUE(Succeeds(h.call("regenerate_playlist_auto_cover", call_args(list)), "null"));
    EXPECT_EQ(hash_of(list).size(), 64u);
    ASSERT_TRUE(Succeeds(h.call("remove_track_from_playlist",
                                call_args(list, R"("trackId":)" + std::to_string(track_id("Stripe 1")))),
                         "null"));
    // This is where it differs from a user playlist, which keeps its last automatic cover when its
    // final track is removed.
    EXPECT_EQ(cover_row(list), "1|NULL");
}

TEST_F(PlaylistCoverTest, RefusalsLeaveTheCoverAsItWas) {
    const auto mix = new_playlist("Daily Mix 1");
    // The hash 'x' is only a marker: finding it again at the end proves that no refused command
    // touched the row.
    exec("UPDATE playlist SET is_smart = 1, smart_rules = '{\"kind\":\"daily_mix\",\"slot\":1}', cover_hash = 'x'"
         " WHERE id = ?",
         mix);
    const auto unreadable = new_playlist("Unreadable rules");
    // Rules that cannot be parsed are refused like those of a generated playlist.
    exec("UPDATE playlist SET is_smart = 1, smart_rules = 'not json' WHERE id = ?", unreadable);
    ASSERT_TRUE(draw_image(pictures.path() / "pic.gif", "color=c=red:s=64x64"));
    // A valid picture, so that the cases using it are refused because of the playlist or the path
    // and not the image.
    ASSERT_TRUE(draw_image(pictures.path() / "ok.jpg", "color=c=red:s=64x64"));
    {
        // A JPEG signature and 9 MB of padding: refused by size before decoding.
        std::ofstream big(pictures.path() / "big.jpg", std::ios::binary);
        // The file is 9000003 bytes long, above the limit of 8388608 (8 * 1024 * 1024).
        big << "\xFF\xD8\xFF" << std::string(9'000'000, '\0');
    }
    // A 14000 x 14000 PNG: under a megabyte on disk, 588 MB decoded.
    ASSERT_TRUE(run_tool({"python3", "-c",
                          "import zlib, struct, sys\n"
                          "w = h = 14000\n"
                          "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
                          "z = zlib.compressobj(9)\n"
                          "row = bytes(1 + 3 * w)\n"
                          "body = b''.join(z.compress(row) for _ in range(h)) + z.flush()\n"
                          "open(sys.argv[1], 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) + chunk(b'IDAT', body) + chunk(b'IEND', b''))\n",
                          (pictures.path() / "huge.png").string()}));
    const std::string generated =
        R"j({"kind":"generated_playlist_cover","message":"generated smart playlists keep their own cover","params":{}})j";
    auto& log = LogCapture::instance();
    // The capture is a shared instance that may already hold such lines, so the check below
    // compares against this starting count.
    const std::size_t logged_before = log.count("playlist cover: command failed");
    struct Case {
        Answer answer;
        std::string error;
    };
    // The commands run while this list is being built, in the order written, so all of them have
    // finished before the first answer is checked. The huge image is refused because 14000 * 14000
    // * 3 = 588000000 bytes exceeds 536870912. Playlist 42 must not exist in the profile.
    const std::vector<Case> cases = {
        {set_cover(list, pictures.path() / "pic.gif"),
         R"j({"kind":"unsupported_image","message":"unsupported image format (expected jpg/png/webp)","params":{}})j"},
        {set_cover(list, pictures.path() / "big.jpg"),
         R"j({"kind":"file_too_large","message":"image too large: max 8388608 bytes","params":{"max":"8.0 MB"}})j"},
        {set_cover(list, pictures.path() / "huge.png"),
         R"j({"kind":"unsupported_image","message":"cover image decode: image of 14000x14000 exceeds the decode limit of 536870912 bytes","params":{}})j"},
        {h.call("preview_playlist_cover_from_file",
                R"({"filePath":)" + wire::to_json((pictures.path() / "huge.png").string()) + "}"),
         R"j({"kind":"unsupported_image","message":"decode cover preview: image of 14000x14000 exceeds the decode limit of 536870912 bytes","params":{}})j"},
        {set_cover(mix, pictures.path() / "ok.jpg"), generated},
        {set_cover(unreadable, pictures.path() / "ok.jpg"), generated},
        {h.call("clear_playlist_cover", call_args(mix)), generated},
        {h.call("regenerate_playlist_auto_cover", call_args(mix)), generated},
        {h.call("regenerate_playlist_auto_cover", call_args(42)), R"("playlist 42 not found in active profile")"},
        {set_cover(42, pictures.path() / "ok.jpg"), R"("playlist 42 not found in active profile")"},
        {set_cover(list, "ok.jpg"), R"("filePath must be an absolute path, not \"ok.jpg\"")"},
        {h.call("preview_playlist_cover_from_file", R"({"filePath":"ok.jpg"})"),
         R"("filePath must be an absolute path, not \"ok.jpg\"")"},
    };
    for (const auto& c : cases) EXPECT_TRUE(Fails(c.answer, c.error));
    // Every refusal, the path's included, is logged as a failed cover command.
    EXPECT_EQ(log.count("playlist cover: command failed"), logged_before + cases.size());
    EXPECT_EQ(cover_row(list), "1|NULL");
    EXPECT_EQ(cover_row(mix), "1|x");
}

TEST_F(PlaylistCoverTest, ThePreviewIsA320PixelJpegOfTheCentre) {
    // The centre square of a 1000x500 picture spans x = 250 to 749, so the 250 pixel red band
    // falls just outside it.
    ASSERT_TRUE(draw_image(pictures.path() / "wide.png",
                           "color=c=0x00FF00:s=1000x500,drawbox=x=0:y=0:w=250:h=500:c=0xFF0000:t=fill"));
    const auto answer = ok("preview_playlist_cover_from_file",
                           R"({"filePath":)" + wire::to_json((pictures.path() / "wide.png").string()) + "}");
    ASSERT_TRUE(answer.is_string());
    const std::string url = test::as<std::string>(answer);
    const std::string prefix = "data:image/jpeg;base64,";
    // rfind with position 0 can match only at the start, which makes this a starts-with test.
    ASSERT_EQ(url.rfind(prefix, 0), 0u);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // base64 reads it.
    std::ofstream(pictures.path() / "preview.b64") << url.substr(prefix.size());
    ASSERT_TRUE(run_tool({"sh", "-c", "base64 -d preview.b64 > preview.jpg"}, pictures.path()));
    EXPECT_EQ(output_of("identify -format '%m %wx%h' '" + (pictures.path() / "preview.jpg").string() + "'"),
              "JPEG 320x320");
    const auto rgb = decode_rgb(pictures.path() / "preview.jpg");
    ASSERT_EQ(rgb.size(), 320u * 320u * 3u);
    // The first two bytes are the red and green of the top left pixel. A picture squeezed to a
    // square instead of cropped would be red there. The margins allow for scaling and JPEG loss at
    // the band's edge.
    EXPECT_LT(rgb[0], 60);  // the red band on the left is cut away
    EXPECT_GT(rgb[1], 200);
}

}  // namespace
}  // namespace larkspin::test
