// Opening library media directories to the web view's asset scope.
#include <gtest/gtest.h>

#include "app/library/media/asset_scope.hpp"
#include "platform/context/security.hpp"
#include "platform/framework/app_handle.hpp"
#include "support/log_capture.hpp"

namespace larkspin::library::library_media {
namespace {

// An AssetScope that starts with no patterns is widened through allow_in_scope, and is_allowed
// then shows how far it reaches: to files in the opened directory, but not to its sibling or the
// folder above. Directories that are relative or hold wildcards or a dollar sign are refused.
// allow_media_dir, given a handle without a context, logs the refusal.
TEST(AssetScope, OpensTheDirectoryAndNothingBesideIt) {
    const context::AssetScope scope({}, {}, context::ScopeFolders{});
    ASSERT_TRUE(allow_in_scope(scope, "/srv/music/.larkspin/canvas"));
    EXPECT_TRUE(scope.is_allowed("/srv/music/.larkspin/canvas/abc.mp4"));
    EXPECT_FALSE(scope.is_allowed("/srv/music/song.flac"));
    EXPECT_FALSE(scope.is_allowed("/srv/music/.larkspin/motion/abc.mp4"));
}

TEST(AssetScope, RefusesDirectoriesThatWouldWidenThePattern) {
    const context::AssetScope scope({}, {}, context::ScopeFolders{});
    for (const char* dir : {"/srv/*/.larkspin/canvas", "/srv/m?sic/.larkspin/canvas", "$APPDATA/.larkspin/canvas",
                            "/srv/$HOME/.larkspin/canvas", "relative/.larkspin/canvas"}) {
        EXPECT_FALSE(allow_in_scope(scope, dir)) << dir;
    }
    EXPECT_TRUE(scope.allow_patterns().empty());
    EXPECT_FALSE(scope.is_allowed("/srv/other/.larkspin/canvas/abc.mp4"));
}

TEST(AssetScope, AnApplicationWithoutAScopeLogsTheRefusal) {
    auto& logs = test::LogCapture::instance();
    // The capture is a shared instance, so the check is against the count taken beforehand.
    const auto before = logs.count("could not open the asset scope for a library media directory");
    allow_media_dir(framework::AppHandle{}, "/srv/music/.larkspin/canvas");
    EXPECT_EQ(logs.count("could not open the asset scope for a library media directory"), before + 1);
}

}  // namespace
}  // namespace larkspin::library::library_media
