// Thumbnail regeneration over real images (what is skipped, what a second run
// writes, a cancel's count) and the pruning of cached album covers (chunks of
// 400 ids, covers still referenced kept, nothing to prune changing nothing, a
// cached row of another type failing the prune).
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <map>
#include <utility>

#include "app/maintenance/artwork_maintenance.hpp"
#include "app/state/activation.hpp"
#include "core/wire/codec.hpp"
#include "maintenance_fixture.hpp"
#include "support/image_files.hpp"
#include "support/log_capture.hpp"

namespace larkspin::maintenance {
namespace {

namespace fs = std::filesystem;

std::map<std::string, fs::file_time_type> stamps(const fs::path& folder) {
    std::map<std::string, fs::file_time_type> out;
    for (const auto& e : fs::directory_iterator(folder)) out[e.path().filename().string()] = e.last_write_time();
    return out;
}

class ArtworkMaintenanceTest : public test::MaintenanceFixture {};

TEST_F(ArtworkMaintenanceTest, OneFolderPassMakesWhatIsMissingOnly) {
    const fs::path folder = tmp.path() / "art";
    fs::create_directories(folder);
    ASSERT_TRUE(test::draw_image(folder / "a.jpg", "color=c=red:s=200x200"));
    ASSERT_TRUE(test::draw_image(folder / "a_1x.jpg", "color=c=red:s=64x64"));
    ASSERT_TRUE(test::draw_image(folder / "a_2x.jpg", "color=c=red:s=128x128"));
    ASSERT_TRUE(test::draw_image(folder / "b.png", "color=c=blue:s=300x150"));
    ASSERT_TRUE(test::draw_image(folder / "c.jpg", "color=c=green:s=50x50"));
    fs::rename(folder / "c.jpg", folder / "c.jpg.partial");
    const auto before = stamps(folder);

    std::atomic<bool> cancel{false};
    int ticks = 0;
    auto first = regen_thumbnails_in(folder, cancel, [&] { ++ticks; });
    ASSERT_TRUE(first) << first.error().to_string();
    EXPECT_EQ(*first, 2u);
    EXPECT_EQ(ticks, 2);
    auto after = stamps(folder);
    EXPECT_EQ(after.size(), 7u) << "b's two thumbnails are new";
    EXPECT_TRUE(after.contains("b_1x.jpg") && after.contains("b_2x.jpg"));
    for (const auto& [name, when] : before) EXPECT_EQ(after[name], when) << name << " was left alone";

    auto second = regen_thumbnails_in(folder, cancel, {});
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, 2u) << "images whose thumbnails exist count as done";
    EXPECT_EQ(stamps(folder), after) << "a second run writes nothing";

    // A source that no longer decodes fails even with both thumbnails present.
    std::ofstream(folder / "a.jpg", std::ios::trunc) << "not a picture";
    EXPECT_EQ(*regen_thumbnails_in(folder, cancel, {}), 1u);

    // A cancel answers the count reached.
    fs::remove(folder / "b_1x.jpg");
    fs::remove(folder / "b_2x.jpg");
    ASSERT_TRUE(test::draw_image(folder / "d.png", "color=c=white:s=40x40"));
    auto cancelled = regen_thumbnails_in(folder, cancel, [&] { cancel = true; });
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(*cancelled, 1u);

    EXPECT_EQ(*regen_thumbnails_in(tmp.path() / "missing", cancel, {}), 0u);

    // A name that is not UTF-8 gives no stem to name thumbnails after.
    const fs::path odd = tmp.path() / "odd";
    fs::create_directories(odd);
    ASSERT_TRUE(test::draw_image(odd / "e.png", "color=c=white:s=40x40"));
    fs::rename(odd / "e.png", odd / "e\xff.png");
    cancel = false;
    EXPECT_EQ(*regen_thumbnails_in(odd, cancel, {}), 0u);
    EXPECT_EQ(stamps(odd).size(), 1u) << "no thumbnail was written";
}

// One listing step made to fail: a directory stream that cannot be read further
// (an I/O error of the disk) cannot be provoked on a healthy file system.
// Per thread, so only the listing under test fails.
thread_local bool t_fail_next_listing_step = false;

template <class Entry>
Entry* listing_step(DIR* dir, const char* name) {
    using Step = Entry* (*)(DIR*);
    static const auto real = reinterpret_cast<Step>(::dlsym(RTLD_NEXT, name));
    if (std::exchange(t_fail_next_listing_step, false)) {
        errno = EIO;
        return nullptr;
    }
    return real(dir);
}

}  // namespace
}  // namespace larkspin::maintenance

extern "C" struct dirent* readdir(DIR* dir) {
    return larkspin::maintenance::listing_step<struct dirent>(dir, "readdir");
}
extern "C" struct dirent64* readdir64(DIR* dir) {
    return larkspin::maintenance::listing_step<struct dirent64>(dir, "readdir64");
}

namespace larkspin::maintenance {
namespace {

// A listing that fails part-way ends there: the images done so far are counted
// and the failed step is logged.
TEST_F(ArtworkMaintenanceTest, AListingThatFailsPartWayIsLoggedAndCountsWhatWasDone) {
    auto& logs = test::LogCapture::instance();
    const fs::path folder = tmp.path() / "failing";
    fs::create_directories(folder);
    ASSERT_TRUE(test::draw_image(folder / "a.png", "color=c=red:s=90x90"));
    const std::size_t warned = logs.count("regen_thumbnails: read_dir entry failed");
    std::atomic<bool> cancel{false};
    auto counted = regen_thumbnails_in(folder, cancel, [] { t_fail_next_listing_step = true; });
    t_fail_next_listing_step = false;
    ASSERT_TRUE(counted) << counted.error().to_string();
    EXPECT_EQ(*counted, 1u);
    EXPECT_EQ(logs.count("regen_thumbnails: read_dir entry failed"), warned + 1) << logs.text();
    EXPECT_NE(logs.text().find("Input/output error"), std::string::npos) << logs.text();
}

// Only a missing folder is skipped: one that cannot be looked at fails the
// command with the system's reason.
TEST_F(ArtworkMaintenanceTest, AFolderThatCannotBeExaminedFailsTheCommand) {
    create("Ann");
    const fs::path shared = state->paths().metadata_artwork_dir();
    fs::remove_all(shared);
    fs::create_directories(shared.parent_path());
    fs::create_directory_symlink(shared, shared);  // a loop: every look at it fails
    auto total = regenerate_thumbnails(*h.app, *state);
    ASSERT_FALSE(total);
    EXPECT_EQ(total.error().to_string(), "io error: Too many levels of symbolic links (os error 40)");
}

TEST_F(ArtworkMaintenanceTest, TheCommandWalksTheSharedFolderThenEachProfile) {
    const auto id = create("Ann");
    const fs::path shared = state->paths().metadata_artwork_dir();
    const fs::path own = state->paths().profile_artwork_dir(id);
    fs::create_directories(shared);
    fs::create_directories(own);
    ASSERT_TRUE(test::draw_image(shared / "s.jpg", "color=c=red:s=90x90"));
    ASSERT_TRUE(test::draw_image(own / "p.png", "color=c=blue:s=90x90"));
    ASSERT_TRUE(test::draw_image(own / "q.jpg", "color=c=blue:s=90x90"));
    auto total = regenerate_thumbnails(*h.app, *state);
    ASSERT_TRUE(total) << total.error().to_string();
    EXPECT_EQ(*total, 3u);
    EXPECT_TRUE(fs::exists(own / "q_2x.jpg"));
    const auto tasks = payloads_of("tasks:changed");
    ASSERT_FALSE(tasks.empty());
    EXPECT_NE(tasks.front().find("\"kind\":\"thumbnails\""), std::string::npos) << tasks.front();
    EXPECT_TRUE(registry->snapshot().empty()) << "the task ends with the command";
}

TEST_F(ArtworkMaintenanceTest, PruningClearsInChunksAndKeepsCoversStillReferenced) {
    EXPECT_EQ(prune_chunks(1000), (std::vector<std::size_t>{400, 400, 200}));
    EXPECT_EQ(prune_chunks(400), (std::vector<std::size_t>{400}));
    EXPECT_TRUE(prune_chunks(0).empty());

    const auto id = create("Ann");
    ASSERT_TRUE(state::activate_profile(*state, id));
    // 1,000 prunable rows (999 numbered ones and 2002): updates of 400, 400 and 200 ids.
    // Profile albums: 2001 shows the cached cover (no own artwork); 2002 has its own.
    ASSERT_TRUE(state->profile_pool()->pool->with_connection([](db::SqliteConnection& c) {
        return c.exec("INSERT INTO artwork (id, hash, format, source, created_at) VALUES (1, 'own', 'jpg', 'folder', 1);"
                      "INSERT INTO album (title, canonical_title, deezer_id) VALUES ('Needed', 'needed', 2001);"
                      "INSERT INTO album (title, canonical_title, deezer_id, artwork_id) VALUES ('Own', 'own', 2002, 1)");
    }));
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 999) "
         "INSERT INTO metadata_album (deezer_id, title, cover_hash, fetched_at, expires_at) "
         "SELECT i, 'a', CASE WHEN i = 1 THEN 'shared' WHEN i = 2 THEN 'artist' ELSE 'h' || i END, 1, 1 FROM n");
    exec("INSERT INTO metadata_album (deezer_id, title, cover_hash, fetched_at, expires_at) VALUES "
         "(2001, 'needed', 'shared', 1, 1), (2002, 'own art', 'h2002', 1, 1)");
    exec("INSERT INTO metadata_artist (deezer_id, name, picture_hash, fetched_at, expires_at) VALUES (1, 'x', 'artist', 1, 1)");
    const fs::path covers = state->paths().metadata_artwork_dir();
    fs::create_directories(covers);
    for (const auto* name : {"shared.jpg", "artist.jpg", "h3.jpg", "h3_1x.jpg", "h3_2x.jpg", "h2002.jpg", "zz.jpg"})
        std::ofstream(covers / name) << std::string(10, 'x');

    auto pruned = prune_cached_album_covers(*state);
    ASSERT_TRUE(pruned) << pruned.error().to_string();
    EXPECT_EQ(wire::to_json(*pruned), R"({"rowsCleared":1000,"filesDeleted":4,"bytesFreed":40})");
    EXPECT_EQ(*text("SELECT COUNT(*) FROM metadata_album WHERE cover_hash IS NOT NULL"), "1");
    EXPECT_EQ(*text("SELECT deezer_id FROM metadata_album WHERE cover_hash IS NOT NULL"), "2001");
    EXPECT_EQ(test::MaintenanceFixture::names_in(covers), (std::vector<std::string>{"artist.jpg", "shared.jpg", "zz.jpg"}));

    auto again = prune_cached_album_covers(*state);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, AlbumCoverPruneResult{});
}

TEST_F(ArtworkMaintenanceTest, AMissingProfileDatabaseStopsThePruneBeforeAnyChange) {
    const auto id = create("Gone");
    exec("INSERT INTO metadata_album (deezer_id, title, cover_hash, fetched_at, expires_at) VALUES (5, 'a', 'h5', 1, 1)");
    fs::remove_all(state->paths().profile_dir(id));
    auto failed = prune_cached_album_covers(*state);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().to_string().starts_with("open profile " + std::to_string(id) + " db: "))
        << failed.error().to_string();
    EXPECT_EQ(*text("SELECT cover_hash FROM metadata_album"), "h5");
}

// The cached covers are read by column name: a hash stored as a blob fails the
// prune with the database's error, before any row or file changes.
TEST_F(ArtworkMaintenanceTest, ACachedCoverOfAnotherTypeFailsThePruneBeforeAnyChange) {
    exec("INSERT INTO metadata_album (deezer_id, title, cover_hash, fetched_at, expires_at) "
         "VALUES (7, 'a', CAST('h7' AS BLOB), 1, 1)");
    const fs::path covers = state->paths().metadata_artwork_dir();
    fs::create_directories(covers);
    std::ofstream(covers / "h7.jpg") << std::string(10, 'x');
    auto failed = prune_cached_album_covers(*state);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_string(),
              "database error: error decoding column \"cover_hash\": mismatched types; expected TEXT, found BLOB");
    EXPECT_EQ(*text("SELECT typeof(cover_hash) FROM metadata_album WHERE deezer_id = 7"), "blob");
    EXPECT_TRUE(fs::exists(covers / "h7.jpg"));
}

}  // namespace
}  // namespace larkspin::maintenance
