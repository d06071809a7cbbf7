// The shared fixture sets: made once, remade for a changed recipe, never seen
// half-made, and made by one process when several ask at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/fixture_cache.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts its runs in a file outside the set (so separate processes add up) and
// writes one file into the set.
FixtureMaker counting_maker(const fs::path& counter, const std::string& content) {
    return [counter, content](const fs::path& folder) {
        std::ofstream(counter, std::ios::app) << "made\n";
        std::ofstream(folder / "data.txt") << content;
        return true;
    };
}

std::size_t runs(const fs::path& counter) {
    const std::string text = read_all(counter);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::vector<fs::path> sets_under(const fs::path& root) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(root))
        if (e.is_directory()) out.push_back(e.path());
    return out;
}

TEST(FixtureCache, MakesASetOnceAndReplacesItForAChangedRecipe) {
    TempDir tmp;
    const auto root = tmp.path() / "cache", counter = tmp.path() / "counter";
    auto first = cached_fixture_in(root, "tones", "ffmpeg a", counting_maker(counter, "A"));
    ASSERT_TRUE(first) << first.error();
    auto again = cached_fixture_in(root, "tones", "ffmpeg a", counting_maker(counter, "changed"));
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, *first);
    EXPECT_EQ(runs(counter), 1u);
    EXPECT_EQ(read_all(*again / "data.txt"), "A");

    // Another name, even one that starts like it, is another set.
    auto other = cached_fixture_in(root, "tones-b", "ffmpeg a", counting_maker(counter, "other"));
    ASSERT_TRUE(other) << other.error();
    EXPECT_EQ(runs(counter), 2u);

    auto changed = cached_fixture_in(root, "tones", "ffmpeg b", counting_maker(counter, "B"));
    ASSERT_TRUE(changed) << changed.error();
    EXPECT_NE(*changed, *first);
    EXPECT_EQ(runs(counter), 3u);
    EXPECT_EQ(read_all(*changed / "data.txt"), "B");
    EXPECT_FALSE(fs::exists(*first));  // the old recipe's set is gone
    EXPECT_EQ(read_all(*other / "data.txt"), "other");
}

TEST(FixtureCache, AFailedMakeLeavesNothingAndTheNextAttemptMakesTheSet) {
    TempDir tmp;
    const auto root = tmp.path() / "cache", counter = tmp.path() / "counter";
    struct Case {
        FixtureMaker make;
        std::string reported;
    };
    const Case failures[] = {
        {[](const fs::path& folder) {
             std::ofstream(folder / "data.txt") << "half";
             return false;
         },
         "making the fixture set tones-"},
        {[](const fs::path& folder) -> bool {
             std::ofstream(folder / "data.txt") << "half";
             throw std::runtime_error("tool missing");
         },
         "tool missing"},
    };
    for (const auto& c : failures) {
        auto failed = cached_fixture_in(root, "tones", "recipe", c.make);
        ASSERT_FALSE(failed);
        EXPECT_NE(failed.error().find(c.reported), std::string::npos) << failed.error();
        EXPECT_TRUE(sets_under(root).empty());
    }

    auto made = cached_fixture_in(root, "tones", "recipe", counting_maker(counter, "whole"));
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(read_all(*made / "data.txt"), "whole");
    EXPECT_EQ(sets_under(root), std::vector<fs::path>{*made});
}

// A maker killed half-way (its process gone, lock and partial folder left as they
// were) is followed by a whole set.
TEST(FixtureCache, AMakerThatDiedHalfWayIsNeverUsed) {
    TempDir tmp;
    const auto root = tmp.path() / "cache", counter = tmp.path() / "counter";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        (void)cached_fixture_in(root, "tones", "recipe", [](const fs::path& folder) -> bool {
            std::ofstream(folder / "data.txt") << "half";
            ::_exit(3);
        });
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    ASSERT_EQ(sets_under(root).size(), 1u);  // the partial folder it left

    auto made = cached_fixture_in(root, "tones", "recipe", counting_maker(counter, "whole"));
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(read_all(*made / "data.txt"), "whole");
    EXPECT_EQ(runs(counter), 1u);
    EXPECT_EQ(sets_under(root), std::vector<fs::path>{*made});
}

// Processes started together: one makes the set, and every one of them finds it
// whole, including those that asked while it was being made.
TEST(FixtureCache, ProcessesStartedTogetherMakeTheSetOnce) {
    TempDir tmp;
    const auto root = tmp.path() / "cache", counter = tmp.path() / "counter";
    const std::string content(1 << 20, 'x');
    std::vector<pid_t> children;
    for (int i = 0; i < 6; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto made = cached_fixture_in(root, "tones", "recipe", [&](const fs::path& folder) {
                std::ofstream(counter, std::ios::app) << "made\n";
                // Written in pieces, so a reader of an unfinished set would see it short.
                std::ofstream out(folder / "data.txt");
                for (std::size_t at = 0; at < content.size(); at += 4096) {
                    out << content.substr(at, 4096);
                    out.flush();
                }
                return true;
            });
            ::_exit(made && read_all(*made / "data.txt") == content ? 0 : 1);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(runs(counter), 1u);
    EXPECT_EQ(sets_under(root).size(), 1u);
}

}  // namespace
}  // namespace larkspin::test
