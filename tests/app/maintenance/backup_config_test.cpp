// The backup settings as stored text reads them (defaults, clamps, booleans),
// the writes with their clamps and wake-up, and the argument's reader.
#include <gtest/gtest.h>

#include "app/maintenance/backup_config.hpp"
#include "app/maintenance/backup_signal.hpp"
#include "core/base/clock.hpp"
#include "app/commands/backup/backup_commands.hpp"
#include "core/wire/codec.hpp"
#include "maintenance_fixture.hpp"

namespace larkspin::backup {
namespace {

// store() puts raw text into app_setting, past the clamps of set_config(), and read() gives what
// read_config() makes of it. Tests can so cover values that saving would never produce.
class BackupConfigTest : public test::MaintenanceFixture {
protected:
    // Key and value are pasted into the SQL, so neither may contain a single quote. OR REPLACE
    // lets a loop store the same key repeatedly. The type is 'string' even for numbers, so the
    // cases show that reading goes by the text.
    void store(const std::string& key, const std::string& value) {
        exec("INSERT OR REPLACE INTO app_setting (key, value, value_type, updated_at) VALUES ('" + key + "', '" + value +
             "', 'string', 1)");
    }
    // A failed read marks the test as failed and goes on with a default-built config, so callers
    // need no check of their own.
    BackupConfig read() {
        auto c = read_config(*state);
        EXPECT_TRUE(c) << c.error().to_string();
        return c.value_or(BackupConfig{});
    }
};

TEST_F(BackupConfigTest, NoRowsGiveTheDefaults) {
    const auto c = read();
    // Comparing the whole JSON also fixes the field names and their order. An empty folder is
    // reported as empty, with the place used instead in default_folder.
    EXPECT_EQ(wire::to_json(c), R"({"enabled":false,"interval_days":7,"folder":"","retention":5,)"
                                R"("include_metadata_artwork":true,"last_run_at":0,"default_folder":")" +
                                    (state->paths().data_root() / "backups").string() + "\"}");
}

TEST_F(BackupConfigTest, StoredTextReadsWithTheDefaultsAndClamps) {
    struct Case {
        const char* key;
        const char* value;
        // A pointer to member lets one table cover three fields; the loop applies it to a fresh
        // read().
        std::int64_t BackupConfig::*field;
        std::int64_t expected;
    };
    // Text that is no whole number gives the default, and only a parsed number is clamped: "365"
    // becomes 90, while twenty nines overflow 64 bits and give 7, not 90. last_run_at has no lower
    // clamp, so -5 stays.
    const Case ints[] = {
        {"backup.interval_days", "abc", &BackupConfig::interval_days, 7},
        {"backup.interval_days", "0", &BackupConfig::interval_days, 1},
        {"backup.interval_days", "+12", &BackupConfig::interval_days, 12},
        {"backup.interval_days", "-3", &BackupConfig::interval_days, 1},
        {"backup.interval_days", "365", &BackupConfig::interval_days, 90},
        {"backup.interval_days", "+", &BackupConfig::interval_days, 7},
        {"backup.interval_days", "99999999999999999999", &BackupConfig::interval_days, 7},
        {"backup.retention", "", &BackupConfig::retention, 5},
        {"backup.retention", "100", &BackupConfig::retention, 50},
        {"backup.retention", "3", &BackupConfig::retention, 3},
        {"backup.last_run_at", "-5", &BackupConfig::last_run_at, -5},
    };
    for (const auto& c : ints) {
        store(c.key, c.value);
        EXPECT_EQ(read().*c.field, c.expected) << c.key << "=" << c.value;
    }
    // Only "1" and "true" in small letters switch a setting on. Other stored text means off, even
    // for include_metadata_artwork, whose default without a row is true.
    const std::pair<const char*, bool> bools[] = {{"TRUE", false}, {"1", true}, {"true", true}, {"yes", false}, {"", false}};
    for (const auto& [text, on] : bools) {
        store("backup.enabled", text);
        store("backup.include_metadata_artwork", text);
        EXPECT_EQ(read().enabled, on) << text;
        EXPECT_EQ(read().include_metadata_artwork, on) << text;
    }
}

TEST_F(BackupConfigTest, AValueThatIsNotTextKeepsItsKeysDefault) {
    // Blobs whose bytes spell "1" and "30", and a text that is not UTF-8: each of
    // those rows is unreadable, while the readable row beside them still applies.
    exec("INSERT INTO app_setting (key, value, value_type, updated_at) VALUES "
         "('backup.enabled', X'31', 'bool', 1), ('backup.interval_days', X'3330', 'int', 1), "
         "('backup.folder', CAST(X'2F6D6E74FF' AS TEXT), 'string', 1), ('backup.retention', '3', 'int', 1)");
    const auto c = read();
    // Taking the blob bytes as text would give true here and 30 days below.
    EXPECT_FALSE(c.enabled);
    EXPECT_EQ(c.interval_days, 7);
    EXPECT_EQ(c.folder, "");
    EXPECT_EQ(c.retention, 3);
}

TEST_F(BackupConfigTest, SavingClampsWritesTypesAndWakesTheSchedule) {
    BackupSignal signal;
    // Fixes the time that the updated_at values below are compared with.
    clock::ScopedTestClock at(1'700'000'000'000);
    ASSERT_TRUE(set_config(*state, signal, BackupConfigInput{true, 1000, "/mnt/backups", 80, false}));
    EXPECT_EQ(signal.generation(), 1u);
    EXPECT_TRUE(signal.take_permit()) << "the permit waits for the schedule";
    EXPECT_FALSE(signal.take_permit()) << "one permit only";
    // The ordered subquery gives group_concat a steady order. 1000 days were stored as 90 and a
    // retention of 80 as 50, so the clamps apply before writing. There is no last_run_at row,
    // because saving the settings does not touch it.
    EXPECT_EQ(text("SELECT group_concat(key || '=' || value || ':' || value_type || '@' || updated_at, ' ') FROM "
                   "(SELECT * FROM app_setting WHERE key LIKE 'backup.%' ORDER BY key)"),
              "backup.enabled=true:bool@1700000000000 backup.folder=/mnt/backups:string@1700000000000 "
              "backup.include_metadata_artwork=false:bool@1700000000000 backup.interval_days=90:int@1700000000000 "
              "backup.retention=50:int@1700000000000");
    // The low end: 0 and -5 both become 1. The empty folder is stored as it is and turned into a
    // path only by target_folder().
    ASSERT_TRUE(set_config(*state, signal, BackupConfigInput{false, 0, "", -5, true}));
    EXPECT_EQ(signal.generation(), 2u);
    const auto c = read();
    EXPECT_EQ(c.interval_days, 1);
    EXPECT_EQ(c.retention, 1);
    EXPECT_EQ(c.folder, "");
    EXPECT_EQ(target_folder(c), state->paths().data_root() / "backups");
}

TEST_F(BackupConfigTest, TheCommandsReadTheArgumentWholeBeforeWriting) {
    commands::register_backup_commands(h.table);
    // Saving needs a BackupSignal to wake, so one is managed by the app before the commands are
    // called.
    h.app->state->manage(std::make_shared<BackupSignal>());
    // One missing field refuses the whole argument, and the count below shows that none of the
    // four given values was stored.
    const auto refused =
        h.call("set_backup_config", R"({"input":{"enabled":true,"interval_days":3,"folder":"","retention":2}})");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.json.find("missing field `include_metadata_artwork`"), std::string::npos) << refused.json;
    EXPECT_EQ(text("SELECT COUNT(*) FROM app_setting WHERE key LIKE 'backup.%'"), "0");

    // The same input as an array, its values taken by position in the order of the struct's
    // fields.
    const auto saved = h.call("set_backup_config", R"({"input":[true,3,"",2,false]})");
    EXPECT_TRUE(saved.ok) << saved.json;
    EXPECT_EQ(saved.json, "null");
    const auto got = h.call("get_backup_config");
    // Only the start is compared, since default_folder comes last and depends on the temporary
    // folder.
    EXPECT_TRUE(got.json.starts_with(
        R"({"enabled":true,"interval_days":3,"folder":"","retention":2,"include_metadata_artwork":false,"last_run_at":0,)"))
        << got.json;
}

}  // namespace
}  // namespace larkspin::backup
