// The path arithmetic of the folder view, on "/"-separated stored paths.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/library/folders/folder_paths.hpp"
#include "app/library/folders/folder_records.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::library::folders {
namespace {

TEST(FolderPaths, PrefixRange) {
    const std::vector<std::pair<std::string, PrefixRange>> cases = {
        {"/m/Music", {"/m/Music/", "/m/Music0"}},
        {"/m/Music/", {"/m/Music/", "/m/Music0"}},
        {"/m/Music//", {"/m/Music//", "/m/Music/0"}},  // only one trailing separator is taken as such
        {"", {"/", "0"}},
        {"lsnet://nas", {"lsnet://nas/", "lsnet://nas0"}},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(prefix_range(path), expected) << path;
}

TEST(FolderPaths, CharCountCountsScalarValues) {
    EXPECT_EQ(char_count("/m/Björk/"), 9u);
    EXPECT_EQ(char_count("/音楽/"), 4u);
    EXPECT_EQ(char_count(""), 0u);
}

TEST(FolderPaths, ParentStopsAtTheTopAndAtTheRoot) {
    struct Case {
        std::string path;
        std::optional<std::string> root;
        std::optional<std::string> parent;
    };
    const std::vector<Case> cases = {
        {"/o/Other/X", std::nullopt, "/o/Other"},
        {"/o/Other/X///", std::nullopt, "/o/Other"},
        {"/o", std::nullopt, std::nullopt},
        {"/", std::nullopt, std::nullopt},
        {"relative", std::nullopt, std::nullopt},
        {"/m/Music", "/m/Music/", std::nullopt},
        {"/m/Music/", "/m/Music", std::nullopt},
        {"/m/Music/Rock", "/m/Music", "/m/Music"},
        {"/m/Music/Rock/Live", "/m/Music", "/m/Music/Rock"},
        {"/m/Mus", "/m/Music", std::nullopt},  // above the root
    };
    for (const auto& c : cases) EXPECT_EQ(parent_path(c.path, c.root), c.parent) << c.path;
}

// The browse answer: the page's own keys, then its subfolders with their covers;
// a path below no library folder has no root and no parent at the top.
TEST(FolderPage, KeysInOrderWithAbsentValuesNull) {
    FolderEntry entry;
    entry.path = "/m/A";
    entry.name = "A";
    entry.track_count = 3;
    entry.total_size = 900;
    entry.artwork_hash = "ab";
    entry.artwork_format = "jpg";
    entry.artwork_has_1x = true;
    const FolderPage page{"/cache/artwork", "/m", std::nullopt, std::nullopt, std::nullopt, {entry}};
    EXPECT_EQ(wire::to_json(page),
              R"({"artwork_base":"/cache/artwork","path":"/m","parent":null,"root_id":null,"root_path":null,)"
              R"("folders":[{"path":"/m/A","name":"A","track_count":3,"total_size":900,"artwork_hash":"ab",)"
              R"("artwork_format":"jpg","artwork_has_1x":true,"artwork_has_2x":false}]})");
}

}  // namespace
}  // namespace larkspin::library::folders
