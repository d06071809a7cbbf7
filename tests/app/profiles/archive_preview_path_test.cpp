/*
 * Checks that a preview path is a fresh random name directly under TMPDIR and that asking for one
 * creates no file.
 */
#include "app/profiles/archive_preview_path.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "support/temp_dir.hpp"

namespace larkspin::profiles {
namespace {

TEST(PreviewTempPath, FreshUuidNamesDirectlyInTheTemporaryFolder) {
    test::TempDir tmp;
    const char* old = std::getenv("TMPDIR");
    // Copied at once, since setenv() may invalidate the pointer that getenv() gave.
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", tmp.path().c_str(), 1);

    const auto a = preview_temp_path("db");
    const auto b = preview_temp_path("db");
    const auto bare = preview_temp_path("");

    if (old) {
        ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), tmp.path());
    EXPECT_EQ(b.parent_path(), tmp.path());
    // The fixed 4 and the [89ab] are the version and variant digits of a random UUID.
    const std::regex form("larkspin-preview-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.db");
    EXPECT_TRUE(std::regex_match(a.filename().string(), form)) << a;
    // An empty extension still leaves the dot. A UUID has 36 characters, so the whole name has 18
    // + 36 = 54.
    EXPECT_EQ(bare.filename().string().back(), '.');
    EXPECT_EQ(bare.filename().string().size(), std::string("larkspin-preview-.").size() + 36);
    EXPECT_FALSE(std::filesystem::exists(a));
}

}  // namespace
}  // namespace larkspin::profiles
