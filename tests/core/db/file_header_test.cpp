// The database header read before a file is opened, on a real database file
// and on bytes that only look like one.
#include "core/db/file_header.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/db/sqlite.hpp"
#include "support/byte_files.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::db {
namespace {

TEST(FileHeader, TellsADatabaseAndItsSizeFromItsFirstBytes) {
    test::TempDir dir;
    const auto path = dir.path() / "real.db";
    {
        auto conn = SqliteConnection::open(path);
        ASSERT_TRUE(conn);
        ASSERT_TRUE((*conn)->exec("PRAGMA page_size = 4096; CREATE TABLE t (x); INSERT INTO t VALUES (randomblob(20000))"));
    }
    const auto real = test::read_file(path);
    auto stale = real;  // the change counter no longer matches: no size to trust
    stale[27] ^= 1;
    auto odd_page = real;
    odd_page[16] = 0x03;  // 768: not a power of two
    auto huge_page = real;
    huge_page[16] = 0;
    huge_page[17] = 1;  // the stored 1 stands for 65536
    const std::vector<std::uint8_t> zeros(4096, 0);
    const std::vector<std::uint8_t> short_head(real.begin(), real.begin() + 50);

    struct Case {
        const char* what;
        const std::vector<std::uint8_t>* head;
        bool database;
        std::optional<std::uint64_t> size;
    };
    const Case cases[] = {
        {"a real database", &real, true, real.size()},
        {"a stale size", &stale, true, std::nullopt},
        {"pages of 65536 bytes", &huge_page, true, real.size() / 4096 * 65536},
        {"a page size that cannot be", &odd_page, false, std::nullopt},
        {"zeros", &zeros, false, std::nullopt},
        {"fewer than 100 bytes", &short_head, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = size_by_header(*c.head);
        ASSERT_EQ(got.has_value(), c.database);
        if (got) {
            EXPECT_EQ(*got, c.size);
        } else {
            EXPECT_EQ(got.error().message, "file is not a database");
        }
    }
}

}  // namespace
}  // namespace larkspin::db
