/*
 * Checks how a plugin id becomes a folder: some ids resolve below the installed folder when one is
 * given, others stay below the user's plugin folder, and a malformed id comes back unchanged as
 * the error.
 */
#include "core/io/plugin_paths.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspin {
namespace {

TEST(PluginDir, IdsAndFolders) {
    const std::filesystem::path plugins = "/data/plugins";
    const std::filesystem::path installed = "/opt/larkspin/plugins";
    EXPECT_EQ(plugin_paths::plugin_dir(plugins, std::nullopt, "lyrics-x").value(), plugins / "lyrics-x");
    EXPECT_EQ(plugin_paths::plugin_dir(plugins, installed, "lyrics-x").value(), plugins / "lyrics-x");
    EXPECT_EQ(plugin_paths::plugin_dir(plugins, installed, "web-radio").value(), installed / "web-radio");
    EXPECT_EQ(plugin_paths::plugin_dir(plugins, std::nullopt, "web-radio").value(), plugins / "web-radio");
    // The colon is refused in "C:" and "c:x" below but accepted here, after two letters.
    EXPECT_EQ(plugin_paths::plugin_dir(plugins, std::nullopt, "ab:c").value(), plugins / "ab:c");
    EXPECT_EQ(plugin_paths::validate_id("ab:c").value(), "ab:c");
    // The explicit length 11 keeps the NUL and the x after it; without it the string would end as
    // the valid "web-radio".
    for (const std::string& id : std::vector<std::string>{"", "a/b", ".", "..", "C:", "c:x", "\\x", "x\\", "x/", std::string("web-radio\0x", 11)}) {
        const auto dir = plugin_paths::plugin_dir(plugins, installed, id);
        ASSERT_FALSE(dir) << id;
        EXPECT_EQ(dir.error(), id);
        EXPECT_EQ(plugin_paths::validate_id(id).error(), id);
    }
}

}  // namespace
}  // namespace larkspin
