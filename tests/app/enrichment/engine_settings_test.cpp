// The enrichment switches of a profile as the engine reads them from its real
// database: only "1" and "true" are on, anything else is off, and a missing row
// or an unreadable table gives the default.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/enrichment/engine_settings.hpp"
#include "app/preferences/setting_read.hpp"
#include "engine_profile.hpp"

namespace larkspin::enrichment {
namespace {

// Writes switch rows into the test profile's database and checks what two readers make of them:
// read_switch, which takes the pool, and fill_options, which takes an engine context. Rows go in
// through setting() or put(), and each expectation follows the write it depends on. The context
// comes from the application handle, so it needs the managed state that the base SetUp puts there.
class EngineSettingsTest : public larkspin::test::EngineProfileTest {
protected:
    void setting(std::string_view key, const std::string& value) {
        put("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) VALUES (?, ?, 'bool', 1)",
            std::string(key), value);
    }

    // The first star takes the pool handle out of the result unchecked, the second reaches the
    // pool, so a profile must be open.
    db::Pool& pool() { return **state->profile_pool(); }
};

TEST_F(EngineSettingsTest, OnlyOneAndTrueAreOnAndWhatCannotBeReadIsTheDefault) {
    struct Case {
        std::optional<std::string> stored;  // none: no row
        bool with_true_default;
        bool with_false_default;
    };
    // Only the first row separates the two columns: a stored "TRUE" is off even for the switch
    // whose default is on.
    const Case cases[] = {
        {std::nullopt, true, false}, {"1", true, true},     {"true", true, true},   {"TRUE", false, false},
        {"yes", false, false},       {"0", false, false},   {" 1", false, false},   {"", false, false},
    };
    for (const auto& c : cases) {
        put("DELETE FROM profile_setting WHERE key IN ('enrichment.enabled', 'enrichment.fill_genres')");
        if (c.stored) {
            setting(kEnabledKey, *c.stored);
            setting(kFillGenresKey, *c.stored);
        }
        const auto label = c.stored.value_or("(no row)");
        EXPECT_EQ(preferences::read_switch(pool(), preferences::setting::enrichment_fill_genres), c.with_true_default)
            << label;
        EXPECT_EQ(preferences::read_switch(pool(), preferences::setting::enrichment_enabled), c.with_false_default)
            << label;
    }
    // The last case left an empty string in both rows, which reads as off, so the true expected
    // next can come only from the default.
    put("DROP TABLE profile_setting");
    EXPECT_TRUE(preferences::read_switch(pool(), preferences::setting::enrichment_fill_genres));
    EXPECT_FALSE(preferences::read_switch(pool(), preferences::setting::enrichment_enabled));
}

TEST_F(EngineSettingsTest, FillOptionsAreOnUntilTurnedOffAndBelongToTheActiveProfile) {
    const auto context = engine::EngineContext::for_pass(app, profile_id);
    auto none = engine::fill_options(context);
    ASSERT_TRUE(none) << none.error().to_string();
    EXPECT_TRUE(none->genres && none->dates && none->covers && none->credits);

    setting(kFillCoversKey, "0");
    setting(kFillCreditsKey, "false");
    // The context made before the two writes is used again, so the rows have to be read at each
    // call.
    auto some = engine::fill_options(context);
    ASSERT_TRUE(some) << some.error().to_string();
    EXPECT_TRUE(some->genres && some->dates);
    EXPECT_FALSE(some->covers);
    EXPECT_FALSE(some->credits);

    // An id that is not the active profile's must give an error, not a set of defaults.
    auto other = engine::fill_options(engine::EngineContext::for_pass(app, profile_id + 1));
    ASSERT_FALSE(other);
    EXPECT_TRUE(other.error().to_string().starts_with("active profile changed (expected id="))
        << other.error().to_string();
}

}  // namespace
}  // namespace larkspin::enrichment
