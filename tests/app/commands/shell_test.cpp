/*
 * Checks how a target is handed to an external opener, using a real child process for the argument
 * passing and a substitute launcher for the path check. The first test lets a small script record
 * what it received and compares that with the target byte for byte. The second covers an opener
 * that cannot be started and a path that does not exist.
 */
#include "app/base/shell.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

// The opener gets the target as one argument, never through a shell: quotes,
// spaces and command substitutions arrive unchanged and run nothing.
TEST(Shell, SpawnsTheOpenerWithAnArgumentVector) {
    test::TempDir tmp;
    const auto script = tmp.path() / "opener.sh";
    const auto out = tmp.path() / "args.txt";
    // The script writes the argument count and then each argument, each followed by a bar, so a
    // target split at its space would give a count above 1.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << out.string() << "'\n";
    ::chmod(script.c_str(), 0755);

    const std::string target = "https://example.com/a b?x=$(touch " + (tmp.path() / "pwned").string() + ")&y='z'";
    auto pid = shell::spawn_opener(script.string(), target);
    ASSERT_TRUE(pid) << pid.error();
    int status = 0;
    // Waiting for the child reaps it and ensures the script has finished writing before its output
    // is read.
    ASSERT_EQ(::waitpid(*pid, &status, 0), *pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::ifstream in(out);
    const std::string args{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(args, "1|" + target + "|");
    EXPECT_FALSE(fs::exists(tmp.path() / "pwned"));
}

TEST(Shell, FailuresToStartOrToFindTheTargetAreReported) {
    test::TempDir tmp;
    const auto missing = shell::spawn_opener((tmp.path() / "no-such-opener").string(), "x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

    bool launched = false;
    // The launcher captures the flag by reference, so the flag is declared first and outlives it.
    shell::ScopedLauncher fake([&](std::string_view) -> tl::expected<void, std::string> {
        launched = true;
        return {};
    });
    EXPECT_EQ(shell::open_path(tmp.path() / "gone").error(), "No such file or directory (os error 2)");
    EXPECT_FALSE(launched);
    EXPECT_TRUE(shell::open_path(tmp.path()));
    EXPECT_TRUE(launched);
}

}  // namespace
}  // namespace larkspin
