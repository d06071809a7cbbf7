/*
 * Builds one directory entry of each kind and checks which of them open_regular_file opens and
 * which error the others give. The entries share the .m3u extension, so the outcome depends on
 * what the path leads to, not on its name.
 */
#include "core/base/regular_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

// A file the user names opens only when it is a regular file; nothing waits for
// a FIFO's writer.
TEST(OpenRegularFile, OnlyARegularFileOpens) {
    test::TempDir dir;
    std::ofstream(dir.path() / "list.m3u") << "a.mp3\n";
    fs::create_symlink(dir.path() / "list.m3u", dir.path() / "link.m3u");
    // Nothing opens this FIFO for writing, so a plain blocking open for reading would hang the
    // test instead of failing it.
    ASSERT_EQ(::mkfifo((dir.path() / "pipe.m3u").c_str(), 0600), 0);
    fs::create_directory(dir.path() / "folder.m3u");
    struct Case {
        fs::path path;
        std::error_code error;  // none: opens
    };
    const Case cases[] = {
        {dir.path() / "list.m3u", {}},
        {dir.path() / "link.m3u", {}},
        {dir.path() / "pipe.m3u", base::not_a_regular_file()},
        {dir.path() / "folder.m3u", base::not_a_regular_file()},
        {"/dev/null", base::not_a_regular_file()},
        {dir.path() / "missing.m3u", std::make_error_code(std::errc::no_such_file_or_directory)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        const auto opened = base::open_regular_file(c.path);
        if (!c.error) {
            ASSERT_TRUE(opened) << opened.error().message();
            char first = 0;
            // Reading a byte shows that the descriptor is readable and stands at the start;
            // through the symlink it reaches the same 'a'.
            EXPECT_EQ(::read(opened->get(), &first, 1), 1);
            EXPECT_EQ(first, 'a');
        } else {
            ASSERT_FALSE(opened);
            EXPECT_EQ(opened.error(), c.error);
        }
    }
    EXPECT_EQ(base::not_a_regular_file().message(), "not a regular file");
}

}  // namespace
}  // namespace larkspin
