/*
 * Checks how a data root, an optional cache root and an optional bundled plugins folder become
 * concrete file locations, and how those roots are found from the environment. The layout cases
 * only compare path values, so their folders need not exist. The creation cases work inside a
 * temporary folder each and place a regular file in the way to force a failure partway through.
 * The environment cases change variables of the whole process through ScopedEnv, which puts the
 * old values back when its scope ends.
 */
#include "app/base/paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

// Sets (or unsets, for none) environment variables and restores them at the end.
class ScopedEnv {
public:
    // The names are kept as bare pointers, so they must outlive this object; the callers pass
    // string literals. List each name once, because a second entry would save the value set by the
    // first one instead of the original.
    ScopedEnv(std::initializer_list<std::pair<const char*, std::optional<std::string>>> vars) {
        for (const auto& [name, value] : vars) {
            // The pointer from getenv may stop being valid once setenv or unsetenv runs, so the
            // old value is copied into a string before the change.
            const char* old = std::getenv(name);
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            if (value) ::setenv(name, value->c_str(), 1);
            else ::unsetenv(name);
        }
    }
    // A variable that was absent before is removed again, not left behind as an empty string.
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name, value->c_str(), 1);
            else ::unsetenv(name);
        }
    }

private:
    // An empty optional marks a variable that did not exist, which is different from one that
    // existed with an empty value.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(AppPaths, FreshLayoutKeepsEverythingUnderTheDataRoot) {
    const fs::path root = "/data/app.larkspin/larkspin";
    const auto p = AppPaths::create(root);

    EXPECT_EQ(p.data_root(), root);
    // With no separate cache root given, the cache root is the data root itself, so all the cache
    // folders below land in the same tree.
    EXPECT_EQ(p.cache_root(), root);
    EXPECT_EQ(p.app_db_path(), root / "app.db");
    EXPECT_EQ(p.avatars_dir(), root / "avatars");
    EXPECT_EQ(p.metadata_artwork_dir(), root / "metadata_artwork");
    EXPECT_EQ(p.motion_cache_dir(), root / "motion_cache");
    EXPECT_EQ(p.canvas_cache_dir(), root / "canvas_cache");
    EXPECT_EQ(p.profiles_dir(), root / "profiles");
    EXPECT_FALSE(p.bundled_plugins_dir().has_value());

    const fs::path profile = root / "profiles" / "3";
    // Each pair holds the path produced and the path wanted. Everything for profile 3 hangs off
    // profiles/3, with the id written as a plain decimal number.
    const std::pair<fs::path, fs::path> cases[] = {
        {p.profile_dir(3), profile},
        {p.profile_db_path(3), profile / "data.db"},
        {p.profile_avatar_path(3), profile / "avatar.png"},
        {p.profile_canvas_dir(3), profile / "canvas"},
        {p.profile_motion_dir(3), profile / "motion"},
        {p.remote_downloads_dir(3), profile / "remote-downloads"},
        // The per-profile cache folder is the profile folder while the roots agree.
        {p.profile_cache_dir(3), profile},
        {p.profile_artwork_dir(3), profile / "artwork"},
        {p.remote_stream_dir(3), profile / "remote-stream"},
        {p.remote_artwork_dir(3), profile / "remote-artwork"},
        {p.podcast_downloads_dir(3), profile / "podcast-downloads"},
    };
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);

    const auto plugins = p.plugin_paths();
    EXPECT_EQ(plugins.plugins, root / "plugins");
    EXPECT_EQ(plugins.plugin_data, root / "plugin-data");
    EXPECT_FALSE(plugins.builtin.has_value());
    // with_builtin returns a changed value and leaves its source alone: the const plugins keeps no
    // builtin folder, while shipped has one and the same plugins folder. Passing none takes the
    // builtin folder away again.
    const auto shipped = plugins.with_builtin(fs::path("/opt/larkspin/plugins"));
    EXPECT_EQ(shipped.builtin, fs::path("/opt/larkspin/plugins"));
    EXPECT_EQ(shipped.plugins, plugins.plugins);
    EXPECT_FALSE(shipped.with_builtin(std::nullopt).builtin.has_value());
}

TEST(AppPaths, MovedCacheRootTakesOnlyTheCaches) {
    const fs::path root = "/data/larkspin";
    const fs::path cache = "/big/cache";
    // The bundled plugins folder is given before the cache root is moved, so the check on it below
    // also shows that with_cache_root carries the other settings over.
    const auto p = AppPaths::create(root, fs::path("/opt/larkspin/plugins")).with_cache_root(cache);

    EXPECT_EQ(p.data_root(), root);
    EXPECT_EQ(p.cache_root(), cache);
    EXPECT_EQ(p.app_db_path(), root / "app.db");
    EXPECT_EQ(p.avatars_dir(), root / "avatars");
    EXPECT_EQ(p.profiles_dir(), root / "profiles");
    EXPECT_EQ(p.metadata_artwork_dir(), cache / "metadata_artwork");
    EXPECT_EQ(p.motion_cache_dir(), cache / "motion_cache");
    EXPECT_EQ(p.canvas_cache_dir(), cache / "canvas_cache");
    EXPECT_EQ(p.bundled_plugins_dir(), fs::path("/opt/larkspin/plugins"));

    // Database, avatar, canvas, motion and downloads stay with the data root.
    EXPECT_EQ(p.profile_db_path(7), root / "profiles/7/data.db");
    EXPECT_EQ(p.profile_canvas_dir(7), root / "profiles/7/canvas");
    EXPECT_EQ(p.profile_motion_dir(7), root / "profiles/7/motion");
    EXPECT_EQ(p.remote_downloads_dir(7), root / "profiles/7/remote-downloads");
    // The cache folders follow the new root.
    EXPECT_EQ(p.profile_cache_dir(7), cache / "profiles/7");
    EXPECT_EQ(p.profile_artwork_dir(7), cache / "profiles/7/artwork");
    EXPECT_EQ(p.remote_stream_dir(7), cache / "profiles/7/remote-stream");
    EXPECT_EQ(p.remote_artwork_dir(7), cache / "profiles/7/remote-artwork");
    EXPECT_EQ(p.podcast_downloads_dir(7), cache / "profiles/7/podcast-downloads");

    // The target mixes both roots: the database path comes from the data root, while the shared
    // and the per-profile artwork folders come from the cache root.
    const auto target = p.profile_artwork_target(7);
    EXPECT_EQ(target.metadata_artwork_dir, cache / "metadata_artwork");
    EXPECT_EQ(target.app_db_path, root / "app.db");
    EXPECT_EQ(target.profile_artwork_dir, cache / "profiles/7/artwork");
}

TEST(AppPaths, NegativeProfileIdKeepsItsSign) {
    const auto p = AppPaths::create("/r");
    EXPECT_EQ(p.profile_dir(-12), fs::path("/r/profiles/-12"));
    // The lowest 64-bit value has no positive counterpart in the same type, since
    // 9223372036854775808 is one more than INT64_MAX. Formatting that negates the id first would
    // overflow here.
    EXPECT_EQ(p.profile_dir(INT64_MIN).filename(), "-9223372036854775808");
}

TEST(AppPaths, EnsureDirsCreatesTheBaseAndProfileFolders) {
    test::TempDir tmp;
    // Two sibling roots make sure that folders are created on both sides; with a single root a
    // missing cache folder could go unnoticed.
    const auto p = AppPaths::create(tmp.path() / "data").with_cache_root(tmp.path() / "cache");
    ASSERT_TRUE(p.ensure_base_dirs());
    for (const auto& dir : {p.data_root(), p.cache_root(), p.avatars_dir(), p.metadata_artwork_dir(),
                            p.motion_cache_dir(), p.canvas_cache_dir(), p.profiles_dir(),
                            p.plugin_paths().plugins}) {
        EXPECT_TRUE(fs::is_directory(dir)) << dir;
    }
    // ensure_base_dirs makes the plugins folder but not plugin-data, so code that writes there
    // cannot rely on this call to have created it.
    EXPECT_FALSE(fs::exists(p.plugin_paths().plugin_data));

    ASSERT_TRUE(p.ensure_profile_dirs(4));
    for (const auto& dir : {p.profile_dir(4), p.profile_cache_dir(4), p.profile_artwork_dir(4),
                            p.profile_motion_dir(4), p.profile_canvas_dir(4), p.remote_artwork_dir(4)}) {
        EXPECT_TRUE(fs::is_directory(dir)) << dir;
    }
    // These three download and stream folders are not part of ensure_profile_dirs, so their
    // presence must not be assumed after it succeeds.
    for (const auto& dir : {p.remote_stream_dir(4), p.remote_downloads_dir(4), p.podcast_downloads_dir(4)}) {
        EXPECT_FALSE(fs::exists(dir)) << dir;
    }
    // Running again over existing folders is fine.
    EXPECT_TRUE(p.ensure_base_dirs());
    EXPECT_TRUE(p.ensure_profile_dirs(4));
}

// A regular file where a parent folder should be blocks creation even for root.
TEST(AppPaths, EnsureProfileDirsStopsAtTheFirstFailure) {
    test::TempDir tmp;
    std::ofstream(tmp.path() / "blocker") << "x";
    // The cache root lies below a regular file, so the profile's data folder can be made but its
    // cache folder cannot. On Linux this gives error 20, the text expected below.
    const auto p = AppPaths::create(tmp.path() / "data").with_cache_root(tmp.path() / "blocker" / "cache");

    const auto made = p.ensure_profile_dirs(2);
    ASSERT_FALSE(made);
    ASSERT_NE(made.error().as<AppError::Io>(), nullptr);
    // The answer is the system's text; the folder it failed on is for the log.
    EXPECT_EQ(made.error().to_string(), "io error: Not a directory (os error 20)");
    EXPECT_NE(made.error().debug().find((tmp.path() / "blocker/cache/profiles/2").string()), std::string::npos)
        << made.error().debug();
    // The profile folder under the data root was created before the failure and is not rolled
    // back.
    EXPECT_TRUE(fs::is_directory(p.profile_dir(2)));
    // Nothing after the failed folder was attempted.
    EXPECT_FALSE(fs::exists(p.profile_motion_dir(2)));
    // The motion and canvas folders belong to the working data root, so they could have been
    // created. Their absence shows that the call stopped instead of going on with the rest.
    EXPECT_FALSE(fs::exists(p.profile_canvas_dir(2)));
}

TEST(AppPaths, EnsureBaseDirsKeepsWhatItCreatedBeforeTheFailure) {
    test::TempDir tmp;
    std::ofstream(tmp.path() / "blocker") << "x";
    // Here the cache root is itself the regular file. The data root comes first and succeeds, then
    // the cache root fails, and the avatars and profiles folders that would follow are never made.
    const auto p = AppPaths::create(tmp.path() / "data").with_cache_root(tmp.path() / "blocker");

    const auto made = p.ensure_base_dirs();
    ASSERT_FALSE(made);
    EXPECT_NE(made.error().as<AppError::Io>(), nullptr);
    EXPECT_TRUE(fs::is_directory(p.data_root()));
    EXPECT_FALSE(fs::exists(p.avatars_dir()));
    EXPECT_FALSE(fs::exists(p.profiles_dir()));
}

TEST(Paths, DataAndStateFoldersFollowTheXdgVariables) {
    // One row of settings and expected results; an empty setting means the variable is unset
    // during that row.
    struct Case {
        std::optional<std::string> xdg_data, xdg_state, home;
        std::optional<std::string> data_root, state_dir;  // none: unavailable
    };
    // The two lookups are independent: with XDG_DATA_HOME set and no HOME, the data root is found
    // while the state folder is not. A relative HOME is no usable fallback either.
    const Case cases[] = {
        {"/x/data", "/x/state", "/home/u", "/x/data/app.larkspin/larkspin", "/x/state"},
        {std::nullopt, std::nullopt, "/home/u", "/home/u/.local/share/app.larkspin/larkspin", "/home/u/.local/state"},
        // Empty or relative values do not count.
        {"", "", "/home/u", "/home/u/.local/share/app.larkspin/larkspin", "/home/u/.local/state"},
        {"rel/data", "rel/state", "/home/u", "/home/u/.local/share/app.larkspin/larkspin", "/home/u/.local/state"},
        {"/x/data", std::nullopt, std::nullopt, "/x/data/app.larkspin/larkspin", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, "relative/home", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Built anew for each row and naming all three variables, so neither the previous row nor
        // the environment of the machine can influence the result.
        ScopedEnv env{{"XDG_DATA_HOME", c.xdg_data}, {"XDG_STATE_HOME", c.xdg_state}, {"HOME", c.home}};
        const auto root = paths::startup_data_root(paths::kAppIdentifier);
        const auto state = paths::local_data_dir();
        if (c.data_root) {
            ASSERT_TRUE(root) << root.error().to_string();
            EXPECT_EQ(*root, fs::path(*c.data_root));
        } else {
            ASSERT_FALSE(root);
            EXPECT_NE(root.error().as<AppError::MissingAppDataDir>(), nullptr);
            EXPECT_EQ(root.error().to_string(), "app data directory is unavailable");
        }
        if (c.state_dir) EXPECT_EQ(state, fs::path(*c.state_dir));
        else EXPECT_FALSE(state.has_value());
    }
}

TEST(Paths, ResolveAttachesTheBundledPluginsOnlyWhenTheyAreAFolder) {
    test::TempDir tmp;
    // Pointing XDG_DATA_HOME at the temporary folder makes the expected data root predictable and
    // keeps it away from the user's own files.
    ScopedEnv env{{"XDG_DATA_HOME", tmp.path().string()}};
    fs::create_directories(tmp.path() / "res/plugins");
    std::ofstream(tmp.path() / "res/file") << "x";
    const auto data_root = tmp.path() / "app.larkspin/larkspin";

    const auto present = paths::resolve(paths::kAppIdentifier, tmp.path() / "res/plugins");
    ASSERT_TRUE(present);
    EXPECT_EQ(present->data_root(), data_root);
    EXPECT_EQ(present->plugin_paths().builtin, tmp.path() / "res/plugins");

    // A missing folder, a regular file and a failed resource lookup all lead to the same outcome:
    // resolve still succeeds with the normal data root, only without bundled plugins.
    const tl::expected<fs::path, std::string> inputs[] = {
        tmp.path() / "res/missing",
        tmp.path() / "res/file",
        tl::unexpected(std::string("no resource dir")),
    };
    for (const auto& input : inputs) {
        const auto p = paths::resolve(paths::kAppIdentifier, input);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->data_root(), data_root);
        EXPECT_EQ(p->app_db_path(), data_root / "app.db");
        EXPECT_FALSE(p->bundled_plugins_dir().has_value());
    }
    EXPECT_FALSE(fs::exists(data_root));  // resolving creates nothing
}

}  // namespace
}  // namespace larkspin
