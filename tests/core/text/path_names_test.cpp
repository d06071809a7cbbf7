/*
 * Checks the cleaning of paths as pure text, without touching a disk. The form of the path decides
 * between Windows and Linux rules, so both kinds give the same result on either system. The later
 * tests build on this: a path is paired with the file name taken from the uncleaned input, first
 * for one path and then for a list changed in place.
 */
#include "core/text/path_names.hpp"

#include <gtest/gtest.h>

namespace larkspin {
namespace {

TEST(LexicalNormalizePath, WindowsPathsKeepTheirPrefixAndUseBackslashes) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(C:\Music\..\Albums\a.flac)", R"(C:\Albums\a.flac)"},
        {R"(C:\Music\.\Albums\\a.flac)", R"(C:\Music\Albums\a.flac)"},
        {R"(C:/Music/../Albums/a.flac)", R"(C:\Albums\a.flac)"},
        {R"(C:\..\..\a.flac)", R"(C:\a.flac)"},
        {R"(C:\Music\..)", R"(C:\)"},
        {R"(C:Music\..\a.flac)", R"(C:a.flac)"},
        {R"(\\server\share\Music\..\a.flac)", R"(\\server\share\a.flac)"},
        {R"(\\server\share\..\..\a.flac)", R"(\\server\share\a.flac)"},
        {R"(\\server\share)", R"(\\server\share\)"},
        {R"(\\?\C:\Music\..\a.flac)", R"(C:\a.flac)"},
        {R"(\\?\UNC\server\share\x\..\a.flac)", R"(\\server\share\a.flac)"},
        {R"(\\.\pipe\a\..\b)", R"(\\.\pipe\b)"},
        {R"(\Music\..\a.flac)", R"(\a.flac)"},
        {R"(Music\..\..\a.flac)", R"(a.flac)"},
        {R"(.\Music\a.flac)", R"(Music\a.flac)"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(text::lexical_normalize_path(in), out) << in;
}

// Leading ".." are dropped in relative paths too, and a doubled slash at the front shrinks to one.
// Music/a\..\b.flac counts as a Linux path, so its backslashes are not separators and the ".."
// between them is part of a name.
TEST(LexicalNormalizePath, LinuxPathsKeepTheRootAndUseSlashes) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/ana/Music/../Albums/a.flac", "/home/ana/Albums/a.flac"},
        {"/home//ana/./Music/a.flac", "/home/ana/Music/a.flac"},
        {"/../../a.flac", "/a.flac"},
        {"/", "/"},
        {"//mnt/share/a.flac", "/mnt/share/a.flac"},
        {"/Music/", "/Music"},
        {"Music/../../a.flac", "a.flac"},
        {"./a.flac", "a.flac"},
        {".", ""},
        {"", ""},
        // A backslash is an ordinary character in a Linux file name.
        {R"(/Music/AC\DC/../a.flac)", "/Music/a.flac"},
        {R"(/Music/AC\DC/Back\In\Black.flac)", R"(/Music/AC\DC/Back\In\Black.flac)"},
        {R"(Music/a\..\b.flac)", R"(Music/a\..\b.flac)"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(text::lexical_normalize_path(in), out) << in;
}

// A separator at the end means that there is no file name, although the cleaned path loses that
// separator and then ends in a folder name.
TEST(PathAndFileName, FileNameComesFromThePathAsGiven) {
    struct Case {
        const char* in;
        text::PathNames expected;
    };
    const Case cases[] = {
        {R"(C:\Music\..\Albums\a.flac)", {R"(C:\Albums\a.flac)", "a.flac"}},
        {"/home/ana/Music/./b.mp3", {"/home/ana/Music/b.mp3", "b.mp3"}},
        {R"(C:\Music\)", {R"(C:\Music)", std::nullopt}},
        {"/home/ana/Music/", {"/home/ana/Music", std::nullopt}},
        // Taken from the text passed in, so ".." stays the file name.
        {"/home/ana/Music/..", {"/home/ana", ".."}},
        {"song.ogg", {"song.ogg", "song.ogg"}},
        {R"(/Music/AC\DC.flac)", {R"(/Music/AC\DC.flac)", R"(AC\DC.flac)"}},
        {"", {"", std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(text::path_and_file_name(c.in), c.expected) << c.in;
}

// Both fields are overwritten: an old name is cleared when the path has none, and a missing one is
// filled in.
TEST(FillPathNames, ReplacesWhatEachEntryHeld) {
    std::vector<text::PathEntry> entries = {
        {R"(C:\Music\..\Albums\a.flac)", "stale"},
        {"/srv/music/./", "stale"},
        {"/srv/music/x/../b.flac", std::nullopt},
    };
    text::fill_path_names(entries);
    const std::vector<text::PathEntry> expected = {
        {R"(C:\Albums\a.flac)", "a.flac"},
        {"/srv/music", std::nullopt},
        {"/srv/music/b.flac", "b.flac"},
    };
    EXPECT_EQ(entries, expected);
}

}  // namespace
}  // namespace larkspin
