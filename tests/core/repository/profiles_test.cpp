/*
 * Tests the profile registry on an app database built by its migrations and then emptied, so a
 * test knows every row in it. The repository's results have two layers: the outer one says whether
 * the call worked, the inner one holds the row, the flag or the outcome. A missing profile is
 * therefore a normal answer, while a name already taken is an error. The last test leaves the
 * repository out and gives rows of literal values to the row reader.
 */
#include <gtest/gtest.h>

#include "core/db/profile_connection.hpp"
#include "core/repository/profiles.hpp"
#include "profile_fixture.hpp"

namespace larkspin {
namespace {

class Profiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The tables must exist before the pool opens the file and before the DELETE below can
        // run.
        test::build_database(dir.path() / "app.db", test::app_migrations_dir());
        db::PoolOptions options{.file = dir.path() / "app.db"};
        // The result of prepare_common is returned, so a failed preparation isn't swallowed here.
        options.after_connect = [](db::SqliteConnection& conn) { return db::prepare_common(conn); };
        auto opened = db::Pool::open(std::move(options));
        ASSERT_TRUE(opened) << opened.error().message;
        pool = *opened;
        // The registry starts empty here; the first-run profile is not this code's.
        auto conn = pool->acquire();
        ASSERT_TRUE((*conn)->exec("DELETE FROM profile"));
    }
    // Declared before the pool so that it is destroyed after it.
    test::TempDir dir;
    std::shared_ptr<db::Pool> pool;
};

TEST_F(Profiles, CreateStoresOneTimeTwiceAndAnEmptyFolder) {
    ProfileRepository repo(*pool);
    auto id = repo.create({.name = "Ana", .color_id = "rose", .avatar_hash = std::nullopt, .now = 1234});
    ASSERT_TRUE(id) << id.error().to_string();
    auto got = repo.get(*id);
    ASSERT_TRUE(got && *got);
    // The second field is the owner, 0 by default, and the last two are created_at and
    // last_used_at, both taken from now.
    EXPECT_EQ(**got, (Profile{*id, 0, "Ana", "rose", std::nullopt, "", 1234, 1234}));
    // The folder name contains the id, which exists only after the insert. That is why the folder
    // starts empty and is set in a second step.
    ASSERT_TRUE(repo.set_data_dir(*id, "profiles/" + std::to_string(*id)));
    EXPECT_EQ((*repo.get(*id))->data_dir, "profiles/" + std::to_string(*id));
    EXPECT_EQ(*repo.get(*id + 100), std::nullopt);
    EXPECT_TRUE(*repo.exists(*id));
    EXPECT_FALSE(*repo.exists(*id + 100));
}

TEST_F(Profiles, ListsMostRecentlyUsedFirstAndRenamesByName) {
    ProfileRepository repo(*pool);
    // Both profiles are created at time 10, so only the later touch, which moves b to 50, can put
    // b first.
    const auto a = *repo.create({.name = "A", .color_id = "c", .avatar_hash = "hash", .now = 10});
    const auto b = *repo.create({.name = "B", .color_id = "c", .avatar_hash = std::nullopt, .now = 10});
    ASSERT_TRUE(repo.touch_last_used(b, 50));
    ASSERT_TRUE(repo.touch_last_used(999, 70));  // unknown id: nothing happens
    auto listed = repo.list();
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[0].id, b);
    EXPECT_EQ((*listed)[1].avatar_hash, "hash");
    for (const auto& p : *listed) EXPECT_EQ(p.user_id, 0);

    EXPECT_TRUE(*repo.rename(a, "Alpha"));
    // Renaming an unknown id succeeds and answers false, whereas a name held by another profile
    // fails with a database error.
    EXPECT_FALSE(*repo.rename(999, "Nobody"));
    auto clash = repo.rename(a, "B");
    ASSERT_FALSE(clash);
    EXPECT_TRUE(std::holds_alternative<CoreError::Database>(clash.error().value()));
    auto duplicate = repo.create({.name = "B", .color_id = "c", .avatar_hash = std::nullopt, .now = 1});
    EXPECT_FALSE(duplicate);
}

TEST_F(Profiles, DeleteNeverRemovesTheLastProfile) {
    ProfileRepository repo(*pool);
    const auto a = *repo.create({.name = "A", .color_id = "c", .avatar_hash = std::nullopt, .now = 1});
    // With one profile left nothing is deleted. Once b exists, one of the two may go, and after
    // that a is the last one again.
    EXPECT_EQ(*repo.remove(a), ProfileDeleteOutcome::LastProfile);
    EXPECT_TRUE(*repo.exists(a));
    const auto b = *repo.create({.name = "B", .color_id = "c", .avatar_hash = std::nullopt, .now = 1});
    EXPECT_EQ(*repo.remove(b), ProfileDeleteOutcome::Deleted);
    EXPECT_EQ(*repo.remove(a), ProfileDeleteOutcome::LastProfile);
    // One profile is left at this point, yet the answer is NotFound: whether the id exists is
    // decided before whether it is the last.
    EXPECT_EQ(*repo.remove(4242), ProfileDeleteOutcome::NotFound);
}

TEST_F(Profiles, RowReaderDefaultsOnlyTheOwnerColumn) {
    auto conn = pool->acquire();
    auto with_user = (*conn)->prepare(
        "SELECT 7 AS user_id, 1 AS id, 'n' AS name, 'c' AS color_id, NULL AS avatar_hash, 'd' AS data_dir,"
        " 2 AS created_at, 3 AS last_used_at");
    ASSERT_TRUE(*with_user->step());
    // Reading doesn't advance the statement, so the same row can be read twice.
    EXPECT_EQ(Profile::from_row(*with_user)->user_id, 7);
    EXPECT_FALSE(Profile::from_row(*with_user)->avatar_hash);
    // A NULL outside avatar_hash is a decoding error, as a missing column is.
    auto null_name = (*conn)->prepare("SELECT 1 AS id, NULL AS name, 'c' AS color_id, NULL AS avatar_hash,"
                                      " 'd' AS data_dir, 2 AS created_at, 3 AS last_used_at");
    ASSERT_TRUE(*null_name->step());
    EXPECT_FALSE(Profile::from_row(*null_name));
    auto missing_name = (*conn)->prepare("SELECT 1 AS id, 'c' AS color_id, NULL AS avatar_hash, 'd' AS data_dir,"
                                         " 2 AS created_at, 3 AS last_used_at");
    ASSERT_TRUE(*missing_name->step());
    auto failed = Profile::from_row(*missing_name);
    ASSERT_FALSE(failed);
    // This row lacks user_id as well, but the error has to name the column that is really
    // required.
    EXPECT_NE(failed.error().to_string().find("name"), std::string::npos);
}

}  // namespace
}  // namespace larkspin
