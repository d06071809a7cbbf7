// Placing clips by content hash in library media directories and the app folder,
// with a real MP4 made by ffmpeg and a real profile database.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "app/library/media/library_media.hpp"
#include "app/library/media/media_file.hpp"
#include "core/text/size_text.hpp"
#include "core/repository/profile_fixture.hpp"
#include "support/fixture_cache.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_output.hpp"

namespace larkspin::library::library_media {
namespace {

namespace fs = std::filesystem;

// A small real clip drives the tests of place_media_file, which stores a file under its content
// hash, and of place_clip and prepare_media_dir, which try a library folder first and fall back to
// the app folder. find_track_media then looks the stored name up again in a list of directories.
// The last tests use a profile database to check how track and album rows lead to media
// directories. Log checks compare with counts taken earlier in the same test, because the log
// capture is shared.
const fs::path& clip_fixture() {
    // Built on the first call and kept for the process, so later callers get the same folder.
    static const fs::path folder = [] {
        const std::vector<std::vector<std::string>> commands = {
            {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=blue:s=16x16:d=0.2", "-c:v", "mpeg4", "-y",
             "clip.mp4"},
        };
        auto made = test::cached_fixture("library-media-clip", test::recipe_text(commands), [&](const fs::path& dir) {
            // Each argument is put in single quotes so that the shell passes it on unchanged; an
            // argument holding a single quote itself would break this.
            std::string line;
            for (const auto& arg : commands[0]) line += "'" + arg + "' ";
            return test::run_shell_in(dir, line);
        });
        // A failed build is reported as a test failure and yields an empty path, as ADD_FAILURE
        // does not leave the function.
        if (!made) ADD_FAILURE() << made.error();
        return made ? *made : fs::path{};
    }();
    return folder;
}

// Directory iteration has no fixed order, so the names are sorted to make them comparable. A
// directory that does not exist throws.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Units step by 1024: 1536 bytes are 1.5 KB. Small scaled values keep one decimal, as in 10.0 MB,
// and values from 150 up show none. TB is the largest unit, so 2 to the power of 50 stays 1024 TB.
TEST(FormatSize, ReadableUnits) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {153600, "150 KB"},
        {10485760, "10.0 MB"},
        {268435456, "256 MB"},
        {314572800, "300 MB"},
        {1ULL << 40, "1.0 TB"},
        {(1ULL << 50), "1024 TB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(text::format_size(bytes), text) << bytes;
}

class PlaceMediaFileTest : public ::testing::Test {
protected:
    fs::path clip() const { return clip_fixture() / "clip.mp4"; }
    std::uint64_t clip_size() const { return fs::file_size(clip()); }
    test::TempDir tmp;
};

TEST_F(PlaceMediaFileTest, PublishesTheClipUnderItsHashOnceAndCleansUp) {
    const auto dir = tmp.path() / "new" / "canvas";
    // The limit equals the clip's size, so it is inclusive, and the missing parent folders are
    // created on the way.
    const auto first = media_file::place_media_file(dir, clip(), clip_size());
    ASSERT_TRUE(first) << first.error().to_string();
    EXPECT_EQ(*first, test::b3sum_of(clip()));
    const auto second = media_file::place_media_file(dir, clip(), kClipSizeLimit);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *first);
    // Placing the same content twice leaves a single file, with no temporary name beside it.
    EXPECT_EQ(names_in(dir), std::vector<std::string>{*first + ".mp4"});
    struct stat st {};
    ASSERT_EQ(::stat((dir / (*first + ".mp4")).c_str(), &st), 0);
    // A link count of one shows that no second hard link to the stored file remains under another
    // name.
    EXPECT_EQ(st.st_nlink, 1U);
    EXPECT_EQ(fs::file_size(dir / (*first + ".mp4")), clip_size());
}

TEST_F(PlaceMediaFileTest, RefusesOversizedAndNonMp4Files) {
    // One byte below the clip's size is the tightest limit that must refuse it.
    const auto too_big = media_file::place_media_file(tmp.path() / "d", clip(), clip_size() - 1);
    ASSERT_FALSE(too_big);
    const auto* coded = too_big.error().as<AppError::Shown>();
    ASSERT_NE(coded, nullptr);
    EXPECT_EQ(coded->kind, ErrorCode::FileTooLarge);
    const auto limit_text = text::format_size(clip_size() - 1);
    EXPECT_EQ(coded->message, "file too large: " + text::format_size(clip_size()) + " (max " + limit_text + ")");
    ASSERT_EQ(coded->params.size(), 1U);
    EXPECT_EQ(coded->params[0].first, "max");
    EXPECT_EQ(coded->params[0].second, limit_text);

    // The length 7 is given because the leading zero bytes would otherwise end the string. The
    // literal is split since the f of fty is a hex digit and would be read as part of the escape
    // before it. The bytes stop one short of a full ftyp box type.
    const std::pair<const char*, std::string> not_mp4[] = {
        {"short.mp4", std::string("\0\0\0\x18"
                                  "fty",
                                  7)},
        {"text.mp4", "this is plain text, not a movie"},
    };
    for (const auto& [name, bytes] : not_mp4) {
        std::ofstream(tmp.path() / name, std::ios::binary) << bytes;
        const auto refused = media_file::place_media_file(tmp.path() / "d", tmp.path() / name, kClipSizeLimit);
        ASSERT_FALSE(refused) << name;
        const auto* c = refused.error().as<AppError::Shown>();
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->kind, ErrorCode::UnsupportedVideo);
        EXPECT_EQ(refused.error().to_string(), "unsupported format (expected mp4)");
        EXPECT_TRUE(c->params.empty());
    }
    // Refused files leave nothing behind in the target. The directory itself must exist by now, as
    // is_empty throws on a missing path.
    EXPECT_TRUE(fs::is_empty(tmp.path() / "d"));
    const auto missing = media_file::place_media_file(tmp.path() / "d", tmp.path() / "none.mp4", kClipSizeLimit);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().to_string(), "io error: No such file or directory");
}

TEST_F(PlaceMediaFileTest, ALibraryFolderThatRefusesFallsBackToTheAppFolderOnce) {
    const auto app_dir = tmp.path() / "app" / "canvas";
    // A regular file in the path makes creating folders below it fail whatever rights the test
    // runs with, which permission bits would not do for root.
    std::ofstream(tmp.path() / "blocker") << "a file where a folder should be";
    const auto refusing = tmp.path() / "blocker" / ".larkspin" / "canvas";
    auto& logs = test::LogCapture::instance();
    const auto refused_before = logs.count("library folder refused the media directory");
    const auto fallback_before = logs.count("library folder would not take the clip");

    EXPECT_EQ(prepare_media_dir(app_dir, refusing), app_dir);
    EXPECT_EQ(logs.count("library folder refused the media directory"), refused_before + 1);
    // Having no library folder leads to the app folder as well.
    EXPECT_EQ(prepare_media_dir(app_dir, std::nullopt), app_dir);
    const auto lib_dir = tmp.path() / "music" / ".larkspin" / "canvas";
    EXPECT_EQ(prepare_media_dir(app_dir, lib_dir), lib_dir);
    EXPECT_TRUE(fs::is_directory(lib_dir));

    // The library directory cannot be created, so the clip must land in the app folder, with one
    // more log entry for the fallback.
    const auto placed = place_clip(refusing, app_dir, clip(), kClipSizeLimit);
    ASSERT_TRUE(placed) << placed.error().to_string();
    EXPECT_TRUE(fs::exists(app_dir / (*placed + ".mp4")));
    EXPECT_EQ(logs.count("library folder would not take the clip"), fallback_before + 1);
    // A failure in the app folder itself is the answer, with no second try.
    const auto oversized = place_clip(app_dir, app_dir, clip(), 10);
    ASSERT_FALSE(oversized);
    EXPECT_EQ(logs.count("library folder would not take the clip"), fallback_before + 1);

    // Readers look in the library folder first.
    fs::copy_file(clip(), lib_dir / (*placed + ".mp4"));
    EXPECT_EQ(find_track_media({lib_dir, app_dir}, *placed, "mp4"), lib_dir / (*placed + ".mp4"));
    // A directory that cannot exist counts as not holding the file, and the search goes on to the
    // next one.
    EXPECT_EQ(find_track_media({refusing, app_dir}, *placed, "mp4"), app_dir / (*placed + ".mp4"));
    EXPECT_EQ(find_track_media({refusing}, *placed, "mp4"), std::nullopt);
}

TEST(FindTrackMedia, StoredNamesThatLeaveTheFolderAreNotLookedFor) {
    // The stem and extension come from a database row, which a profile import
    // brings from outside; a found file's folder is opened to the interface.
    test::TempDir dir;
    const fs::path media = dir.path() / "music" / ".larkspin" / "canvas";
    fs::create_directories(media);
    std::ofstream(dir.path() / "music" / "outside.mp4") << "x";
    std::ofstream(media / "inside.mp4") << "x";
    EXPECT_EQ(find_track_media({media}, "inside", "mp4"), media / "inside.mp4");
    // From the canvas folder this name leads to music/outside.mp4, which exists, so an empty
    // answer can only come from the name being refused.
    EXPECT_EQ(find_track_media({media}, "../../outside", "mp4"), std::nullopt);
    // The folder d.x makes the next path resolvable: canvas/d.x/../../../outside.mp4 also ends at
    // music/outside.mp4, this time through the extension.
    fs::create_directories(media / "d.x");
    EXPECT_EQ(find_track_media({media}, "d", "x/../../../outside.mp4"), std::nullopt);
}

TEST(LibraryMediaDirs, NetworkFoldersHaveNoMediaDirectory) {
    test::ProfileDb db;
    const auto library = db.library("Music");
    const auto local = db.folder(library, "/srv/music");
    const auto network = db.folder(library, "lsnet://nas/albums");
    const auto other_local = db.folder(library, "/data/more");
    const auto album = db.album("Mixed", std::nullopt);
    // The first track in a new database, looked up below by the id 1.
    db.track({.library_id = library, .title = "a", .album_id = album, .folder_id = local});
    db.track({.library_id = library, .title = "b", .album_id = album, .folder_id = network});
    db.track({.library_id = library, .title = "c", .album_id = album, .folder_id = other_local});
    const auto on_share = db.track({.library_id = library, .title = "d", .folder_id = network});
    const auto loose = db.track({.library_id = library, .title = "e"});

    // The flag picks the subfolder: false gives canvas, true gives motion.
    EXPECT_EQ(track_media_dir(db.pool(), 1, false), fs::path("/srv/music/.larkspin/canvas"));
    EXPECT_EQ(track_media_dir(db.pool(), 1, true), fs::path("/srv/music/.larkspin/motion"));
    EXPECT_EQ(track_media_dir(db.pool(), on_share, false), std::nullopt);
    EXPECT_EQ(track_media_dir(db.pool(), loose, false), std::nullopt);
    // The network folder adds nothing, and /data/more comes first although its folder row was
    // inserted last.
    EXPECT_EQ(album_media_dirs(db.pool(), album, true),
              (std::vector<fs::path>{"/data/more/.larkspin/motion", "/srv/music/.larkspin/motion"}));
    EXPECT_TRUE(album_media_dirs(db.pool(), 999, true).empty());
}

// The folder rows are read by column name: a stored path that is not text is a
// failed look-up, logged, and names no media directory.
TEST(LibraryMediaDirs, AStoredFolderPathThatIsNotTextIsAFailedLookup) {
    test::ProfileDb db;
    const auto library = db.library("Music");
    const auto folder = db.folder(library, "/srv/music");
    const auto album = db.album("Album", std::nullopt);
    const auto track = db.track({.library_id = library, .title = "a", .album_id = album, .folder_id = folder});
    // The cast keeps the bytes but changes the stored type to BLOB, which SQLite does not turn
    // back into text on its own.
    db.exec("UPDATE library_folder SET path = CAST(path AS BLOB) WHERE id = ?", folder);

    auto& logs = test::LogCapture::instance();
    const auto track_warnings = logs.count("looking up the track's library folder failed err=");
    const auto album_warnings = logs.count("looking up the album's folders failed err=");
    const auto decode_errors = logs.count("mismatched types; expected TEXT, found BLOB");
    EXPECT_EQ(track_media_dir(db.pool(), track, false), std::nullopt);
    EXPECT_TRUE(album_media_dirs(db.pool(), album, false).empty());
    EXPECT_EQ(logs.count("looking up the track's library folder failed err="), track_warnings + 1);
    EXPECT_EQ(logs.count("looking up the album's folders failed err="), album_warnings + 1);
    // Two more, because the track and the album look-up each meet the same bad row.
    EXPECT_EQ(logs.count("mismatched types; expected TEXT, found BLOB"), decode_errors + 2);
}

}  // namespace
}  // namespace larkspin::library::library_media
