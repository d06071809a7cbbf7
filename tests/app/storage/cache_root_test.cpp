// The cache root's checks (write probe, claim with the marker) and the clean-up
// that finishes a cache move: only the program's cache folders, only under a
// folder the program owns.
#include "app/storage/root.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "app/storage/cleanup.hpp"
#include "app/storage/location.hpp"
#include "app/db/app_db_open.hpp"
#include "core/db/pool.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using storage::root::kPendingCleanupKey;

// Makes the parent folders as well and writes a single byte. An existing file is overwritten. The
// tests also use it to plant marker files.
void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// Counts direct entries only, so a folder with files inside counts as one.
std::size_t entries_in(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(CacheRoot, ProbeLeavesNothingBehindAndNamesWhatFailed) {
    test::TempDir tmp;
    const auto folder = tmp.path() / "new" / "cache";
    ASSERT_TRUE(storage::root::probe_writable(folder));
    EXPECT_TRUE(fs::is_directory(folder));
    // The probe had to create both "new" and "cache". The folder itself stays, but whatever was
    // written to test it must be gone.
    EXPECT_EQ(entries_in(folder), 0u);

    // A regular file stands where a parent folder is needed, so creating "cache" below it must
    // fail.
    touch(tmp.path() / "file");
    const auto refused = storage::root::probe_writable(tmp.path() / "file" / "cache");
    ASSERT_FALSE(refused);
    // rfind from position 0 is a prefix test. The message must name the folder, while the system's
    // reason after the colon is left open because its wording differs between platforms.
    EXPECT_EQ(refused.error().rfind("cannot create " + (tmp.path() / "file" / "cache").string() + ": ", 0), 0u)
        << refused.error();
}

TEST(CacheRoot, ClaimAcceptsOwnedAndCleanFoldersAndRefusesForeignCacheNames) {
    struct Case {
        const char* name;
        std::vector<std::string> content;  // files (a trailing "/" makes a folder)
        bool accepted;
    };
    // Without a marker, a cache name is refused whether it is a file or a folder, and even beside
    // harmless content. With the marker, the same kind of names are accepted. Names must match
    // exactly: "profiles.bak" and "Profiles" do not count.
    const Case cases[] = {
        {"empty", {}, true},
        {"owned with caches", {".larkspin-cache", "profiles/", "canvas_cache/", "metadata_artwork/"}, true},
        {"other letter case and suffix", {"Profiles/", "profiles.bak/", "notes.txt"}, true},
        {"a file named canvas_cache", {"canvas_cache"}, false},
        {"a motion_cache folder", {"music/", "motion_cache/"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir tmp;
        const auto folder = tmp.path() / "root";
        fs::create_directories(folder);
        for (const auto& entry : c.content) {
            // The trailing slash only marks the entry as a folder and is cut off before the path
            // is built.
            if (entry.back() == '/') fs::create_directories(folder / entry.substr(0, entry.size() - 1));
            else touch(folder / entry);
        }
        // Has to be read before the claim, which writes the marker itself when there is none.
        const bool had_marker = fs::exists(folder / ".larkspin-cache");
        const auto claimed = storage::root::claim_cache_root(folder);
        EXPECT_EQ(bool(claimed), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(fs::is_regular_file(folder / ".larkspin-cache"));
            // A marker planted by touch holds one byte, so the size is checked only where the
            // claim wrote the file.
            if (!had_marker) {
                EXPECT_EQ(fs::file_size(folder / ".larkspin-cache"), 99u);
            }
        } else {
            // A refused claim must not leave a marker, because the next claim would then accept
            // the folder as owned.
            EXPECT_FALSE(fs::exists(folder / ".larkspin-cache"));
            // The offending entry is the last one in each refused case: "motion_cache/" ends in a
            // slash, "canvas_cache" does not. The message says "folder" for both.
            const std::string name = c.content.back().back() == '/' ? "motion_cache" : "canvas_cache";
            EXPECT_EQ(claimed.error(),
                      folder.string() + " already contains a \"" + name + "\" folder that Larkspin did not create");
        }
    }
}

// An application database listing two profiles, whose data folders "profiles/1" and "profiles/2"
// match the folders fill() makes. The tests record a folder as pending, run the clean-up and then
// look at both the disk and the setting.
struct PendingCleanup : ::testing::Test {
    void SetUp() override {
        auto opened = app_db::open(paths.app_db_path());
        ASSERT_TRUE(opened) << opened.error().to_string();
        pool = *opened;
        ASSERT_TRUE(pool->with_connection([](db::SqliteConnection& c) {
            return c.exec("INSERT INTO profile (name, color_id, data_dir, created_at, last_used_at) VALUES "
                          "('a', 'emerald', 'profiles/1', 1, 1), ('b', 'emerald', 'profiles/2', 1, 1)");
        }));
    }
    void TearDown() override { pool->close(); }

    // The three shared caches and every profile cache folder under `root`, plus a
    // file of the user's own next to them.
    void fill(const fs::path& root) {
        for (const char* cache : {"metadata_artwork", "motion_cache", "canvas_cache"}) touch(root / cache / "f");
        for (const char* id : {"1", "2"}) {
            for (const char* folder : {"artwork", "remote-artwork", "podcast-downloads", "remote-stream"})
                touch(root / "profiles" / id / folder / "f");
        }
        // Only profile 2 gets a foreign file, so after a clean-up folder 1 is empty and folder 2
        // is not.
        touch(root / "profiles" / "2" / "keep.txt");
        touch(root / "music" / "song.flac");
    }

    // Stores the folder as the clean-up will read it. A run that finishes clears the setting, so a
    // test that wants another run has to call this again.
    void set_pending(const fs::path& folder) {
        ASSERT_TRUE(storage::root::write_app_setting(*pool, kPendingCleanupKey, folder.string()));
    }
    // True while the clean-up is still owed, false once it was done or given up.
    bool pending_kept() { return storage::root::read_app_setting(*pool, kPendingCleanupKey).has_value(); }

    // The order of these members matters: paths is built from tmp, and since members are destroyed
    // in reverse, the pool goes before the folder that holds its database.
    test::TempDir tmp;
    AppPaths paths = AppPaths::create(tmp.path() / "data");
    std::shared_ptr<db::Pool> pool;
};

TEST_F(PendingCleanup, AnOwnedOldRootLosesItsCacheFoldersOnly) {
    const auto old_root = tmp.path() / "old";
    fill(old_root);
    touch(old_root / ".larkspin-cache");
    set_pending(old_root);

    storage::cleanup::finish_pending_cleanup(*pool, paths);
    for (const char* cache : {"metadata_artwork", "motion_cache", "canvas_cache"})
        EXPECT_FALSE(fs::exists(old_root / cache)) << cache;
    for (const char* id : {"1", "2"}) {
        for (const char* folder : {"artwork", "remote-artwork", "podcast-downloads", "remote-stream"})
            EXPECT_FALSE(fs::exists(old_root / "profiles" / id / folder)) << id << "/" << folder;
    }
    // A profile folder the removal emptied goes; one holding anything else stays.
    EXPECT_FALSE(fs::exists(old_root / "profiles" / "1"));
    // The user's file keeps profile 2's folder, and with it "profiles", in place.
    EXPECT_TRUE(fs::exists(old_root / "profiles" / "2" / "keep.txt"));
    EXPECT_TRUE(fs::exists(old_root / "music" / "song.flac"));
    // The marker goes even though the user's own files remain, so from here on the folder no
    // longer counts as owned.
    EXPECT_FALSE(fs::exists(old_root / ".larkspin-cache"));
    EXPECT_FALSE(pending_kept());

    // With nothing else left, "profiles" goes too, and the folder could be claimed again.
    fs::remove(old_root / "profiles" / "2" / "keep.txt");
    // Only two of the four cache folders exist this time. The missing ones must not keep the
    // emptied profile folder from being removed.
    for (const char* folder : {"artwork", "remote-artwork"}) touch(old_root / "profiles" / "2" / folder / "f");
    fs::create_directories(old_root / "profiles" / "3");  // an empty folder the move never touched
    // The first run removed the marker and cleared the setting, so both have to be put back before
    // another run can do anything.
    touch(old_root / ".larkspin-cache");
    set_pending(old_root);
    storage::cleanup::finish_pending_cleanup(*pool, paths);
    EXPECT_FALSE(fs::exists(old_root / "profiles" / "2"));
    // No profile row points to folder 3 and the run did not empty it, so it stays although it is
    // empty, and it keeps "profiles" alive.
    EXPECT_TRUE(fs::exists(old_root / "profiles" / "3"));
    fs::remove(old_root / "profiles" / "3");
    // With folder 3 gone, this run empties folders 1 and 2, and then "profiles" has nothing left
    // in it.
    for (const char* id : {"1", "2"}) touch(old_root / "profiles" / id / "artwork" / "f");
    touch(old_root / ".larkspin-cache");
    set_pending(old_root);
    storage::cleanup::finish_pending_cleanup(*pool, paths);
    EXPECT_FALSE(fs::exists(old_root / "profiles"));
    EXPECT_TRUE(fs::exists(old_root / "music" / "song.flac"));
}

TEST_F(PendingCleanup, AFolderWithoutTheMarkerIsNeverCleaned) {
    const auto old_root = tmp.path() / "foreign";
    fill(old_root);
    // The caches are all there, but no marker was planted, so nothing shows that the program owns
    // this folder.
    set_pending(old_root);
    storage::cleanup::finish_pending_cleanup(*pool, paths);
    EXPECT_TRUE(fs::exists(old_root / "metadata_artwork" / "f"));
    EXPECT_TRUE(fs::exists(old_root / "profiles" / "1" / "artwork" / "f"));
    EXPECT_FALSE(pending_kept());  // forgotten, not retried
}

TEST_F(PendingCleanup, TheRootInUseAgainIsLeftAlone) {
    const auto root = tmp.path() / "again";
    fill(root);
    touch(root / ".larkspin-cache");
    set_pending(root);
    // The pending folder is also the current cache root, so its caches are live. The marker alone
    // would allow the removal; being in use has to win over it.
    storage::cleanup::finish_pending_cleanup(*pool, paths.with_cache_root(root));
    EXPECT_TRUE(fs::exists(root / "metadata_artwork" / "f"));
    EXPECT_TRUE(fs::exists(root / ".larkspin-cache"));
    // Unlike a folder without the marker, a root in use keeps its pending entry.
    EXPECT_TRUE(pending_kept());

    // The same root written otherwise is still the root in use.
    fs::create_directory_symlink(root, tmp.path() / "again-link");
    // Neither spelling equals the root as text: one has a trailing slash, the other goes through a
    // link. A plain string comparison would miss both and delete live caches.
    for (const std::string& spelling : {root.string() + "/", (tmp.path() / "again-link").string()}) {
        set_pending(spelling);
        storage::cleanup::finish_pending_cleanup(*pool, paths.with_cache_root(root));
        EXPECT_TRUE(fs::exists(root / "metadata_artwork" / "f")) << spelling;
        EXPECT_TRUE(pending_kept()) << spelling;
    }
}

TEST_F(PendingCleanup, TheDataRootLosesItsCachesButNotAMarker) {
    // The data root counts as owned without a marker. One is planted here only to show that the
    // clean-up does not take it away from this folder.
    fill(paths.data_root());
    touch(paths.data_root() / ".larkspin-cache");
    set_pending(paths.data_root());
    // The cache root must point elsewhere, otherwise the data root would be the root in use and be
    // left alone.
    storage::cleanup::finish_pending_cleanup(*pool, paths.with_cache_root(tmp.path() / "new"));
    EXPECT_FALSE(fs::exists(paths.metadata_artwork_dir()));
    EXPECT_FALSE(fs::exists(paths.data_root() / "profiles" / "1" / "artwork"));
    // The application database lives in the same folder, so only the cache folders may go.
    EXPECT_TRUE(fs::exists(paths.app_db_path()));
    EXPECT_TRUE(fs::exists(paths.data_root() / ".larkspin-cache"));
    EXPECT_FALSE(pending_kept());
}

// Without the profile list the profile caches cannot be found: the clean-up
// waits for the next start rather than forgetting them for good.
TEST_F(PendingCleanup, AnUnreadableProfileListKeepsThePendingCleanupForTheNextStart) {
    const auto old_root = tmp.path() / "old";
    fill(old_root);
    touch(old_root / ".larkspin-cache");
    set_pending(old_root);
    auto rename_profiles = [&](const char* sql) {
        ASSERT_TRUE(pool->with_connection([&](db::SqliteConnection& c) { return c.exec(sql); }));
    };
    // Renaming the table makes reading the profile list fail, while the settings in the same
    // database can still be read and written.
    rename_profiles("ALTER TABLE profile RENAME TO profile_away");
    auto& log = test::LogCapture::instance();
    const std::string keeping = "keeping the cache-cleanup marker; the next startup will try the rest again";
    // The log capture is shared by the tests, so the count is compared with its value from before
    // the run, not with zero.
    const auto kept_before = log.count(keeping);

    storage::cleanup::finish_pending_cleanup(*pool, paths);
    // The shared caches could be found without the list, yet they stay too: the run removes
    // nothing when the list cannot be read.
    EXPECT_TRUE(fs::exists(old_root / "metadata_artwork" / "f"));
    EXPECT_TRUE(fs::exists(old_root / "profiles" / "1" / "artwork" / "f"));
    // Losing the marker here would make the next try refuse the folder as not owned.
    EXPECT_TRUE(fs::exists(old_root / ".larkspin-cache"));
    EXPECT_TRUE(pending_kept());
    EXPECT_EQ(log.count(keeping), kept_before + 1);

    rename_profiles("ALTER TABLE profile_away RENAME TO profile");
    // The setting is not written again: the entry kept by the failed run is enough for this one to
    // finish.
    storage::cleanup::finish_pending_cleanup(*pool, paths);
    EXPECT_FALSE(fs::exists(old_root / "metadata_artwork"));
    EXPECT_FALSE(fs::exists(old_root / "profiles" / "2" / "remote-stream"));
    EXPECT_FALSE(pending_kept());
}

TEST_F(PendingCleanup, ALinkStandingForACacheFolderIsRemovedWithoutItsTarget) {
    const auto old_root = tmp.path() / "old";
    // This also creates the old root, which has to exist before the link can be placed in it.
    touch(old_root / ".larkspin-cache");
    touch(tmp.path() / "precious" / "photo.jpg");
    fs::create_directory_symlink(tmp.path() / "precious", old_root / "canvas_cache");
    set_pending(old_root);
    storage::cleanup::finish_pending_cleanup(*pool, paths);
    // symlink_status looks at the link itself. A plain exists() follows links and would also
    // report a dangling one as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(old_root / "canvas_cache")));
    EXPECT_TRUE(fs::exists(tmp.path() / "precious" / "photo.jpg"));
}

TEST(CacheCleanup, OwnershipNeedsTheDataRootOrAMarkerFileAndGoneFoldersAreSkippedQuietly) {
    test::TempDir tmp;
    const AppPaths paths = AppPaths::create(tmp.path() / "data");
    auto& log = test::LogCapture::instance();
    // No marker has been written here: being the data root is enough.
    EXPECT_TRUE(storage::cleanup::owns_cache_folder(paths.data_root(), paths));
    EXPECT_TRUE(storage::cleanup::owns_cache_folder(paths.data_root().string() + "/", paths)) << "the same folder";
    touch(tmp.path() / "marked" / ".larkspin-cache");
    EXPECT_TRUE(storage::cleanup::owns_cache_folder(tmp.path() / "marked", paths));
    // A folder of the marker's name is no marker.
    fs::create_directories(tmp.path() / "odd" / ".larkspin-cache");
    const std::string refusal = "refusing to remove cache directories under a folder Larkspin did not create";
    const auto refused_before = log.count(refusal);
    // The refusal is logged once and names the folder, which the next two checks confirm.
    EXPECT_FALSE(storage::cleanup::owns_cache_folder(tmp.path() / "odd", paths));
    EXPECT_EQ(log.count(refusal), refused_before + 1);
    EXPECT_NE(log.text().find((tmp.path() / "odd").string()), std::string::npos);

    touch(tmp.path() / "old" / "motion_cache" / "clip.mp4");
    const auto removed_before = log.count("removed moved-from cache");
    // The first folder was never created. That counts as success, so the call returns true and
    // logs only the one removal that took place.
    EXPECT_TRUE(storage::cleanup::remove_moved_caches(
        {{"metadata_artwork", tmp.path() / "old" / "metadata_artwork"}, {"motion_cache", tmp.path() / "old" / "motion_cache"}}));
    EXPECT_FALSE(fs::exists(tmp.path() / "old" / "motion_cache"));
    EXPECT_EQ(log.count("removed moved-from cache"), removed_before + 1);  // none for the folder already gone
}

TEST(CacheRootLocation, OneFolderMatchesUnderEverySpellingAndStartsWithoutAFallback) {
    test::TempDir tmp;
    const fs::path data = tmp.path() / "data";
    touch(data / "profiles" / "1" / "artwork" / "a.jpg");
    fs::create_directory_symlink(data, tmp.path() / "link");
    const fs::path missing = tmp.path() / "missing";
    // Links, dots and trailing slashes must not matter: "link/../data" leads back to "data". The
    // pair under "missing" has to match although nothing exists there, so asking the file system
    // whether two paths are the same file is not enough. A subfolder reached through the link is a
    // different folder.
    const std::tuple<fs::path, fs::path, bool> cases[] = {
        {data, tmp.path() / "link", true},          {data.string() + "/", data, true},
        {tmp.path() / "link" / ".." / "data", data, true}, {missing.string() + "/", missing / "." / "", true},
        {data, missing, false},                     {tmp.path() / "link" / "profiles", data, false}};
    for (const auto& [a, b, same] : cases) EXPECT_EQ(storage::location::same_folder(a, b), same) << a << " | " << b;

    // The data root written with a trailing separator or through a link is the
    // data root: it is not claimed as a new root, and nothing falls back.
    auto pool = std::move(*app_db::open(tmp.path() / "app.db"));
    const AppPaths paths = AppPaths::create(data);
    for (const std::string& spelling : {data.string() + "/", (tmp.path() / "link").string()}) {
        ASSERT_TRUE(storage::root::write_app_setting(*pool, storage::root::kCacheRootKey, spelling));
        const auto start = storage::root::startup_paths(*pool, paths);
        EXPECT_FALSE(start.fallback.has_value()) << spelling << ": " << start.fallback->reason;
        // The paths keep the data root's own spelling, not the one from the setting.
        EXPECT_EQ(start.paths.cache_root(), paths.cache_root()) << spelling;
    }
    // A claim would have written the marker, so its absence shows that the data root was not
    // claimed.
    EXPECT_FALSE(fs::exists(data / std::string(storage::root::kMarkerName)));
    pool->close();
}

TEST(CacheRootSetting, BlankValuesReadAsNoneAndOtherTextsUnchanged) {
    test::TempDir tmp;
    auto pool = std::move(*app_db::open(tmp.path() / "app.db"));
    // Blanks only decide whether there is a value at all. Nothing is trimmed: " /x " comes back
    // with both spaces, since a folder name may contain them.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"   ", std::nullopt}, {"", std::nullopt}, {" /x ", " /x "}, {"/srv/cache", "/srv/cache"},
        // No-break and ideographic spaces are blanks too: such a value is no folder.
        {"\u00a0\u3000 ", std::nullopt}, {"\u00a0/x", "\u00a0/x"}};
    for (const auto& [value, want] : cases) {
        ASSERT_TRUE(storage::root::write_app_setting(*pool, storage::root::kCacheRootKey, value));
        EXPECT_EQ(storage::root::read_app_setting(*pool, storage::root::kCacheRootKey), want) << "'" << value << "'";
    }
    // Writing no value clears the setting, which then reads the same as a blank one.
    ASSERT_TRUE(storage::root::write_app_setting(*pool, storage::root::kCacheRootKey, std::nullopt));
    EXPECT_EQ(storage::root::read_app_setting(*pool, storage::root::kCacheRootKey), std::nullopt);
    pool->close();
}

}  // namespace
}  // namespace larkspin
