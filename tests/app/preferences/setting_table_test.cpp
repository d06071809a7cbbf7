/*
 * Checks the table of setting rows and the helpers that work from a row: the rules that turn
 * stored text into on or off, the reads and deletes of a stored value, and SQL text with a row's
 * key written in. Most tests hand rows and texts straight to the helpers without a database. The
 * fixture test stores a real row, reads it back, deletes it and then drops the table, to tell a
 * failed read from an absent row. One test parses the project's README and holds it against the
 * defaults, so that document and the table have to change together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/db/db_fixture.hpp"
#include "app/preferences/setting_read.hpp"
#include "app/preferences/setting_statement.hpp"
#include "app/preferences/setting_table.hpp"
#include "empty_profile_settings.hpp"
#include "support/dirs.hpp"

namespace larkspin {
namespace {

using preferences::Setting;
using preferences::SettingScope;
using preferences::SwitchRule;
using preferences::kSettingTable;
namespace setting = preferences::setting;

// Scans the table in order and gives null for an unknown key, so a caller has to test the result
// before using it.
const Setting* row_of(std::string_view key) {
    for (const Setting* row : kSettingTable)
        if (row->key == key) return row;
    return nullptr;
}

// The rule decides what counts as a switch, not the stored type. A Text row may have any default
// or none, so switch defaults are checked only where this is true.
bool is_switch(const Setting& row) { return row.rule != SwitchRule::Text; }

// The key pattern wants lower-case parts joined by at least one dot: "player.volume" passes, while
// "volume" or a key holding a quote fails.
TEST(SettingTable, EveryKeyIsOneRowAndEverySwitchHasAnOnOrOffDefault) {
    std::set<std::string_view> keys;
    for (const Setting* row : kSettingTable) {
        // insert reports false in second when the key is already in the set, so the later of two
        // equal rows fails here and the scan still goes on.
        EXPECT_TRUE(keys.insert(row->key).second) << "two rows for " << row->key;
        EXPECT_FALSE(row->owner.empty()) << row->key;
        // Some readers write the key into their statement's text.
        EXPECT_TRUE(std::regex_match(std::string(row->key), std::regex("[a-z0-9_]+(\\.[a-z0-9_]+)+"))) << row->key;
        if (is_switch(*row)) {
            // This has to stop the test, because the next line dereferences the default.
            ASSERT_TRUE(row->fallback) << row->key;
            EXPECT_TRUE(*row->fallback == "true" || *row->fallback == "false") << row->key;
        }
    }
}

// The rows are made up here, so the rules are tested apart from the real settings and their
// defaults.
TEST(SettingTable, EachSwitchRuleReadsTheStoredTexts) {
    constexpr Setting off_true_or_one{"t.a", SettingScope::Profile, db::SettingType::Bool, "false",
                                      SwitchRule::OnlyTrueOrOneIsOn, "t"};
    // Same rule as the row above with the opposite default. The default matters only when no text
    // is stored: with no row this reads on, yet with "yes" or "" it reads off.
    constexpr Setting on_true_or_one{"t.b", SettingScope::Profile, db::SettingType::Bool, "true",
                                     SwitchRule::OnlyTrueOrOneIsOn, "t"};
    constexpr Setting only_true{"t.c", SettingScope::Profile, db::SettingType::Bool, "false", SwitchRule::OnlyTrueIsOn,
                                "t"};
    constexpr Setting only_false_off{"t.d", SettingScope::App, db::SettingType::Bool, "true",
                                     SwitchRule::OnlyFalseIsOff, "t"};
    // Text the rule doesn't know falls back to the default, so "off" reads as on here, while "0"
    // and "false" both read as off.
    constexpr Setting true_false_or_default{"t.e", SettingScope::Profile, db::SettingType::Bool, "true",
                                            SwitchRule::TrueFalseOrDefault, "t"};
    // Anything but the exact "0" or "false" is on, the empty text and "FALSE" included. The next
    // row differs only in ignoring case, so "FaLsE" is off there.
    constexpr Setting zero_or_false{"t.f", SettingScope::App, db::SettingType::Bool, "true",
                                    SwitchRule::ZeroOrFalseIsOff, "t"};
    constexpr Setting zero_or_false_any_case{"t.g", SettingScope::Profile, db::SettingType::Bool, "true",
                                             SwitchRule::ZeroOrFalseAnyCaseIsOff, "t"};
    // Stored as a string, yet still a switch, since the rule alone decides how the text is read.
    // "true" is off here.
    constexpr Setting only_one{"t.h", SettingScope::App, db::SettingType::String, "false", SwitchRule::OnlyOneIsOn,
                               "t"};
    struct Case {
        const Setting* row;
        // No value means no stored row, which is not the same as a row holding an empty text.
        std::optional<std::string_view> text;
        bool on;
    };
    const Case cases[] = {
        {&off_true_or_one, std::nullopt, false}, {&off_true_or_one, "true", true},
        {&off_true_or_one, "1", true},           {&off_true_or_one, "TRUE", false},
        {&off_true_or_one, " true", false},      {&on_true_or_one, std::nullopt, true},
        {&on_true_or_one, "yes", false},         {&on_true_or_one, "", false},
        {&only_true, "true", true},              {&only_true, "1", false},
        {&only_true, std::nullopt, false},       {&only_false_off, std::nullopt, true},
        {&only_false_off, "false", false},       {&only_false_off, "0", true},
        {&only_false_off, "FALSE", true},        {&true_false_or_default, "false", false},
        {&true_false_or_default, "0", false},    {&true_false_or_default, "off", true},
        {&true_false_or_default, "1", true},     {&zero_or_false, "0", false},
        {&zero_or_false, "false", false},        {&zero_or_false, "FALSE", true},
        {&zero_or_false, "1", true},             {&zero_or_false, "", true},
        {&zero_or_false, std::nullopt, true},    {&zero_or_false_any_case, "FaLsE", false},
        {&zero_or_false_any_case, "0", false},   {&zero_or_false_any_case, "falsy", true},
        {&zero_or_false_any_case, "", true},     {&only_one, "1", true},
        {&only_one, "true", false},              {&only_one, std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(preferences::switch_of(*c.row, c.text), c.on)
            << c.row->key << " '" << c.text.value_or("<no row>") << "'";
}

// The README's table of features that start switched off names each switch by
// its key; each must be a row of the table that reads as off without a stored
// value, and the ones it says start switched on must read as on.
TEST(SettingTable, TheReadmesSwitchedOffFeaturesStartOffInTheTable) {
    std::ifstream in(test::source_dir() / "README.md");
    ASSERT_TRUE(in);
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string readme = whole.str();
    const auto start = readme.find("## Features that start switched off");
    ASSERT_NE(start, std::string::npos);
    const auto end = readme.find("\n## ", start + 1);
    // With no later heading, end is npos and the length is far too large; substr cuts it to what
    // is left, so the last section works too.
    const std::string section = readme.substr(start, end - start);

    std::vector<std::string> keys;
    std::istringstream lines(section);
    // The capture leaves the quotation marks out, so it can be looked up as a key directly.
    const std::regex quoted("\"([a-z_]+(\\.[a-z_]+)+)\"");
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 is a prefix test. It passes only table lines whose first cell
        // opens with a quoted key, which skips the header and the ruler line.
        if (line.rfind("| \"", 0) != 0) continue;
        // Takes the text between the first two bars: in a line starting | "a.b" | the second bar
        // is at 8, so 7 characters from index 1 are kept. Keys quoted in later cells are not
        // collected.
        const std::string first_cell = line.substr(1, line.find('|', 1) - 1);
        // One cell may name several keys. The iterator keeps pointing into first_cell and the
        // pattern, so both have to be named variables that outlive the loop.
        for (std::sregex_iterator it(first_cell.begin(), first_cell.end(), quoted), none; it != none; ++it)
            keys.push_back((*it)[1]);
    }
    // Without a lower bound, a changed README layout that matches no line would leave the loop
    // below with nothing to check, and the test would pass.
    ASSERT_GE(keys.size(), 10U);
    for (const auto& key : keys) {
        const Setting* row = row_of(key);
        ASSERT_NE(row, nullptr) << key << " is in the README but not in the setting table";
        if (is_switch(*row)) {
            EXPECT_FALSE(preferences::switch_of(*row, std::nullopt)) << key;
        } else {
            // A length that counts as off while it is zero (the crossfade).
            EXPECT_EQ(row->fallback, std::optional<std::string_view>("0")) << key;
        }
    }
    std::string prose = section;
    // The sentence may be wrapped over lines in the README, so line breaks become spaces before
    // the search.
    std::replace(prose.begin(), prose.end(), '\n', ' ');
    EXPECT_NE(prose.find("Discord presence, update checks and installed plug-ins start switched on"),
              std::string::npos);
    EXPECT_TRUE(preferences::switch_of(setting::discord_rpc, std::nullopt));
    EXPECT_TRUE(preferences::switch_of(setting::update_auto_check, std::nullopt));
}

// A migrated profile database, read and cleared through the one reader.
class StoredSettingText : public test::EmptyProfileSettings {};

// stored_text answers on two levels: the outer result says whether the read worked, the inner
// optional whether there was a row.
TEST_F(StoredSettingText, ReadsTheRowDeletesItAndReportsAFailedRead) {
    store("podcasts.enabled", "1");
    auto text = preferences::stored_text(*pool, setting::podcasts_enabled);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, std::optional<std::string>("1"));
    EXPECT_EQ(preferences::stored_switch(*pool, setting::podcasts_enabled), true);

    ASSERT_TRUE(preferences::delete_stored(*pool, SettingScope::Profile, setting::podcasts_enabled.key));
    // The second delete finds no row and still succeeds.
    ASSERT_TRUE(preferences::delete_stored(*pool, SettingScope::Profile, setting::podcasts_enabled.key));
    EXPECT_EQ(preferences::stored_text(*pool, setting::podcasts_enabled).value(), std::nullopt);
    EXPECT_EQ(preferences::stored_switch(*pool, setting::podcasts_enabled), false);

    // Every later statement on this table fails, so this step has to come after all the checks
    // that need the row.
    test::exec(*pool, "DROP TABLE profile_setting");
    EXPECT_FALSE(preferences::stored_text(*pool, setting::podcasts_enabled));
    // This tests the outer result, so it means the read failed. A switch that is merely off is
    // compared with false, as above.
    EXPECT_FALSE(preferences::stored_switch(*pool, setting::podcasts_enabled));
    // A failed read counts as no row where the reader takes the default.
    EXPECT_TRUE(preferences::read_switch(*pool, setting::enrichment_fill_genres));
}

// The statements given with a key written in take it, and the table, from the row.
TEST(SettingStatement, TheRowsKeyAndTableAreWrittenIn) {
    // The quotation marks belong to the statement, and only the marker between them is replaced.
    EXPECT_EQ(preferences::with_key_written_in("UPDATE profile_setting SET value = ? WHERE key = '{key}'", setting::volume),
              "UPDATE profile_setting SET value = ? WHERE key = 'player.volume'");
    EXPECT_EQ(preferences::with_key_written_in("no marker", setting::volume), "no marker");
    // Every marker is replaced, not just the first.
    EXPECT_EQ(preferences::with_key_written_in("{key}/{key}", setting::volume), "player.volume/player.volume");
    // Here the helper adds the table, the condition and the quotation marks. The table follows the
    // row: app.last_profile_id is in app_setting, player.shuffle in profile_setting.
    EXPECT_EQ(preferences::where_key_written_in("DELETE", setting::last_profile_id),
              "DELETE FROM app_setting WHERE key = 'app.last_profile_id'");
    // The brackets make it a subquery that can stand as a value inside a larger statement; SQL
    // gives NULL for it when there is no row.
    EXPECT_EQ(preferences::value_column_written_in(setting::shuffle),
              "(SELECT value FROM profile_setting WHERE key = 'player.shuffle')");
}

}  // namespace
}  // namespace larkspin
