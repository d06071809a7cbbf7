// The manifest's reader and the scrub rules on small databases: which rules
// apply to which schema, which force the copy to be compacted, and the setting
// that decides whether the shared artwork travels.
#include <gtest/gtest.h>

#include "app/profiles/archive/export.hpp"
#include "app/profiles/archive/manifest.hpp"
#include "app/profiles/archive/scrub.hpp"
#include "app/state/app_state.hpp"
#include "core/db/sqlite.hpp"
#include "core/wire/codec.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::profiles::archive {
namespace {

// A manifest may come as an object, read by key, or as an array, read by position in the order
// version, app version, name, source id, export time. The first object carries an unknown
// `written_by` key and must still read. The second lacks `source_profile_id` and must fail by
// naming it; the array of 4 values fails on its length, the one of 5 reads.
TEST(ArchiveManifestReader, KeysAreReadByNameWithTheirRules) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"archive_version":1,"app_version":"2.5.0","profile_name":"A","source_profile_id":3,)"
         R"("exported_at":"t","written_by":"a later build"})",
         ""},
        {R"({"archive_version":1,"app_version":"2.5.0","profile_name":"A","exported_at":"t"})",
         "missing field `source_profile_id`"},
        {R"([1,"2.4.0","A",3])", "invalid length 4, expected struct ArchiveManifest with 5 elements"},
        {R"([1,"2.4.0","A",3,"t"])", ""},
    };
    for (const auto& [text, error] : cases) {
        auto read = wire::from_json<ArchiveManifest>(text);
        // An empty text marks a case that must read. Otherwise the text is searched for inside the
        // error, so the words around it are left open.
        if (*error == '\0') {
            EXPECT_TRUE(read) << text << ": " << read.error();
        } else {
            ASSERT_FALSE(read) << text;
            EXPECT_NE(read.error().find(error), std::string::npos) << read.error();
        }
    }
    // The time is in milliseconds: 1,766,000,000 seconds after the epoch is 19:33:20 UTC on
    // 2025-12-17. The whole text is compared, so key order, the two-space indent and the lack of a
    // final newline are fixed too.
    EXPECT_EQ(manifest_text(manifest_for("A", 3, 1'766'000'000'000)),
              "{\n  \"archive_version\": 1,\n  \"app_version\": \"2.4.0\",\n  \"profile_name\": \"A\",\n"
              "  \"source_profile_id\": 3,\n  \"exported_at\": \"2025-12-17T19:33:20+00:00\"\n}");
}

// strip_untravelled() must pass over tables a database lacks, and its answer says whether the copy
// needs compacting. SQLite can keep deleted bytes in the file until a VACUUM, so removing a real
// secret answers true, while dropping the podcast switch, or finding only NULL secrets, answers
// false.
TEST(ScrubRules, EachSchemaGetsTheRulesItHasTables) {
    struct Case {
        const char* what;
        const char* schema;
        bool forces_vacuum;
        const char* left;  // what a check query still finds afterwards
    };
    const Case cases[] = {
        {"no tables at all", "CREATE TABLE other (x)", false, "SELECT COUNT(*) FROM other"},
        {"only the podcast switch", "CREATE TABLE profile_setting (key TEXT, value TEXT);"
                                    "INSERT INTO profile_setting VALUES ('podcasts.enabled', 'true'), ('k', 'v')",
         false, "SELECT group_concat(key) FROM profile_setting"},
        {"a secret without podcast tables", "CREATE TABLE network_source (name TEXT, secret TEXT);"
                                            "INSERT INTO network_source VALUES ('nas', 'pw'), ('open', NULL)",
         true, "SELECT COUNT(secret) FROM network_source"},
        {"nothing to strip", "CREATE TABLE network_source (name TEXT, secret TEXT);"
                             "INSERT INTO network_source VALUES ('open', NULL)",
         false, "SELECT COUNT(*) FROM network_source"},
    };
    test::TempDir tmp;
    int n = 0;
    for (const auto& c : cases) {
        // A new file per case, db0.sqlite, db1.sqlite and so on, because two of the cases create
        // the same `network_source` table.
        const auto file = tmp.path() / ("db" + std::to_string(n++) + ".sqlite");
        auto conn = db::SqliteConnection::open(file);
        ASSERT_TRUE(conn);
        ASSERT_TRUE((*conn)->exec(c.schema)) << c.what;
        auto stripped = strip_untravelled(**conn);
        ASSERT_TRUE(stripped) << c.what << ": " << stripped.error().to_string();
        EXPECT_EQ(*stripped, c.forces_vacuum) << c.what;
        auto stmt = (*conn)->prepare(c.left);
        ASSERT_TRUE(stmt && stmt->step());
        const auto left = stmt->column_text(0).value_or("");
        // Two rows went in; `k` alone coming back shows that the switch was removed and its
        // neighbour kept.
        if (std::string_view(c.what) == "only the podcast switch") { EXPECT_EQ(left, "k"); }
        // COUNT(secret) skips NULL: it would be 1 for `nas` before the call, so 0 means the
        // password is gone.
        if (std::string_view(c.what) == "a secret without podcast tables") { EXPECT_EQ(left, "0"); }
    }
}

TEST(IncludeMetadataArtwork, OnWithoutARowOrForOneAndTrueOnly) {
    test::TempDir tmp;
    auto state = AppState::build(AppPaths::create(tmp.path() / "data"));
    ASSERT_TRUE(state);
    auto& pool = (*state)->app_pool();
    // Asked before the loop writes the row, so this is the answer for a missing setting.
    EXPECT_TRUE(*include_metadata_artwork(pool));
    const std::pair<const char*, bool> cases[] = {{"true", true}, {"1", true}, {"false", false}, {"0", false},
                                                  {"yes", false}, {"TRUE", false}, {"", false}};
    // The match is exact: `TRUE` and an empty value both turn the artwork off, although a missing
    // row leaves it on.
    for (const auto& [value, on] : cases) {
        ASSERT_TRUE(pool.with_connection([&](db::SqliteConnection& c) {
            return c.execute("INSERT OR REPLACE INTO app_setting (key, value, value_type, updated_at) VALUES "
                             "('backup.include_metadata_artwork', ?, 'bool', 1)",
                             std::string(value));
        }));
        EXPECT_EQ(*include_metadata_artwork(pool), on) << value;
    }
}

}  // namespace
}  // namespace larkspin::profiles::archive
