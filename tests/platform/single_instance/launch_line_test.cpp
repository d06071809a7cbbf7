// The grammar of a launch's command line: which argument names a hand-over
// file, which name files to play, and which make the front refuse the launch.
#include "platform/single_instance/launch_line.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace larkspin::single_instance::launch_line {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using Paths = std::vector<fs::path>;

// Works on the text alone, so none of these paths has to exist. In "a/../../b.flac" the first ".."
// removes "a", the second finds nothing left to remove and stays, which gives "../b.flac". Two
// rows differ from what std::filesystem's lexically_normal returns: it would turn "/../a.flac"
// into "/a.flac" and would keep the slash at the end of "/music/album/".
TEST(LaunchLine, NormalisationIsLexical) {
    const std::pair<const char*, const char*> cases[] = {
        {"/music/./x/../a.flac", "/music/a.flac"},
        {"/music//a.flac", "/music/a.flac"},
        {"/music/album/", "/music/album"},
        {"/../a.flac", "/../a.flac"},  // nothing above the root to remove
        {"a/../../b.flac", "../b.flac"},
        {"../../b.flac", "../../b.flac"},  // a ".." never removes another
        {"./a.flac", "a.flac"},
    };
    for (const auto& [given, normal] : cases) EXPECT_EQ(normalize_path(given), fs::path(normal)) << given;
}

// The host may be missing or be "localhost" in any letter case. Escapes are decoded to bytes and
// the query and fragment are cut off, so "%C3%A4.flac?x=1#frag" ends as the two bytes C3 A4 and
// ".flac". An escape without two hex digits, such as "%2.", voids the whole location instead of
// being kept as text.
TEST(LaunchLine, FileLocationsBecomeLocalPaths) {
    const std::pair<const char*, std::optional<fs::path>> cases[] = {
        {"file:///music/a%20b.flac", "/music/a b.flac"},
        {"file://localhost/music/a.flac", "/music/a.flac"},
        {"file://LocalHost/music/a.flac", "/music/a.flac"},
        {"file:///music/%C3%A4.flac?x=1#frag", "/music/\xC3\xA4.flac"},
        {"file://server/share/a.flac", std::nullopt},  // no paths on other machines here
        {"file://localhost", std::nullopt},
        {"file:///music/a%2.flac", std::nullopt},
        {"file:///music/a%zz.flac", std::nullopt},
        {"file:///music/a.flac%00.txt", std::nullopt},  // would name a.flac where the system reads it
    };
    for (const auto& [url, path] : cases) EXPECT_EQ(file_url_path(url), path) << url;
}

// The search starts after the program path and ends at the first exact "--handoff" that has an
// argument after it. That argument is joined to the working directory when it is relative:
// "h.json" under /home/u gives /home/u/h.json, while "/tmp/h.json" stays as it is.
TEST(LaunchLine, TheFirstHandoffFlagNamesTheFile) {
    const std::optional<fs::path> cwd = fs::path("/home/u");
    struct Case {
        Args args;
        std::optional<fs::path> working_dir;
        std::optional<fs::path> handoff;
    };
    const Case cases[] = {
        {{"larkspin", "a.flac"}, cwd, std::nullopt},
        {{"larkspin", "a.flac", "--handoff"}, cwd, std::nullopt},  // last: no hand-over
        {{"larkspin", "--handoff", "h.json", "a.flac"}, cwd, "/home/u/h.json"},
        {{"larkspin", "--handoff", "/tmp/h.json", "--handoff", "x.json"}, cwd, "/tmp/h.json"},
        {{"larkspin", "--handoff", "h.json"}, std::nullopt, "h.json"},  // no folder: stays relative
        {{"larkspin", "--HANDOFF", "h.json"}, cwd, std::nullopt},
        {{"--handoff", "h.json"}, cwd, std::nullopt},  // the program path is not an argument
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(find_handoff(c.args, c.working_dir), c.handoff);
    }
    EXPECT_EQ(working_dir_from(""), std::nullopt);
    EXPECT_EQ(working_dir_from("/home/u"), cwd);
}

// Arguments that name nothing usable are dropped here without an error; telling the user about
// them is left to refusal(), tested below.
TEST(LaunchLine, FilesAreTheExistingPathsThatAreNotOptions) {
    test::TempDir dir;
    const auto music = dir.path() / "music";
    fs::create_directories(music / "album");
    std::ofstream(music / "b.flac") << "x";
    std::ofstream(music / "a b.mp3") << "x";
    // This file exists, so its absence from the result shows that the leading dash alone makes an
    // argument an option.
    std::ofstream(music / "-dash.flac") << "x";
    // The location's "%20" is written by hand and the temporary folder's path goes in unescaped,
    // so that path must hold no character with a meaning of its own in a URL, such as "%" or "#".
    const Args args{"larkspin",
                    "--minimized",
                    "b.flac",
                    "missing.flac",
                    "",
                    "-dash.flac",
                    "./x/../album",
                    "file://" + (music / "a%20b.mp3").string(),
                    "file://elsewhere" + (music / "b.flac").string(),
                    "b.flac",
                    "--handoff"};
    // The result keeps the order of the arguments and does not merge duplicates, so b.flac stands
    // first and last. "./x/../album" is found although there is no folder "x", because the path is
    // normalised before it is looked up.
    EXPECT_EQ(collect_files(args, music), (Paths{music / "b.flac", music / "album", music / "a b.mp3", music / "b.flac"}));
    // Another working directory resolves the relative names elsewhere; the
    // location stays where it points.
    EXPECT_EQ(collect_files(args, dir.path()), Paths{music / "a b.mp3"});
}

// An accepted launch gives nullopt, a refused one the message for the user. The message repeats
// the argument as it was typed, not the path it resolves to.
TEST(LaunchLine, TheFrontRefusesUnknownOptionsAndNamesOfNothing) {
    test::TempDir dir;
    std::ofstream(dir.path() / "a.flac") << "x";
    std::ofstream(dir.path() / "h.json") << "{}";
    fs::create_directories(dir.path() / "album");
    // Used only by the permission check at the end; "inside" has to be made while "locked" can
    // still be entered.
    fs::create_directories(dir.path() / "locked" / "inside");
    const std::string located = "file://" + (dir.path() / "a.flac").string();
    struct Case {
        Args args;
        std::optional<std::string> refusal;
    };
    // A path that runs through a plain file, "a.flac/b.flac", counts as missing, unlike the locked
    // folder below, which gets a message of its own.
    const Case cases[] = {
        {{"larkspin"}, std::nullopt},
        {{"larkspin", "a.flac", "album", "./album/../a.flac", located}, std::nullopt},
        {{"larkspin", "--safe-mode", "--minimized", "a.flac"}, std::nullopt},
        {{"larkspin", "--handoff", "h.json"}, std::nullopt},
        {{"larkspin", "--handoff", "--safe-mode"}, "no such file or folder: --safe-mode"},  // the next argument is the file
        {{"larkspin", "-V"}, "unknown option: -V"},
        {{"larkspin", "a.flac", "--bogus"}, "unknown option: --bogus"},
        {{"larkspin", "--SAFE-MODE"}, "unknown option: --SAFE-MODE"},
        {{"larkspin", "help"}, "no such file or folder: help"},
        {{"larkspin", "a.flac", "/nonexistent/x.flac"}, "no such file or folder: /nonexistent/x.flac"},
        {{"larkspin", "a.flac/b.flac"}, "no such file or folder: a.flac/b.flac"},
        {{"larkspin", ""}, "an empty argument names no file or folder"},
        {{"larkspin", "file://elsewhere/a.flac"}, "not the location of a file on this computer: file://elsewhere/a.flac"},
        {{"larkspin", "file:///gone%2.flac"}, "not the location of a file on this computer: file:///gone%2.flac"},
        {{"larkspin", "--handoff"}, "\"--handoff\" needs the path of a hand-over file"},
        {{"larkspin", "--handoff", ""}, "\"--handoff\" needs the path of a hand-over file"},
        {{"larkspin", "--handoff", "gone.json"}, "no such file or folder: gone.json"},
    };
    for (const auto& c : cases) {
        // The first row has only the program path, so args[1] may be read only after the size
        // check.
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] + " " + c.args.back() : std::string("no arguments"));
        EXPECT_EQ(refusal(c.args, dir.path()), c.refusal);
    }
    // A name the system will not look into is refused with the system's reason.
    if (::geteuid() != 0) {
        // Without search permission on "locked" the lookup of "inside" fails with a permission
        // error, not as a missing name. Root passes such checks, hence the condition above.
        ASSERT_EQ(::chmod((dir.path() / "locked").c_str(), 0), 0);
        // The expected reason is taken from the error code, so the test does not depend on the
        // system's wording. EXPECT, unlike ASSERT, goes on after a mismatch, so the folder's mode
        // is still restored below.
        EXPECT_EQ(refusal(Args{"larkspin", "locked/inside"}, dir.path()),
                  "cannot reach locked/inside: " + std::make_error_code(std::errc::permission_denied).message());
        ::chmod((dir.path() / "locked").c_str(), 0700);
    }
}

}  // namespace
}  // namespace larkspin::single_instance::launch_line
