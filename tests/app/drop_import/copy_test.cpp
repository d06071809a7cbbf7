#include "app/drop_import/copy_entry.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <mutex>
#include <thread>

#include "app/drop_import/run_import.hpp"
#include "app/drop_import/safe_copy.hpp"
#include "app/tasks/registry.hpp"
#include "core/wire/codec.hpp"
#include "drop_fixture.hpp"
#include "platform/framework/app_handle.hpp"
#include "support/in_child.hpp"
#include "support/log_capture.hpp"
#include "support/task_events.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::drop_import {
namespace {

using namespace testing;

// An application handle that manages a task registry whose "tasks:changed"
// payloads are kept.
struct TaskedApp : test::TaskEventsApp {
    TaskedApp() { app->state->manage(registry); }
};

// A dropped album: audio, lyrics (one paired, one not) and a cover.
fs::path make_album(const fs::path& src) {
    const fs::path album = src / "Album";
    put_audio(album / "01 song.flac", "song.flac");
    put_text(album / "01 Song.lrc", "[00:00.00]la");
    put_audio(album / "CD2" / "02 deep.mp3", "deep.mp3");
    put_text(album / "CD2" / "02 deep.ttml", "<tt/>");
    put_text(album / "orphan.lrc", "[00:00.00]lo");
    put_text(album / "cover.jpg", "not really a jpeg");
    put_text(album / "notes.txt", "skipped");
    return album;
}

TEST(DropImport, CopiesADroppedAlbumAndASecondDropCopiesNothing) {
    test::TempDir tmp;
    TaskedApp tasked;
    const fs::path album = make_album(tmp.path() / "src");
    const fs::path import = tmp.path() / "Music" / "Larkspin";
    const std::vector<fs::path> dropped = {album};

    const auto first = run_import(tasked.app.get(), dropped, import, {});
    EXPECT_EQ(first.copied, 6u);
    EXPECT_EQ(first.already_copied, 0u);
    EXPECT_EQ(first.errors, 0u);
    EXPECT_FALSE(first.cancelled);
    EXPECT_TRUE(first.folder.empty());
    EXPECT_FALSE(first.scan.has_value());
    // The lyrics file takes its audio file's name: "01 Song.lrc" lands as "01 song.lrc".
    const std::vector<std::pair<std::string, std::string>> copies = {
        {"Album/01 song.flac", "Album/01 song.flac"},         {"Album/01 Song.lrc", "Album/01 song.lrc"},
        {"Album/CD2/02 deep.mp3", "Album/CD2/02 deep.mp3"}, {"Album/CD2/02 deep.ttml", "Album/CD2/02 deep.ttml"},
        {"Album/cover.jpg", "Album/cover.jpg"},             {"Album/orphan.lrc", "Album/orphan.lrc"}};
    std::vector<std::string> expected;
    for (const auto& [from, to] : copies) {
        EXPECT_TRUE(same_bytes(tmp.path() / "src" / from, import / to)) << to;
        expected.push_back(to);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files_below(import), expected);
    EXPECT_TRUE(part_files(import).empty());

    // The task was listed while it ran and is gone afterwards.
    EXPECT_TRUE(tasked.registry->snapshot().empty());
    {
        std::lock_guard lock(tasked.mutex);
        ASSERT_FALSE(tasked.events.empty());
        EXPECT_NE(tasked.events.front().find("\"kind\":\"drop_import\""), std::string::npos) << tasked.events.front();
        EXPECT_EQ(tasked.events.back(), "[]");
    }

    const auto second = run_import(tasked.app.get(), dropped, import, {});
    EXPECT_EQ(second.copied, 0u);
    EXPECT_EQ(second.already_copied, 6u);
    EXPECT_EQ(files_below(import), expected);
}

TEST(DropImport, TakenNamesGetNumbersAndLyricsFollowTheNumberedName) {
    test::TempDir tmp;
    const fs::path src = tmp.path() / "src";
    const fs::path import = tmp.path() / "import";
    put_audio(src / "Track.flac", "song.flac");
    put_text(src / "Track.lrc", "[00:00.00]new");
    // Another file of another size holds the name, and one of the same size but
    // other content holds " (2)".
    put_audio(import / "Track.flac", "long.wav");
    auto same_size = test::read_file(src / "Track.flac");
    same_size.back() ^= 0xFF;
    test::write_file(import / "Track (2).flac", same_size);
    // A link at " (3)" counts as taken and is not written through.
    put_text(tmp.path() / "outside.flac", "outside");
    fs::create_symlink(tmp.path() / "outside.flac", import / "Track (3).flac");

    const std::vector<fs::path> dropped = {src / "Track.flac"};
    const auto report = run_import(nullptr, dropped, import, {});
    EXPECT_EQ(report.copied, 2u);
    EXPECT_EQ(report.errors, 0u);
    EXPECT_TRUE(same_bytes(src / "Track.flac", import / "Track (4).flac"));
    EXPECT_TRUE(same_bytes(src / "Track.lrc", import / "Track (4).lrc"));
    EXPECT_EQ(test::read_file(tmp.path() / "outside.flac").size(), 7u);

    // Dropped again: the copy under the numbered name is found, and so is its lyrics file.
    const auto again = run_import(nullptr, dropped, import, {});
    EXPECT_EQ(again.copied, 0u);
    EXPECT_EQ(again.already_copied, 2u);
}

TEST(DropImport, AllNinetyNineNamesTakenIsOneError) {
    test::TempDir tmp;
    const fs::path import = tmp.path() / "import";
    put_audio(tmp.path() / "src" / "Track.flac", "song.flac");
    put_text(tmp.path() / "src" / "Track.lrc", "l");
    put_text(import / "Track.flac", "x");
    for (int n = 2; n <= 99; ++n) put_text(import / ("Track (" + std::to_string(n) + ").flac"), "x");
    EXPECT_EQ(numbered_name(import / "Track.flac", 99), import / "Track (99).flac");
    EXPECT_EQ(numbered_name(import / "README", 2), import / "README (2)");

    const auto before = test::LogCapture::instance().count(std::string(kNoFreeName));
    const std::vector<fs::path> dropped = {tmp.path() / "src" / "Track.flac"};
    const auto report = run_import(nullptr, dropped, import, {});
    EXPECT_EQ(report.errors, 1u);
    EXPECT_EQ(report.copied, 0u);
    EXPECT_EQ(test::LogCapture::instance().count(std::string(kNoFreeName)), before + 1);
    EXPECT_FALSE(fs::exists(import / "Track (100).flac"));
    EXPECT_FALSE(fs::exists(import / "Track.lrc"));
}

TEST(DropImport, ACopyWaitsForTheProcessWideCopyLock) {
    test::TempDir tmp;
    const fs::path import = tmp.path() / "import";
    put_text(tmp.path() / "src" / "a.flac", "a");
    const DropPlanEntry entry{tmp.path() / "src" / "a.flac", import / "a.flac", {}};
    DropImportResult report;
    std::unique_lock held(COPY_LOCK);
    std::thread copier([&] { copy_entry(entry, report); });
    EXPECT_FALSE(fs::exists(import / "a.flac"));  // another import is choosing its names
    held.unlock();
    copier.join();
    EXPECT_EQ(report.copied, 1u);
    EXPECT_TRUE(fs::exists(import / "a.flac"));
}

TEST(DropImport, AReadErrorMidCopyLeavesNoPartOrFinalFile) {
    test::TempDir tmp;
    const fs::path import = tmp.path() / "import";
    // A folder opens like a file but fails its first read, after the part exists.
    fs::create_directories(tmp.path() / "src" / "not-a-file.flac");
    put_text(tmp.path() / "src" / "not-a-file.lrc", "l");
    const DropPlanEntry entry{tmp.path() / "src" / "not-a-file.flac", import / "x.flac",
                              {tmp.path() / "src" / "not-a-file.lrc"}};
    DropImportResult report;
    copy_entry(entry, report);
    EXPECT_EQ(report.errors, 1u);
    EXPECT_EQ(report.copied, 0u);
    EXPECT_TRUE(files_below(import).empty());  // no part, no copy, no companion

    // A source that vanished is a copy failure too, before anything is written.
    const DropPlanEntry gone{tmp.path() / "src" / "gone.flac", import / "gone.flac", {}};
    copy_entry(gone, report);
    EXPECT_EQ(report.errors, 2u);
}

TEST(DropImport, AWriteFailureMidCopyLeavesNoPartOrFinalFile) {
    test::in_child([](const fs::path& tmp) {
        put_audio(tmp / "src" / "long.wav", "long.wav");
        put_text(tmp / "src" / "small.jpg", "tiny");
        // Files may not grow past 4 KiB: the big copy fails half-way, as on a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);

        const std::vector<fs::path> dropped = {tmp / "src" / "long.wav", tmp / "src"};
        const auto report = run_import(nullptr, dropped, tmp / "import", {});
        EXPECT_EQ(report.errors, 2u);  // the lone file and the one in the folder
        EXPECT_EQ(report.copied, 1u);
        EXPECT_EQ(files_below(tmp / "import"), std::vector<std::string>{"src/small.jpg"});
    });
}

TEST(SafeCopy, AStalePartIsReplacedAndALinkAtItsNameIsNotFollowed) {
    test::TempDir tmp;
    put_audio(tmp.path() / "song.flac", "song.flac");
    const fs::path to = tmp.path() / "out" / "song.flac";
    put_text(part_path_for(to), "left by a crash");
    ASSERT_TRUE(copy_via_temp(tmp.path() / "song.flac", to));
    EXPECT_TRUE(same_bytes(tmp.path() / "song.flac", to));
    EXPECT_FALSE(fs::exists(part_path_for(to)));

    const fs::path to2 = tmp.path() / "out" / "again.flac";
    put_text(tmp.path() / "victim", "keep me");
    fs::create_symlink(tmp.path() / "victim", part_path_for(to2));
    ASSERT_TRUE(copy_via_temp(tmp.path() / "song.flac", to2));
    EXPECT_EQ(test::read_file(tmp.path() / "victim").size(), 7u);
    EXPECT_TRUE(same_bytes(tmp.path() / "song.flac", to2));

    // A file that appeared at the destination is never replaced.
    const auto refused = copy_via_temp(tmp.path() / "victim", to);
    EXPECT_FALSE(refused);
    EXPECT_TRUE(same_bytes(tmp.path() / "song.flac", to));
    EXPECT_TRUE(part_files(tmp.path()).empty());
}

TEST(DropImport, CancellingBetweenCopiesKeepsWhatWasCopied) {
    test::TempDir tmp;
    const fs::path album = make_album(tmp.path() / "src");
    const fs::path import = tmp.path() / "import";
    const std::vector<fs::path> dropped = {album};
    const auto plan = plan_import(dropped, import, {}, [] { return false; });
    ASSERT_EQ(plan.entries.size(), 4u);

    std::vector<std::uint64_t> seen;
    CopyTask task;
    task.is_cancelled = [&] { return seen.size() == 2; };
    task.on_entry = [&](std::uint64_t i, std::uint64_t total, const fs::path&) {
        EXPECT_EQ(total, 4u);
        seen.push_back(i);
    };
    const auto report = copy_planned(plan, task);
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{0, 1}));
    std::uint32_t files = 0;
    for (const auto& f : files_below(import)) files += f.empty() ? 0 : 1;
    EXPECT_EQ(report.copied, files);
    EXPECT_GE(files, 2u);
    EXPECT_TRUE(part_files(import).empty());

    DropPlan cancelled_plan = plan;
    cancelled_plan.cancelled = true;
    EXPECT_EQ(copy_planned(cancelled_plan, CopyTask{}).copied, 0u);
}

TEST(DropImport, CancelProbeAsksTheTaskAndNeverStopsWithoutOne) {
    EXPECT_FALSE(cancel_probe(std::nullopt));
    TaskedApp tasked;
    std::optional<TaskHandle> handle = tasked.registry->start(TaskKind::DropImport, 0);
    EXPECT_FALSE(cancel_probe(handle));
    ASSERT_TRUE(tasked.registry->cancel(handle->id()));
    EXPECT_TRUE(cancel_probe(handle));
}

TEST(DropImport, CancellingTheTaskStopsTheImport) {
    test::TempDir tmp;
    TaskedApp tasked;
    const fs::path album = make_album(tmp.path() / "src");
    // Cancel the import's task as soon as it is listed, from the test's own thread.
    std::atomic<bool> done{false};
    std::thread canceller([&] {
        while (!done) {
            for (const auto& t : tasked.registry->snapshot()) tasked.registry->cancel(t.id);
        }
    });
    const std::vector<fs::path> dropped = {album};
    DropImportResult report;
    // The cancel can land during planning or before the first copy; either way the
    // import stops and says so. Large enough a plan makes this near certain.
    // Each attempt copies into a fresh folder, so every one of them copies the whole
    // album and stays listed long enough for the canceller to see it, even on a
    // busy machine.
    fs::path import;
    for (int attempt = 0; attempt < 50 && !report.cancelled; ++attempt) {
        import = tmp.path() / ("import" + std::to_string(attempt));
        report = run_import(tasked.app.get(), dropped, import, {});
    }
    done = true;
    canceller.join();
    EXPECT_TRUE(report.cancelled);
    EXPECT_TRUE(part_files(import).empty());
}

TEST(DropImport, ScanRunsOnlyWhenSomethingIsInTheImportFolder) {
    test::TempDir tmp;
    const fs::path import = tmp.path() / "import";
    std::vector<fs::path> scanned;
    const ScanFolder scan = [&](const fs::path& folder) -> tl::expected<wire::RawJson, AppError> {
        scanned.push_back(folder);
        return wire::RawJson{R"({"folder_id":3,"added":1})"};
    };

    const auto nothing = scan_imported(DropImportResult{}, import, scan);
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(scanned.empty());
    EXPECT_EQ(wire::to_json(*nothing),
              R"({"folder":")" + import.string() +
                  R"(","copied":0,"already_copied":0,"in_library":0,"refused":0,"errors":0,"truncated":false,"cancelled":false,"scan":null})");

    DropImportResult present;
    present.already_copied = 2;
    const auto with_scan = scan_imported(present, import, scan);
    ASSERT_TRUE(with_scan);
    EXPECT_EQ(scanned, std::vector<fs::path>{import});
    EXPECT_NE(wire::to_json(*with_scan).find(R"("scan":{"folder_id":3,"added":1})"), std::string::npos);

    const ScanFolder failing = [](const fs::path&) -> tl::expected<wire::RawJson, AppError> {
        return tl::make_unexpected(AppError::other("scan broke"));
    };
    const auto failed = scan_imported(present, import, failing);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_string(), "scan broke");
}

}  // namespace
}  // namespace larkspin::drop_import
