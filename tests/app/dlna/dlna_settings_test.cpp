/*
 * Runs the media server's settings against a real application database in a temporary directory.
 * Texts reach the app_setting table either directly through store or through config::save, and
 * come back through config::load. Together the tests show that saving keeps values as given, while
 * loading replaces unusable ones with defaults.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dlna/config/dlna_settings.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "support/first_start.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace config = dlna::config;
using dlna::DlnaConfig;

class DlnaSettings : public ::testing::Test {
protected:
    void SetUp() override {
        // The database must be seeded before AppState is built over the same directory.
        auto seeded = test::seed_data_root(tmp.path(), test::FirstStart::AppDatabase);
        ASSERT_TRUE(seeded) << seeded.error();
        auto built = AppState::build(AppPaths::create(tmp.path()));
        ASSERT_TRUE(built);
        state = *built;
    }
    // Writes raw text without going through save, so tests can plant values such as "70000" that a
    // DlnaConfig cannot hold.
    void store(const std::string& key, const std::string& value) {
        ASSERT_TRUE(state->app_pool().with_connection([&](db::SqliteConnection& c) {
            return c.execute("INSERT OR REPLACE INTO app_setting (key, value, value_type, updated_at) "
                             "VALUES (?, ?, 'string', 0)",
                             key, value);
        }));
    }
    // A failed load is recorded as a test failure and gives a default config, so the caller never
    // dereferences an empty result.
    DlnaConfig load() {
        auto loaded = config::load(state->app_pool());
        EXPECT_TRUE(loaded);
        return loaded ? *loaded : DlnaConfig{};
    }
    // Declared before state because members are destroyed in reverse order: state lets go of the
    // application before the directory object goes.
    test::TempDir tmp;
    std::shared_ptr<AppState> state;
};

TEST_F(DlnaSettings, StoredTextsReadWithTheirDefaults) {
    EXPECT_EQ(load(), (DlnaConfig{false, "Larkspin", 0}));
    struct Case {
        std::string enabled;
        std::string name;
        std::string port;
        DlnaConfig expected;
    };
    // Only the exact text "1" enables the server; "true" and "1 " do not. A port outside 0 to
    // 65535 or an empty text reads as 0, while "+8200" is accepted. A name of nothing but
    // whitespace, including the em space U+2003, becomes Larkspin, but " Den " keeps its spaces.
    const std::vector<Case> cases = {
        {"1", "Den", "8200", {true, "Den", 8200}},
        {"true", "Den", "70000", {false, "Den", 0}},
        {"0", "   ", "-1", {false, "Larkspin", 0}},
        {"1", " Den ", "+8200", {true, " Den ", 8200}},
        {"1 ", "\xE2\x80\x83", "", {false, "Larkspin", 0}},
        {"1", "Den", "65535", {true, "Den", 65535}},
        {"1", "Den", "0", {true, "Den", 0}},
    };
    // The cases share one database, so each one overwrites all three keys and nothing carries over
    // from the case before.
    for (const auto& c : cases) {
        store("dlna.enabled", c.enabled);
        store("dlna.server_name", c.name);
        store("dlna.port", c.port);
        EXPECT_EQ(load(), c.expected) << c.enabled << "|" << c.name << "|" << c.port;
    }
}

TEST_F(DlnaSettings, SaveStoresValuesAsGiven) {
    ASSERT_TRUE(config::save(state->app_pool(), DlnaConfig{true, "", 9000}));
    EXPECT_EQ(config::read_setting(state->app_pool(), "dlna.server_name").value(), std::optional<std::string>(""));
    EXPECT_EQ(config::read_setting(state->app_pool(), "dlna.enabled").value(), std::optional<std::string>("1"));
    EXPECT_EQ(config::read_setting(state->app_pool(), "dlna.port").value(), std::optional<std::string>("9000"));
    // A blank stored name reads as the default.
    EXPECT_EQ(load(), (DlnaConfig{true, "Larkspin", 9000}));
    // Joins the value types of the three rows into one text, showing that the flag and the port
    // are also stored with type string. The row order does not matter, as the three are equal.
    auto type = state->app_pool().with_connection([](db::SqliteConnection& c) -> tl::expected<std::string, DatabaseError> {
        auto stmt = c.prepare("SELECT group_concat(value_type) FROM app_setting WHERE key LIKE 'dlna.%'");
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = stmt->step();
        if (!row) return tl::unexpected(row.error());
        return stmt->column_text(0).value_or("");
    });
    EXPECT_EQ(type.value(), "string,string,string");
}

}  // namespace
}  // namespace larkspin
