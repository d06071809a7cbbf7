/*
 * Drives resolve_asset_request with percent-encoded paths against a scope built from two temporary
 * application folders. A table pairs raw paths with the expected status: 200 for files the scope
 * admits, 403 for refused ones and 404 for an admitted place with no file in it. The same scope
 * then serves to check the logged refusal, the content type and malformed escapes.
 */
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "platform/assets/asset_protocol.hpp"
#include "core/text/percent.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::assets {
namespace {

TEST(AssetProtocolTest, ScopeDecidesAfterResolvingThePath) {
    test::TempDir dir;
    const context::ScopeFolders folders{dir.path() / "share/app.larkspin", dir.path() / "state/app.larkspin"};
    const auto scope = context::AssetScope::configured(folders);
    const auto root = folders.app_data / "larkspin";
    test::write_file(root / "app.db", "app");
    test::write_file(root / "profiles/1/data.db", "db");
    test::write_file(root / "profiles/1/data.db-wal", "wal");
    test::write_file(root / "profiles/1/cover.jpg", "jpg");
    test::write_file(folders.app_local_data / "larkspin/metadata_artwork/a/b.png", "png");
    // The link's own name looks like an ordinary picture in an admitted folder, so a check of the
    // unresolved path would hand out app.db.
    std::filesystem::create_symlink(root / "app.db", root / "profiles/1/innocent.jpg");

    const struct {
        std::string path;  // raw, encoded below
        unsigned status;
    } cases[] = {
        {(root / "profiles/1/cover.jpg").string(), 200},
        {(folders.app_local_data / "larkspin/metadata_artwork/a/b.png").string(), 200},
        {(root / "profiles/1/data.db").string(), 403},
        {(root / "profiles/1/data.db-wal").string(), 403},
        {(root / "app.db").string(), 403},
        {(root / "profiles/1/../../app.db").string(), 403},  // resolved first: outside the scope
        {(root / "profiles/1/innocent.jpg").string(), 403},  // a link out of the scope
        {(root / "profiles/1/missing.jpg").string(), 404},
        {"/etc/passwd", 403},
    };
    for (const auto& c : cases) {
        const auto d = resolve_asset_request(text::percent_encode(c.path, /*keep_slash=*/true), scope);
        EXPECT_EQ(d.status, c.status) << c.path << ": " << d.error;
        if (c.status == 403) {
            EXPECT_TRUE(d.error.starts_with("asset protocol not configured to allow the path: "));
        }
    }
    // The refusal is logged as the sentence the answer carries, the path after the colon.
    {
        // The table above has already asked for /etc/passwd, so the line is counted just before
        // the call and compared as a difference.
        auto& logs = test::LogCapture::instance();
        const std::string line = "asset protocol not configured to allow the path: /etc/passwd";
        const auto before = logs.count(line);
        EXPECT_EQ(resolve_asset_request("%2Fetc%2Fpasswd", scope).status, 403u);
        EXPECT_EQ(logs.count(line), before + 1);
    }
    const auto ok = resolve_asset_request(text::percent_encode((root / "profiles/1/cover.jpg").string()), scope);
    EXPECT_EQ(ok.content_type, "image/jpeg");
    // %zz is not a pair of hex digits, so there is no path to judge and the answer is 400, not
    // 403.
    EXPECT_EQ(resolve_asset_request("%2Ftmp%zz", scope).status, 400u);
    // %00 decodes to a NUL byte, which would end a C-string path early, at /tmp.
    EXPECT_EQ(resolve_asset_request("%2Ftmp%00x", scope).status, 400u);
}

}  // namespace
}  // namespace larkspin::assets
