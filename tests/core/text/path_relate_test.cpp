/*
 * Checks how two paths relate: the same, one inside the other, or unrelated. The cases run through
 * one helper that names the failing pair. The last test shows the component lists behind the
 * comparison, which explain most results above it: case, separators and dots are settled there,
 * and names are compared as whole components.
 */
#include "core/text/path_relate.hpp"

#include <gtest/gtest.h>

namespace larkspin {
namespace {

// The expected relation is seen from the first path, so swapping the two paths also swaps the two
// "inside" values.
struct RelateCase {
    const char* a;
    const char* b;
    std::uint8_t expected;
};

void expect_relations(std::initializer_list<RelateCase> cases) {
    for (const auto& c : cases) EXPECT_EQ(paths::relate(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

// Whole components are compared, so C:\Musicals is not inside C:\Music. C:\Music and C:Music
// differ because the root is a component of its own. Case is ignored beyond ASCII as well, as in
// "Été". An empty path is unrelated even to another empty one.
TEST(PathRelate, WindowsPathsIgnoreCaseDotsAndTrailingSeparators) {
    expect_relations({
        {R"(C:\Music\Album)", R"(c:\music\album\)", paths::kSamePath},
        {R"(C:\Music\Album)", R"(C:\Music)", paths::kFirstInsideSecond},
        {R"(C:\Music)", R"(C:\Music\Album)", paths::kSecondInsideFirst},
        {R"(C:\Music\A\..\B)", R"(C:\music\b)", paths::kSamePath},
        {R"(C:\Music\.\B)", R"(C:\Music\B)", paths::kSamePath},
        {R"(C:/Music/Album)", R"(C:\MUSIC\album)", paths::kSamePath},
        {R"(C:\Music)", R"(D:\Music)", paths::kUnrelatedPaths},
        {R"(C:\Musicals)", R"(C:\Music)", paths::kUnrelatedPaths},
        {R"(C:\Music)", R"(C:Music)", paths::kUnrelatedPaths},
        {R"(\\Server\Share\Music\A)", R"(\\server\share\music)", paths::kFirstInsideSecond},
        {R"(C:\Musique\Été)", R"(c:\musique\été\disc 1)", paths::kSecondInsideFirst},
        {R"(\\server/share\x)", R"(\\SERVER\Share)", paths::kFirstInsideSecond},
        {R"(\\?\C:\Music\A)", R"(\\?\c:\music)", paths::kFirstInsideSecond},
        {R"(\\.\Pipe\a)", R"(\\.\pipe\A\)", paths::kSamePath},
        {R"(Music\A\..\B)", R"(music\b)", paths::kSamePath},
        {R"(C:\Music)", "", paths::kUnrelatedPaths},
        {"", "", paths::kUnrelatedPaths},
    });
}

// Here the case counts, for parent folders too. The root contains /home, but a path that cleans to
// nothing, such as ".", contains nothing.
TEST(PathRelate, LinuxPathsCompareTheirCaseExactly) {
    expect_relations({
        {"/home/ana/Music/Album", "/home/ana/Music/Album/", paths::kSamePath},
        {"/home/ana/Music/Album", "/home/ana/Music", paths::kFirstInsideSecond},
        {"/home/ana/Music", "/home/ana/Music/Album", paths::kSecondInsideFirst},
        {"/home/ana/Music/A/../B", "/home/ana/Music/B", paths::kSamePath},
        {"/home/ana/Music/./B", "/home//ana/Music/B", paths::kSamePath},
        {"/home/ana/Music", "/home/ana/music", paths::kUnrelatedPaths},
        {"/home/ana/Music/Album", "/home/ana/music", paths::kUnrelatedPaths},
        {"/home/ana/Musicals", "/home/ana/Music", paths::kUnrelatedPaths},
        {"/", "/home", paths::kSecondInsideFirst},
        {"/home", "home", paths::kUnrelatedPaths},
        {"/home/ana", "", paths::kUnrelatedPaths},
        {".", "/home", paths::kUnrelatedPaths},
    });
}

// The roots "\" and "/" are different components, so equal names behind them do not help.
TEST(PathRelate, WindowsAndLinuxFormsNeverMatch) {
    expect_relations({
        {R"(C:\Music)", "/Music", paths::kUnrelatedPaths},
        {R"(\Music)", "/Music", paths::kUnrelatedPaths},
    });
}

TEST(PathNormalize, GivesPrefixRootAndPartsAsComponents) {
    using List = std::vector<std::string>;
    EXPECT_EQ(paths::normalize(R"(C:\Music\..\Albums\.\A)"), (List{"c:", "\\", "albums", "a"}));
    // Server and share form a single component, so two shares on one server have no component in
    // common at the front.
    EXPECT_EQ(paths::normalize(R"(\\Srv\Share\X)"), (List{R"(\\srv\share)", "\\", "x"}));
    EXPECT_EQ(paths::normalize("/Music/../Albums/A/"), (List{"/", "Albums", "A"}));
    EXPECT_EQ(paths::normalize("/.."), (List{"/"}));
    // The ".." removes the one part there is, and without a prefix or root the list is empty.
    EXPECT_TRUE(paths::normalize("a/..").empty());
}

}  // namespace
}  // namespace larkspin
