// The asset scope after a cache move: nothing added while the caches live in
// the data root, exactly the four moved folders once they live elsewhere.
#include "app/library/media/cache_asset_scope.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/assets/asset_table.hpp"
#include "platform/context/app_context.hpp"
#include "platform/framework/app_handle.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::library::library_media {
namespace {

namespace fs = std::filesystem;

// An application context is built over a temporary directory, and widen_asset_scope is run twice
// on its asset scope: first with the caches in the data root, which must add no pattern, then with
// the cache root moved, which must add four recursive ones. The second comparison relies on the
// first having left the configured list unchanged.
TEST(CacheAssetScope, OnlyAMovedCacheRootAddsItsFourFolders) {
    test::TempDir tmp;
    static constexpr assets::AssetTable kNoAssets({}, {}, {});
    auto ctx = context::build_app_context(kNoAssets, {tmp.path() / "share", tmp.path() / "state"});
    ASSERT_TRUE(ctx) << ctx.error();
    framework::AppHandle app;
    app.context = *ctx;
    // A reference into the context that app also holds, so patterns added through app show up
    // here.
    const auto& scope = (*ctx)->config.security.asset_scope;
    const auto configured = scope.allow_patterns();

    const AppPaths at_home = AppPaths::create(tmp.path() / "data");
    widen_asset_scope(app, at_home);
    EXPECT_EQ(scope.allow_patterns(), configured);

    const fs::path moved = tmp.path() / "elsewhere";
    widen_asset_scope(app, at_home.with_cache_root(moved));
    const auto after = scope.allow_patterns();
    // The test stops here if patterns were lost, because the offset below would then run past the
    // end of the list.
    ASSERT_GE(after.size(), configured.size());
    std::vector<std::string> added(after.begin() + static_cast<std::ptrdiff_t>(configured.size()), after.end());
    // Sorted so that the order in which the folders are added does not matter.
    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, (std::vector<std::string>{(moved / "canvas_cache").string() + "/**",
                                               (moved / "metadata_artwork").string() + "/**",
                                               (moved / "motion_cache").string() + "/**",
                                               (moved / "profiles").string() + "/**"}));
    EXPECT_TRUE(scope.is_allowed((moved / "profiles" / "3" / "artwork" / "ab.jpg").string()));
    EXPECT_FALSE(scope.is_allowed((moved / "other" / "x.jpg").string()));
}

}  // namespace
}  // namespace larkspin::library::library_media
