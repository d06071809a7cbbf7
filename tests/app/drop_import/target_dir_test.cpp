/*
 * Gives target_dir_from a made-up environment and a user-dirs.dirs file, and checks the import
 * folder it works out: the music folder with Larkspin below it, or nothing.
 */
#include "app/drop_import/target_dir.hpp"

#include <gtest/gtest.h>

#include <map>

#include "drop_fixture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::drop_import {
namespace {

using namespace testing;

TEST(ImportFolder, MusicFolderFromUserDirsElseHomeMusic) {
    test::TempDir tmp;
    const fs::path home = tmp.path() / "home";
    const fs::path config = tmp.path() / "config";
    struct Case {
        std::string name;
        std::optional<std::string> user_dirs;  // written to config/user-dirs.dirs
        std::map<std::string, std::string> env;
        std::optional<fs::path> expected;
    };
    // A relative XDG_CONFIG_HOME is passed over and HOME still yields a folder, whereas a relative
    // HOME with nothing else yields none.
    const Case cases[] = {
        {"home-relative entry", "# c\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n", {{"HOME", home}, {"XDG_CONFIG_HOME", config}},
         home / "Musik" / "Larkspin"},
        {"absolute entry", "XDG_MUSIC_DIR=\"/srv/music\"\n", {{"HOME", home}, {"XDG_CONFIG_HOME", config}},
         fs::path("/srv/music/Larkspin")},
        {"no entry", "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", {{"HOME", home}, {"XDG_CONFIG_HOME", config}},
         home / "Music" / "Larkspin"},
        {"no file", std::nullopt, {{"HOME", home}, {"XDG_CONFIG_HOME", config}}, home / "Music" / "Larkspin"},
        {"relative config ignored", std::nullopt, {{"HOME", home}, {"XDG_CONFIG_HOME", "rel"}},
         home / "Music" / "Larkspin"},
        {"nothing known", std::nullopt, {}, std::nullopt},
        {"relative home", std::nullopt, {{"HOME", "home"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the file of the case before, which would otherwise answer for "no file". Removing
        // a folder that does not exist is no error.
        fs::remove_all(config);
        if (c.user_dirs) put_text(config / "user-dirs.dirs", *c.user_dirs);
        const auto got = target_dir_from([&](std::string_view name) -> std::optional<std::string> {
            auto it = c.env.find(std::string(name));
            // A variable missing from the case's map is reported as unset, not as empty.
            if (it == c.env.end()) return std::nullopt;
            return it->second;
        });
        EXPECT_EQ(got, c.expected);
    }
}

}  // namespace
}  // namespace larkspin::drop_import
