// The cache-location report and the cache move on a real application state:
// the settings' blank and padded values, the folder list, sizes without links,
// a move staged with progress, the refusals, the cancel of a staged move, the
// next start adopting the new root, and the restart waiting for a move.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/commands/maintenance/maintenance_commands.hpp"
#include "app/maintenance/cache_location.hpp"
#include "app/state/app_state.hpp"
#include "app/state/app_state_init.hpp"
#include "app/storage/root.hpp"
#include "app/storage/sizes.hpp"
#include "core/wire/codec.hpp"
#include "maintenance_fixture.hpp"
#include "platform/framework/app_restart.hpp"

namespace larkspin::maintenance {
namespace {

namespace fs = std::filesystem;
using test::Fails;

void write_sized(const fs::path& file, std::size_t bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << std::string(bytes, 'x');
}

class CacheLocationTest : public test::MaintenanceFixture {
protected:
    void SetUp() override {
        MaintenanceFixture::SetUp();
        if (HasFatalFailure()) return;
        commands::register_cache_location_commands(h.table);
    }

    CacheLocation report(const std::string& command = "get_cache_location", const std::string& args = "{}") {
        const auto a = h.call(command, args);
        EXPECT_TRUE(a.ok) << a.json;
        auto parsed = wire::from_json<CacheLocation>(a.json);
        EXPECT_TRUE(parsed) << a.json;
        return parsed ? *parsed : CacheLocation{};
    }

    CacheLocation move_to(const fs::path& root) {
        return report("set_cache_location", R"({"root":")" + root.string() + R"("})");
    }

    std::optional<std::string> setting(std::string_view key) {
        return text("SELECT value FROM app_setting WHERE key = '" + std::string(key) + "'");
    }

    fs::path data() const { return state->paths().data_root(); }
};

TEST_F(CacheLocationTest, AFreshInstallationReportsTheDataRootAndBlankSettingsCountAsAbsent) {
    const CacheLocation fresh = report();
    EXPECT_EQ(fresh, (CacheLocation{data().string(), data().string(), std::nullopt, false, std::nullopt, false, 0}));

    ASSERT_TRUE(storage::root::write_app_setting(state->app_pool(), storage::root::kCacheRootKey, "   "));
    EXPECT_EQ(report().configured_root, std::nullopt);
    const std::string padded = " " + (tmp.path() / "x").string() + " ";
    ASSERT_TRUE(storage::root::write_app_setting(state->app_pool(), storage::root::kCacheRootKey, padded));
    EXPECT_EQ(report().configured_root, padded);
}

TEST_F(CacheLocationTest, TheFolderListHasFourFoldersPerProfileAndSizesSkipLinks) {
    const auto first = create("One");
    const auto second = create("Two");
    auto folders = storage::sizes::cache_breakdown(state->paths(), state->app_pool());
    ASSERT_TRUE(folders);
    ASSERT_EQ(folders->size(), 3u + 4u * 2u);
    EXPECT_EQ((*folders)[0].name, "metadata_artwork");
    const std::string id = std::to_string(second);
    EXPECT_EQ((*folders)[7].name, "profiles/" + id + "/artwork");
    EXPECT_EQ((*folders)[10].name, "profiles/" + id + "/remote-stream");
    EXPECT_EQ((*folders)[10].folder, state->paths().remote_stream_dir(second));

    write_sized(state->paths().metadata_artwork_dir() / "a.jpg", 100);
    write_sized(state->paths().profile_artwork_dir(first) / "ab" / "c.jpg", 23);
    write_sized(tmp.path() / "big.bin", 1 << 20);
    fs::create_symlink(tmp.path() / "big.bin", state->paths().motion_cache_dir() / "link.bin");
    EXPECT_EQ(report().size_bytes, 123u);
}

TEST_F(CacheLocationTest, AMoveCopiesEveryCacheFolderWithProgressAndStagesBothSettings) {
    const auto id = create("One");
    const auto& paths = state->paths();
    write_sized(paths.metadata_artwork_dir() / "m.jpg", 10);
    write_sized(paths.profile_artwork_dir(id) / "ab" / "cd.jpg", 20);
    write_sized(paths.podcast_downloads_dir(id) / "ep.mp3", 30);
    const fs::path target = tmp.path() / "new" / "caches";

    const CacheLocation staged = move_to(target);
    EXPECT_EQ(staged, (CacheLocation{data().string(), data().string(), target.string(), false, std::nullopt, true, 60}));
    EXPECT_TRUE(fs::exists(target / "metadata_artwork" / "m.jpg"));
    EXPECT_TRUE(fs::exists(target / "profiles" / std::to_string(id) / "artwork" / "ab" / "cd.jpg"));
    EXPECT_TRUE(fs::exists(target / std::string(storage::root::kMarkerName)));
    // Sources that do not exist make no target.
    EXPECT_FALSE(fs::exists(target / "profiles" / std::to_string(id) / "remote-stream"));
    EXPECT_EQ(setting(storage::root::kCacheRootKey), target.string());
    EXPECT_EQ(setting(storage::root::kPendingCleanupKey), data().string());
    EXPECT_EQ(report(), staged);

    // The task was listed and is gone.
    const auto tasks = payloads_of("tasks:changed");
    ASSERT_FALSE(tasks.empty());
    EXPECT_NE(tasks.front().find(R"("kind":"cache_move")"), std::string::npos) << tasks.front();
    EXPECT_EQ(tasks.back(), "[]");

    EXPECT_TRUE(Fails(h.call("set_cache_location", R"({"root":")" + (tmp.path() / "other").string() + R"("})"),
                      R"("a cache move is already staged; restart Larkspin to finish it")"));
    EXPECT_FALSE(fs::exists(tmp.path() / "other"));

    // The next start adopts the new root and cleans the old one.
    auto next = state::app_state_init(AppPaths::create(data()));
    ASSERT_TRUE(next) << next.error().to_string();
    EXPECT_EQ((*next)->paths().cache_root(), target);
    EXPECT_FALSE(fs::exists(paths.metadata_artwork_dir()));
    EXPECT_FALSE(fs::exists(paths.profile_artwork_dir(id)));
    EXPECT_TRUE(fs::exists(paths.profile_db_path(id)));
    EXPECT_EQ(setting(storage::root::kPendingCleanupKey), std::nullopt);
}

TEST_F(CacheLocationTest, ChoosingTheRootInUseCancelsAStagedMove) {
    const fs::path target = tmp.path() / "new";
    ASSERT_TRUE(move_to(target).restart_required);
    const CacheLocation cancelled = report("set_cache_location", R"({"root":null})");
    EXPECT_FALSE(cancelled.restart_required);
    EXPECT_EQ(cancelled.configured_root, std::nullopt);
    EXPECT_EQ(setting(storage::root::kCacheRootKey), std::nullopt);
    EXPECT_EQ(setting(storage::root::kPendingCleanupKey), target.string());
    // Nothing configured and the data root chosen again: nothing changes.
    EXPECT_EQ(report("set_cache_location", R"({"root":"   "})"), cancelled);
}

TEST_F(CacheLocationTest, FoldersInsideTheRootInUseOrHoldingForeignCacheFoldersAreRefused) {
    const fs::path inside = data() / "sub" / "caches";
    EXPECT_TRUE(Fails(h.call("set_cache_location", R"({"root":")" + inside.string() + R"("})"),
                      "\"" + inside.string() + " is inside the folder being moved\""));
    EXPECT_FALSE(fs::exists(inside));

    const fs::path foreign = tmp.path() / "foreign";
    fs::create_directories(foreign / "profiles");
    EXPECT_TRUE(Fails(h.call("set_cache_location", R"({"root":")" + foreign.string() + R"("})"),
                      "\"" + foreign.string() + R"( already contains a \"profiles\" folder that Larkspin did not create")"));
    EXPECT_FALSE(fs::exists(foreign / std::string(storage::root::kMarkerName)));
    EXPECT_EQ(setting(storage::root::kCacheRootKey), std::nullopt);

    // The marker of an earlier, abandoned move makes the folder the program's own.
    std::ofstream(foreign / std::string(storage::root::kMarkerName)) << storage::root::kMarkerContent;
    EXPECT_TRUE(move_to(foreign).restart_required);
}

TEST_F(CacheLocationTest, TheRestartForAMoveRestartsTheProgram) {
    std::vector<std::vector<std::string>> restarts;
    framework::restart::ScopedRestartHook recorder([&](const std::vector<std::string>& argv) { restarts.push_back(argv); });
    framework::restart::remember_launch({"/opt/larkspin/larkspin"});
    EXPECT_TRUE(h.call("restart_for_cache_move").ok);
    EXPECT_EQ(restarts, (std::vector<std::vector<std::string>>{{"/opt/larkspin/larkspin"}}));
}

}  // namespace
}  // namespace larkspin::maintenance
