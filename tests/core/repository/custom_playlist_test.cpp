/*
 * Checks how custom::preferred_then_rest orders and cuts a list of ids, and how
 * custom::bind_rule_params binds typed values behind the parameters a statement already has.
 */
#include <gtest/gtest.h>

#include "core/db/sqlite.hpp"
#include "core/repository/custom_order.hpp"
#include "core/repository/custom_rule_params.hpp"

namespace larkspin {
namespace {

struct CustomScored {
    std::int64_t id;
    double score;
};

std::vector<std::int64_t> custom_order_of(std::vector<CustomScored> preferred, std::vector<std::int64_t> pool,
                                          std::size_t limit) {
    return custom::preferred_then_rest(std::span<const CustomScored>(preferred), std::span<const std::int64_t>(pool),
                                       limit);
}

TEST(CustomPreferredThenRest, PreferredInPoolFirstThenThePoolWithoutRepeats) {
    using Ids = std::vector<std::int64_t>;
    // 99 is dropped because the pool lacks it and the second 5 because it was already taken, which
    // leaves 5, 2; the pool then adds 1, 3, 4 in its own order, skipping 2, 5 and the repeated 3.
    EXPECT_EQ(custom_order_of({{5, 1}, {99, 1}, {2, 1}, {5, 1}}, {1, 2, 3, 4, 5, 3}, 10), (Ids{5, 2, 1, 3, 4}));
    EXPECT_EQ(custom_order_of({{5, 1}, {2, 1}, {4, 1}}, {1, 2, 3, 4, 5}, 2), (Ids{5, 2}));
    EXPECT_EQ(custom_order_of({{5, 1}}, {1, 2, 3}, 0), Ids{});
    EXPECT_EQ(custom_order_of({}, {7, 7, 8, 9}, 2), (Ids{7, 8}));
}

TEST(CustomBindRuleParams, BindsAfterTheExistingParametersWithTheirTypes) {
    auto conn = db::SqliteConnection::open(":memory:");
    ASSERT_TRUE(conn);
    auto stmt = (*conn)->prepare("SELECT ?1, typeof(?2), typeof(?3), typeof(?4), ?4");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(stmt->bind(1, std::int64_t{7}));
    // One parameter is already bound, so these three land on ?2, ?3 and ?4.
    std::vector<custom::RuleParam> params{std::int64_t{3}, 2.5, std::string("rock")};
    ASSERT_TRUE(custom::bind_rule_params(*stmt, 1, std::move(params)));
    ASSERT_TRUE(*stmt->step());
    EXPECT_EQ(stmt->column_int64(0), 7);
    EXPECT_EQ(stmt->column_text(1), "integer");
    EXPECT_EQ(stmt->column_text(2), "real");
    EXPECT_EQ(stmt->column_text(3), "text");
    EXPECT_EQ(stmt->column_text(4), "rock");
    // SQLite refuses to bind on a statement that has been stepped and not reset, so without this
    // the next check would fail for the wrong reason.
    stmt->reset();
    // A parameter beyond the query's placeholders is the database's error.
    EXPECT_FALSE(custom::bind_rule_params(*stmt, 4, {std::int64_t{1}}));
}

}  // namespace
}  // namespace larkspin
