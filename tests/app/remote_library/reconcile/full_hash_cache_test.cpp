// The whole-file digest cache: a valid entry spares the file, a changed row or a
// missing entry reads it and overwrites, an unreadable file answers none and
// leaves the old entry, and a batch is kept whole or not at all.
#include <gtest/gtest.h>

#include "app/remote_library/reconcile/full_hash_cache.hpp"
#include "core/base/clock.hpp"
#include "link_fixture.hpp"
#include "support/log_capture.hpp"

namespace larkspin::test {
namespace {

namespace hashing = remote_library::hashing;

class FullHashCacheTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        a = copy_sound("a.wav", "a.wav");
        id = add_track(a, "A");
        pool.emplace(*state->profile_pool());
    }
    std::optional<std::string> cached(std::int64_t size, std::int64_t modified) {
        auto digest = hashing::cached_full_hash(**pool, id, a, size, modified);
        EXPECT_TRUE(digest) << digest.error().to_string();
        return digest ? *digest : std::nullopt;
    }
    std::string row() { return sql("SELECT full_hash || ':' || file_size || ':' || file_modified FROM local_full_hash"); }
    std::filesystem::path a;
    std::int64_t id = 0;
    std::optional<LeasedPool> pool;
};

TEST_F(FullHashCacheTest, AValidEntrySparesTheFileAndAChangedRowReadsItAgain) {
    const auto size = size_of(a);
    EXPECT_EQ(cached(size, 1000), b3(a));
    EXPECT_EQ(row(), b3(a) + ":" + std::to_string(size) + ":1000");

    // Other bytes under the same size and time: the entry still answers (the
    // tag writer drops entries of the files it rewrites for this reason).
    const auto old = b3(a);
    overwrite_same_size(a, sounds / "b.wav");
    EXPECT_EQ(cached(size, 1000), old);

    // A new modification time misses and overwrites every value column.
    const clock::ScopedTestClock at(777);
    EXPECT_EQ(cached(size, 2000), b3(a));
    EXPECT_EQ(sql("SELECT full_hash || ':' || file_modified || ':' || computed_at FROM local_full_hash"),
              b3(a) + ":2000:777");

    // A missing file is none, not an error, and the entry stays as it was.
    std::filesystem::remove(a);
    EXPECT_EQ(cached(size, 3000), std::nullopt);
    EXPECT_EQ(sql("SELECT file_modified FROM local_full_hash"), "2000");
}

TEST_F(FullHashCacheTest, ACachedDigestOfAnotherTypeFailsTheLookup) {
    // 64 bytes pass the table's length check, but they are no digest text.
    const auto size = size_of(a);
    sql("INSERT INTO local_full_hash (track_id, full_hash, file_size, file_modified, computed_at) VALUES (" +
        std::to_string(id) + ", zeroblob(64), " + std::to_string(size) + ", 1000, 1)");
    ASSERT_EQ(sql("SELECT typeof(full_hash) FROM local_full_hash"), "blob");
    const auto digest = hashing::cached_full_hash(**pool, id, a, size, 1000);
    ASSERT_FALSE(digest);
    EXPECT_NE(digest.error().to_string().find("database error: "), std::string::npos) << digest.error().to_string();
}

TEST_F(FullHashCacheTest, ABatchIsKeptWholeWithOneTimeOrNotAtAll) {
    const auto b = add_track(copy_sound("b.wav", "b.wav"), "B");
    const auto c = add_track(copy_sound("c.wav", "c.wav"), "C");
    const std::string h1(64, '1'), h2(64, '2');
    auto& log = LogCapture::instance();
    const auto warned = log.count("could not cache full-file digests");
    hashing::store_full_hashes(**pool, {});
    EXPECT_EQ(log.count("could not cache full-file digests"), warned);

    const std::vector<hashing::FullHashEntry> failing{{id, h1, 1, 1}, {b, h2, 2, 2}, {99999, h1, 3, 3}};
    hashing::store_full_hashes(**pool, failing);
    EXPECT_EQ(sql("SELECT count(*) FROM local_full_hash"), "0");
    EXPECT_EQ(log.count("could not cache full-file digests; the next sweep will re-read them"), warned + 1);
    EXPECT_NE(log.text().find("rows=3"), std::string::npos) << log.text();

    const std::vector<hashing::FullHashEntry> good{{id, h1, 1, 1}, {b, h2, 2, 2}, {c, h1, 3, 3}};
    hashing::store_full_hashes(**pool, good);
    EXPECT_EQ(sql("SELECT count(*) || ':' || count(DISTINCT computed_at) FROM local_full_hash"), "3:1");
}

}  // namespace
}  // namespace larkspin::test
