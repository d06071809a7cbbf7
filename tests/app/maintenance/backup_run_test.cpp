// A backup run over several profiles: archive names with the run's stamp, the
// two profiles whose names give one stem kept apart, the retention of each
// profile that leaves other profiles' archives alone, the shared artwork in the
// first archive only, and the failures that end a run.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "app/maintenance/backup_config.hpp"
#include "app/maintenance/backup_run.hpp"
#include "app/maintenance/backup_sweep.hpp"
#include "app/maintenance/file_stems.hpp"
#include "app/profiles/archive/archive_writer.hpp"
#include "app/profiles/archive/manifest.hpp"
#include "core/base/clock.hpp"
#include "core/wire/codec.hpp"
#include "maintenance_fixture.hpp"
#include "support/zip_inspect.hpp"

namespace larkspin::backup {
namespace {

namespace fs = std::filesystem;

// A run under this clock puts the instant into its archive names and into last_run_at.
constexpr std::int64_t kRunMs = 1'797'401'400'000;  // 2026-12-16T06:10:00Z

// The stream is closed before the time is set back; closing it afterwards could write the file and
// make it new again. The age is relative to the real clock, not to the test clock.
void touch(const fs::path& file, std::chrono::hours age) {
    std::ofstream(file) << "x";
    fs::last_write_time(file, fs::file_time_type::clock::now() - age);
}

// config() gives a config that points at a folder inside the test's temporary one. That folder is
// only named, not created: tests that place files in it make it themselves, the others leave that
// to run().
class BackupRunTest : public test::MaintenanceFixture {
protected:
    // Starting from the stored config fills in default_folder as well. The result is handed
    // straight to run() and not saved, so retention passes no clamp of set_config().
    BackupConfig config(std::int64_t retention) {
        auto c = read_config(*state);
        EXPECT_TRUE(c);
        BackupConfig out = c.value_or(BackupConfig{});
        out.folder = folder.string();
        out.retention = retention;
        return out;
    }
    fs::path folder = tmp.path() / "backups";
};

TEST(BackupStems, NamesBecomeStemsForEachRule) {
    // Characters other than ASCII letters, digits, dot, hyphen and underscore become one
    // underscore each, then underscores at both ends are dropped: "Mix: 2024/Ü" turns into
    // "Mix__2024__" and then "Mix__2024". When nothing is left, the stem is "profile".
    const std::pair<const char*, const char*> backup_stems[] = {
        {"Mix: 2024/Ü", "Mix__2024"}, {"北京", "profile"}, {"", "profile"}, {"__a.b-c__", "a.b-c"},
        {"work-2", "work-2"}, {"Família Ribeiro", "Fam_lia_Ribeiro"}, {"__a b__", "a_b"}, {"???", "profile"}};
    for (const auto& [name, stem] : backup_stems) EXPECT_EQ(backup::safe_profile_name(name), stem) << name;
    // Stems are cut to 60 characters.
    EXPECT_EQ(backup::safe_profile_name(std::string(70, 'x')).size(), 60u);
    // A different rule from the one above: letters and digits of other scripts and inner blanks
    // stay, and blanks at the ends go, but underscores at the ends do not. "  ***  " therefore
    // gives "___", and only a name that is empty or all blanks becomes "profile".
    const std::pair<const char*, const char*> reset_stems[] = {
        {"Rock&Roll", "Rock_Roll"}, {"Rock & Roll", "Rock _ Roll"}, {"Café", "Café"}, {"  ***  ", "___"},
        {"   ", "profile"}, {"", "profile"}, {"北京 ٣", "北京 ٣"}};
    for (const auto& [name, stem] : reset_stems) EXPECT_EQ(maintenance::profile_file_stem(name), stem) << name;
    // The stamp is in UTC, with hyphens in place of the colons. The check wants exactly this
    // shape: the refused texts are one digit short, lack the T, keep the colons or start with a
    // letter.
    EXPECT_EQ(archive_stamp(kRunMs), "2026-12-16T06-10-00");
    EXPECT_TRUE(is_archive_stamp("2026-12-16T06-10-00"));
    for (const char* bad : {"2026-12-16T06-10-0", "2026-12-16 06-10-00", "2026-12-16T06:10:00", "x026-12-16T06-10-00"})
        EXPECT_FALSE(is_archive_stamp(bad)) << bad;
}

// The names are chosen to collide: "work-" also begins every archive of "work-2". What follows the
// prefix must be a stamp by itself, and "2-2026-01-01T00-00-00" is not one, so work's sweep has to
// pass it by.
TEST_F(BackupRunTest, EachProfileKeepsItsOwnNewestArchives) {
    const auto work = create("work");
    const auto work2 = create("work-2");
    const auto mix_a = create("Mix a");
    const auto mix_b = create("Mix b");
    // Names are unique, so the two that give one stem differ only in what the stem drops.
    exec("UPDATE profile SET name = 'Mix: 2024/Ü' WHERE id = " + std::to_string(mix_a));
    exec("UPDATE profile SET name = 'Mix: 2024/Ö' WHERE id = " + std::to_string(mix_b));
    fs::create_directories(folder);
    // Day 5 is the youngest at 195 hours and day 1 the oldest at 199, so the order by file time
    // agrees with the order by name.
    for (int day = 1; day <= 5; ++day)
        touch(folder / ("work-2026-01-0" + std::to_string(day) + "T00-00-00.larkspin"), std::chrono::hours(200 - day));
    for (int day = 1; day <= 4; ++day)
        touch(folder / ("work-2-2026-01-0" + std::to_string(day) + "T00-00-00.larkspin"), std::chrono::hours(300 - day));
    // Unfinished files on both sides of the age limit: the one of 25 hours is removed, the one of
    // 23 hours stays.
    touch(folder / "work-2026-01-09T00-00-00.77-1.larkspin.partial", std::chrono::hours(25));
    touch(folder / "work-2026-01-09T00-00-00.77-2.larkspin.partial", std::chrono::hours(23));
    // Far older than the rest, but neither this name nor the upper-case extension below makes an
    // archive, so both files must survive.
    touch(folder / "work-notes.txt", std::chrono::hours(500));
    touch(folder / "work-2026-01-01T00-00-00.LARKSPIN", std::chrono::hours(500));
    fs::create_directories(state->paths().metadata_artwork_dir());
    std::ofstream(state->paths().metadata_artwork_dir() / "shared.jpg") << "jpeg";

    // The lambda limits the test clock to the run itself.
    auto summary = [&] {
        clock::ScopedTestClock at(kRunMs);
        return run(*h.app, *state, config(3));
    }();
    ASSERT_TRUE(summary) << summary.error().to_string();
    const std::string stamp = "2026-12-16T06-10-00";
    const auto path_of = [&](const std::string& name) { return (folder / name).string(); };
    // Archives are listed in the order the profiles were created. The first profile with a shared
    // stem gets it bare, and the second has its id added, so neither overwrites the other.
    EXPECT_EQ(summary->created,
              (std::vector<std::string>{path_of("work-" + stamp + ".larkspin"), path_of("work-2-" + stamp + ".larkspin"),
                                        path_of("Mix__2024-" + stamp + ".larkspin"),
                                        path_of("Mix__2024_" + std::to_string(mix_b) + "-" + stamp + ".larkspin")}));
    EXPECT_EQ(summary->failed, 0u);
    EXPECT_FALSE(summary->cancelled);

    // The new archive counts towards the retention of 3: work keeps days 4 and 5 beside it and
    // loses days 1 to 3, and work-2 keeps days 3 and 4.
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{
                                    "Mix__2024-" + stamp + ".larkspin",
                                    "Mix__2024_" + std::to_string(mix_b) + "-" + stamp + ".larkspin",
                                    "work-2-2026-01-03T00-00-00.larkspin",
                                    "work-2-2026-01-04T00-00-00.larkspin",
                                    "work-2-" + stamp + ".larkspin",
                                    "work-2026-01-01T00-00-00.LARKSPIN",
                                    "work-2026-01-04T00-00-00.larkspin",
                                    "work-2026-01-05T00-00-00.larkspin",
                                    "work-2026-01-09T00-00-00.77-2.larkspin.partial",
                                    "work-" + stamp + ".larkspin",
                                    "work-notes.txt",
                                }));
    // Only the first archive carries the shared artwork; each manifest names its profile.
    EXPECT_NE(test::zip_entries(folder / ("work-" + stamp + ".larkspin")).find("metadata_artwork/shared.jpg"),
              std::string::npos);
    EXPECT_EQ(test::zip_entries(folder / ("work-2-" + stamp + ".larkspin")).find("metadata_artwork/"), std::string::npos);
    // The stem has lost the last letter of the name, so the manifest is where the full profile
    // name can be read.
    EXPECT_NE(test::zip_entry_text(folder / ("Mix__2024_" + std::to_string(mix_b) + "-" + stamp + ".larkspin"),
                                   "manifest.json")
                  .find("\"profile_name\": \"Mix: 2024/Ö\""),
              std::string::npos);
    EXPECT_EQ(read_config(*state)->last_run_at, kRunMs);
    (void)work;
    (void)work2;
}

TEST_F(BackupRunTest, TheSweepLeavesFoldersWithArchiveNamesAndDoesNotCountThem) {
    // The time is set after the folder is made, since creating it stamps it with the present.
    const auto aged_folder = [&](const std::string& name, std::chrono::hours age) {
        fs::create_directories(folder / name);
        fs::last_write_time(folder / name, fs::file_time_type::clock::now() - age);
    };
    fs::create_directories(folder);
    touch(folder / "work-2026-01-03T00-00-00.larkspin", std::chrono::hours(10));
    touch(folder / "work-2026-01-02T00-00-00.larkspin", std::chrono::hours(20));
    aged_folder("work-2026-01-01T00-00-00.larkspin", std::chrono::hours(30));
    aged_folder("work-2026-01-01T00-00-00.larkspin.partial", std::chrono::hours(30));

    // Of the two plain files the older one goes, which makes the count 1. Both folders are older
    // still and match by name, the second also by the age of a leftover, yet they are neither
    // removed nor counted.
    EXPECT_EQ(sweep_backup_folder(folder, "work-", 1), 1u);
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"work-2026-01-01T00-00-00.larkspin",
                                                          "work-2026-01-01T00-00-00.larkspin.partial",
                                                          "work-2026-01-03T00-00-00.larkspin"}));
    // A missing folder has nothing to sweep and answers 0 instead of failing.
    EXPECT_EQ(sweep_backup_folder(tmp.path() / "missing", "work-", 1), 0u);
}

TEST_F(BackupRunTest, ARunWithoutProfilesStillRecordsItsEnd) {
    clock::ScopedTestClock at(kRunMs);
    auto summary = run(*h.app, *state, config(5));
    ASSERT_TRUE(summary);
    EXPECT_EQ(wire::to_json(*summary), R"({"created":[],"failed":0,"cancelled":false})");
    // The folder was not there before: run() creates it even when there is nothing to put in it.
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(read_config(*state)->last_run_at, kRunMs);
}

// The profiles are read by column name: a name stored as another type ends the
// run with the database's error before any archive is written, rather than
// naming an archive after the bytes of a blob.
TEST_F(BackupRunTest, AProfileNameOfAnotherTypeEndsTheRunBeforeAnyArchive) {
    create("solo");
    exec("UPDATE profile SET name = CAST('solo' AS BLOB)");
    auto failed = run(*h.app, *state, config(5));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_string(),
              "database error: error decoding column \"name\": mismatched types; expected TEXT, found BLOB");
    EXPECT_TRUE(names_in(folder).empty());
    // 0 is the value without a stored row, so a run that ends in an error records no time.
    EXPECT_EQ(read_config(*state)->last_run_at, 0);
}

// A folder of white space alone is the default folder, as the disk-usage report
// measures it, not a folder named by blanks in the working directory.
TEST_F(BackupRunTest, AFolderOfBlanksWritesIntoTheDefaultFolder) {
    clock::ScopedTestClock at(kRunMs);
    create("solo");
    auto c = config(5);
    c.folder = "   ";
    auto summary = run(*h.app, *state, c);
    ASSERT_TRUE(summary) << summary.error().to_string();
    ASSERT_EQ(summary->created.size(), 1u);
    // default_folder was filled in by read_config() inside config(), and replacing folder
    // afterwards does not change it.
    EXPECT_EQ(fs::path(summary->created[0]).parent_path(), fs::path(c.default_folder));
    EXPECT_FALSE(fs::exists(fs::current_path() / "   "));
}

TEST_F(BackupRunTest, AFolderBelowAPlainFileEndsTheRunBeforeAnything) {
    create("solo");
    std::ofstream(tmp.path() / "plain") << "not a folder";
    auto c = config(5);
    // The parent is a regular file, so creating this folder must fail whatever rights the test
    // runs with.
    c.folder = (tmp.path() / "plain" / "backups").string();
    auto failed = run(*h.app, *state, c);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().to_string().starts_with("create backup folder: ")) << failed.error().to_string();
    EXPECT_EQ(read_config(*state)->last_run_at, 0);
    // The error path has to end the task as well, or it would stay in the list after the command.
    EXPECT_TRUE(registry->snapshot().empty()) << "the task left the list";
}

TEST_F(BackupRunTest, AFailedArchiveKeepsTheProfilesOlderArchives) {
    const auto id = create("gone");
    fs::create_directories(folder);
    for (int day = 1; day <= 3; ++day)
        touch(folder / ("gone-2026-01-0" + std::to_string(day) + "T00-00-00.larkspin"), std::chrono::hours(100 - day));
    touch(folder / "gone-2026-01-09T00-00-00.larkspin.partial", std::chrono::hours(30));
    // The database file stands where its folder should be: the copy cannot be made.
    fs::remove_all(state->paths().profile_dir(id));
    fs::create_directories(state->paths().profile_db_path(id) / "sub");
    // One profile that cannot be archived is counted in failed, and the run itself still succeeds.
    auto summary = run(*h.app, *state, config(1));
    ASSERT_TRUE(summary) << summary.error().to_string();
    EXPECT_EQ(summary->failed, 1u);
    EXPECT_TRUE(summary->created.empty());
    // With a retention of 1 a sweep of the archives would have left one of the three; all stay
    // because no new archive was made. The unfinished file of 30 hours is gone, so leftovers are
    // cleared even after a failure.
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"gone-2026-01-01T00-00-00.larkspin",
                                                          "gone-2026-01-02T00-00-00.larkspin",
                                                          "gone-2026-01-03T00-00-00.larkspin"}));
}

// A write that fails part-way leaves the archive already at the target whole.
TEST_F(BackupRunTest, AFailedArchiveWriteLeavesTheEarlierArchiveAsItWas) {
    fs::create_directories(folder);
    const fs::path target = folder / "gone-2026-01-01T00-00-00.larkspin";
    std::ofstream(target) << "earlier archive";
    const fs::path profile = tmp.path() / "gone";
    fs::create_directories(profile / "data.db" / "sub");  // the database copy cannot be made
    const profiles::archive::ArchiveSources sources{profile, profile / "data.db", profile / "artwork", std::nullopt};
    // The target already exists, so opening it directly for writing would have emptied it before
    // the copy failed.
    auto written = write_archive_file(target, sources, profiles::archive::manifest_for("gone", 1, kRunMs));
    ASSERT_FALSE(written);
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier archive");
    // The listing also shows that the failed write left no partial file behind.
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"gone-2026-01-01T00-00-00.larkspin"}));
}

}  // namespace
}  // namespace larkspin::backup
