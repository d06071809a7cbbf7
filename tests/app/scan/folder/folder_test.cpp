// Whole folder scans over real audio files and a real profile database: the
// first scan, rescans that must not open unchanged files, vanished and renamed
// files, cancellation from the task list, and a drive that is not mounted.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include "app/scan/mount_point.hpp"
#include "app/scan/progress.hpp"
#include "folder_fixture.hpp"
#include "support/log_capture.hpp"

namespace larkspin::scan::folder {
namespace {

namespace fs = std::filesystem;

TEST_F(FolderScanTest, FirstScanAddsEveryFileAndReportsProgress) {
    EXPECT_EQ(scan(), expected(4, 4, 0, 0, 0, 0));
    EXPECT_EQ(available_tracks(), 4);
    EXPECT_EQ(db.text("SELECT title FROM track WHERE file_path = ?", (music.path() / "single.mp3").string()),
              "Lone Tune");
    EXPECT_EQ(db.integer("SELECT COUNT(DISTINCT album_id) FROM track"), 2);
    EXPECT_NE(db.integer("SELECT last_scanned_at FROM library_folder WHERE id = ?", folder), std::nullopt);
    EXPECT_EQ(wire::to_json(scan_one_folder(db.pool(), artwork.path(), folder, nullptr, false).value()),
              "{\"folder_id\":" + std::to_string(folder) +
                  ",\"scanned\":4,\"added\":0,\"updated\":0,\"skipped\":4,\"errors\":0,\"removed\":0,\"moved\":0,"
                  "\"cancelled\":false}");

    std::lock_guard lock(events_mutex);
    ASSERT_EQ(events.size(), 3u);  // first, the 4th and last file, the closing event
    EXPECT_EQ(events.front(), (ScanProgress{folder, 0, 4}));
    EXPECT_EQ(events[1].current, 4u);
    EXPECT_FALSE(events[1].done);
    EXPECT_EQ(events.back(), (ScanProgress{folder, 4, 4, 4, 0, 0, 0, true, false}));
    EXPECT_TRUE(registry->snapshot().empty());
}

TEST_F(FolderScanTest, RescanSkipsUnchangedFilesWithoutReadingThem) {
    scan();
    // Same size and time, content no reader could take: a scan that opened the
    // file would count an error or rewrite its row.
    const fs::path file = music.path() / "Album" / "02.flac";
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(before.st_size, '\0'); }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    EXPECT_EQ(scan(), expected(4, 0, 0, 4, 0, 0));
    EXPECT_EQ(available_tracks(), 4);
    // A deep scan reads every file again, and now finds the broken one.
    const auto deep = scan(/*deep=*/true);
    EXPECT_EQ(deep.errors, 1u);
    EXPECT_EQ(deep.skipped, 3u);
    EXPECT_EQ(available_tracks(), 4);  // a file that fails to read keeps its row
}

TEST_F(FolderScanTest, UnchangedFilesReportEveryTwentyFifthPosition) {
    for (int i = 0; i < 56; ++i)
        fs::copy_file(music.path() / "single.mp3", music.path() / ("copy" + std::to_string(i) + ".mp3"));
    EXPECT_EQ(scan().added, 60u);
    auto& log = test::LogCapture::instance();
    const std::size_t before = log.count("extracted=0 ");
    {
        std::lock_guard lock(events_mutex);
        events.clear();
    }

    EXPECT_EQ(scan(), expected(60, 0, 0, 60, 0, 0));
    EXPECT_EQ(log.count("extracted=0 "), before + 1);  // "scan complete": nothing was read
    std::lock_guard lock(events_mutex);
    std::vector<std::uint64_t> positions;
    for (const auto& event : events) positions.push_back(event.current);
    EXPECT_EQ(positions, (std::vector<std::uint64_t>{0, 25, 50, 60, 60}));
    EXPECT_EQ(events[1].current_dir, music.path().string());
    EXPECT_FALSE(events[3].done);
    EXPECT_TRUE(events[4].done);
}

TEST_F(FolderScanTest, DeletedFileIsMarkedUnavailable) {
    scan();
    const auto id = track_id(music.path() / "single.mp3");
    fs::remove(music.path() / "single.mp3");
    EXPECT_EQ(scan(), expected(3, 0, 0, 3, 1, 0));
    EXPECT_EQ(db.integer("SELECT is_available FROM track WHERE id = ?", id), 0);
    EXPECT_EQ(available_tracks(), 3);
    EXPECT_EQ(scan(), expected(3, 0, 0, 3, 0, 0));  // already unavailable: not counted again
}

TEST_F(FolderScanTest, RenamedFileKeepsItsTrack) {
    scan();
    const auto id = track_id(music.path() / "Album" / "01.flac");
    ASSERT_TRUE(id);
    fs::rename(music.path() / "Album" / "01.flac", music.path() / "Album" / "renamed.flac");
    EXPECT_EQ(scan(), expected(4, 0, 0, 4, 0, 1));
    EXPECT_EQ(track_id(music.path() / "Album" / "renamed.flac"), id);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM track"), 4);
    EXPECT_EQ(available_tracks(), 4);
}

TEST_F(FolderScanTest, CancelFromTheTaskListStopsTheScan) {
    auto canceller = app->events->listen("scan:progress", [this](const framework::Event& event) {
        if (event.payload_json.find("\"current\":0,") == std::string::npos) return;
        for (const auto& task : registry->snapshot())
            if (task.kind == TaskKind::LibraryScan) registry->cancel(task.id);
    });
    EXPECT_EQ(scan(), expected(0, 0, 0, 0, 0, 0, /*cancelled=*/true));
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM track"), 0);
    EXPECT_TRUE(registry->snapshot().empty());
    std::lock_guard lock(events_mutex);
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(events.back().done);
    EXPECT_TRUE(events.back().cancelled);
}

TEST_F(FolderScanTest, CancelDuringExtractionKeepsWhatWasWrittenAndSweepsNothing) {
    scan();
    fs::remove(music.path() / "Album" / "03.flac");  // vanished, but a cancelled scan marks nothing
    for (int i = 0; i < 40; ++i)
        fs::copy_file(music.path() / "single.mp3", music.path() / ("copy" + std::to_string(i) + ".mp3"));
    db.exec("UPDATE library_folder SET last_scanned_at = NULL");
    auto canceller = app->events->listen("scan:progress", [this](const framework::Event& event) {
        if (event.payload_json.find("\"current\":25,") == std::string::npos) return;
        for (const auto& task : registry->snapshot()) registry->cancel(task.id);
    });
    const auto summary = scan();
    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(summary.scanned, 43u);
    EXPECT_EQ(summary.skipped, 3u);
    EXPECT_EQ(summary.added, 22u);  // positions 4 to 25; results after the cancel are dropped
    EXPECT_EQ(summary.removed, 0u);
    EXPECT_EQ(available_tracks(), 4 + 22);
    EXPECT_NE(db.integer("SELECT last_scanned_at FROM library_folder WHERE id = ?", folder), std::nullopt);
    std::lock_guard lock(events_mutex);
    EXPECT_EQ(events.back(), (ScanProgress{folder, 25, 43, 22, 0, 3, 0, true, true}));
}

TEST_F(FolderScanTest, EmptiedMountPointKeepsTracksEmptiedFolderDoesNot) {
    scan();
    const std::string key = "scan.root_was_mount." + std::to_string(folder);
    // A temporary folder is no mount point: the scan with files stores 0.
    EXPECT_EQ(progress::read_counter(db.pool(), key, folder), 0);
    for (const auto& entry : fs::directory_iterator(music.path())) fs::remove_all(entry.path());

    // The folder was a mount point when its files were there; now it is an
    // ordinary empty folder, so its drive is not mounted.
    ASSERT_TRUE(progress::write_counter(db.pool(), key, 2));
    auto refused = scan_one_folder(db.pool(), artwork.path(), folder, app.get(), false);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().to_string().find("drive that is not mounted"), std::string::npos)
        << refused.error().to_string();
    EXPECT_EQ(available_tracks(), 4);
    EXPECT_EQ(progress::read_counter(db.pool(), key, folder), 1);
    EXPECT_FALSE(scan_one_folder(db.pool(), artwork.path(), folder, nullptr, false));

    ASSERT_TRUE(progress::write_counter(db.pool(), key, 0));
    EXPECT_EQ(scan(), expected(0, 0, 0, 0, 4, 0));
    EXPECT_EQ(available_tracks(), 0);
}

TEST_F(FolderScanTest, AFailedScanSchedulesTheRefreshUnlessTheFolderCouldNotBeRead) {
    int later = 0;
    auto hooks = std::make_shared<LibraryChangeHooks>();
    hooks->refresh_later = [&later](db::Pool&, const framework::AppHandle*) { ++later; };
    app->state->manage(std::move(hooks));

    // The scan itself leaves that to its wrapper.
    EXPECT_FALSE(scan_one_folder(db.pool(), artwork.path(), folder + 100, app.get(), false));
    EXPECT_EQ(later, 0);

    // Failures before the listing: a scan that fails part-way may have written
    // rows, so every failure but an unreadable folder refreshes.
    const auto missing_row = scan_folder_and_refresh(db.pool(), artwork.path(), folder + 100, app.get(), false);
    ASSERT_FALSE(missing_row);
    EXPECT_EQ(missing_row.error().to_string(), "folder " + std::to_string(folder + 100) + " not found");
    EXPECT_EQ(later, 1);
    { std::ofstream(artwork.path() / "plain-file") << "x"; }
    EXPECT_FALSE(
        scan_folder_and_refresh(db.pool(), artwork.path() / "plain-file" / "artwork", folder, app.get(), false));
    EXPECT_EQ(later, 2);

    fs::remove_all(music.path());
    const auto unreadable = scan_folder_and_refresh(db.pool(), artwork.path(), folder, app.get(), false);
    ASSERT_FALSE(unreadable);
    EXPECT_NE(unreadable.error().as<AppError::FolderUnreachable>(), nullptr) << unreadable.error().to_string();
    EXPECT_EQ(later, 2);
}

TEST(MountPoint, FindsMountedFileSystems) {
    EXPECT_TRUE(mount_point::is_mount_point("/proc"));
    EXPECT_FALSE(mount_point::is_mount_point("/"));
    test::TempDir dir;
    EXPECT_FALSE(mount_point::is_mount_point(dir.path()));
    EXPECT_FALSE(mount_point::is_mount_point(dir.path() / "missing"));

    const std::string info =
        "36 35 98:0 /mnt1 /mnt/My\\040Drive rw,noatime master:1 - ext3 /dev/root rw\n"
        "22 1 0:21 / /proc rw - proc proc rw";
    EXPECT_TRUE(mount_point::mountinfo_names(info, "/mnt/My Drive"));
    EXPECT_TRUE(mount_point::mountinfo_names(info, "/proc"));
    EXPECT_FALSE(mount_point::mountinfo_names(info, "/mnt/My\\040Drive"));
    EXPECT_FALSE(mount_point::mountinfo_names(info, "/mnt"));
}

// The plan's rows are read by column name: a stored value of another type fails
// the scan with the database error before any row changes, whether it is the
// folder's path, a known file's time or a stored row's hash.
TEST_F(FolderScanTest, AStoredValueOfAnotherTypeFailsTheScanBeforeAnyWrite) {
    scan();
    const fs::path file = music.path() / "Album" / "02.flac";
    const auto id = track_id(file);
    ASSERT_TRUE(id);
    const auto fails_with = [&](std::string_view column) {
        auto summary = scan_one_folder(db.pool(), artwork.path(), folder, app.get(), /*deep=*/true);
        ASSERT_FALSE(summary);
        EXPECT_NE(summary.error().to_string().find(column), std::string::npos) << summary.error().to_string();
        EXPECT_EQ(available_tracks(), 4);
    };
    db.exec("UPDATE library_folder SET path = CAST(path AS BLOB) WHERE id = ?", folder);
    fails_with("path");
    db.exec("UPDATE library_folder SET path = CAST(path AS TEXT) WHERE id = ?", folder);
    db.exec("UPDATE track SET file_modified = CAST(file_modified AS TEXT) || 'x' WHERE id = ?", *id);
    fails_with("file_modified");
    db.exec("UPDATE track SET file_modified = 0, file_hash = CAST(file_hash AS BLOB) WHERE id = ?", *id);
    fails_with("file_hash");
}

}  // namespace
}  // namespace larkspin::scan::folder
