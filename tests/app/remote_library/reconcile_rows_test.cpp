// The reconciliation's row readers on a real profile database: rejected pairs
// collapse when equal, local tracks keep an absent album absent, and a value
// of the wrong kind fails the whole listing.
#include <gtest/gtest.h>

#include "app/remote_library/reconcile_rows.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "support/active_profile.hpp"

namespace larkspin::remote_library {
namespace {

class ReconcileRowsTest : public test::ActiveProfileTest {
protected:
    template <class Read>
    auto on_rows(std::string_view sql, Read&& read) {
        auto pool = state->profile_pool();
        auto conn = (*pool)->acquire();
        auto stmt = (*conn)->bound(sql);
        EXPECT_TRUE(stmt);
        return read(**stmt);
    }
};

TEST_F(ReconcileRowsTest, RejectedPairsCollapseAndLocalRowsKeepAbsentValues) {
    put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'L', 1, 1)");
    put("INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, duration_ms, "
        "added_at) VALUES (1, 1, '/m/1.flac', 'h', 10, 20, 'One', 1000, 1), (2, 1, '/m/2.flac', 'h', 11, 21, 'Two', "
        "1000, 1)");
    const std::string proof(64, 'a');
    put("INSERT INTO remote_track_match_rejection (local_track_id, remote_track_id, proof_kind, proof, rejected_at) "
        "VALUES (1, 'r', 'exact_full_hash', ?, 1), (2, 'r', 'exact_full_hash', ?, 1), (1, 'r', 'mbid', ?, 2)",
        proof, proof, proof);
    // The same triple twice (the two proof kinds) is one member.
    auto pairs = on_rows("SELECT local_track_id, remote_track_id, proof FROM remote_track_match_rejection",
                         [](db::SqliteStatement& s) { return rejected_exact_pairs(s); });
    ASSERT_TRUE(pairs) << pairs.error().message;
    EXPECT_EQ(pairs->size(), 2u);
    EXPECT_TRUE(pairs->contains(RejectedPair{2, "r", proof}));

    auto bad = on_rows("SELECT 'x' AS local_track_id, remote_track_id, proof FROM remote_track_match_rejection",
                       [](db::SqliteStatement& s) { return rejected_exact_pairs(s); });
    EXPECT_FALSE(bad);

    auto locals = on_rows("SELECT id, title, NULL AS artist, NULL AS album, file_path, file_size, file_modified "
                          "FROM track ORDER BY id",
                          [](db::SqliteStatement& s) { return db::read_rows<ReconcileLocalRow>(s); });
    ASSERT_TRUE(locals) << locals.error().message;
    ASSERT_EQ(locals->size(), 2u);
    EXPECT_FALSE((*locals)[0].album);
    EXPECT_EQ((*locals)[1].file_modified, 21);
}

}  // namespace
}  // namespace larkspin::remote_library
