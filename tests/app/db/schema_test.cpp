// The schema each migration set leaves in a fresh database, compared with the
// hand-written descriptions in schema/*.schema (format: support/schema_dump.hpp).
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/db/sqlite.hpp"
#include "support/dirs.hpp"
#include "support/migration_folder.hpp"
#include "support/schema_dump.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

// Schemas are compared as text, table by table, in both directions. For each entry of kSets the
// fixture runs the migrations on a new database and keeps a dump of the result. One test then
// looks for every described table in the dump, and the other for every dumped table in the
// descriptions. The separate SchemaDump tests check the dump and the parser against a small
// schema, since the comparison is worth no more than these two are.
const std::filesystem::path kGoldenDir = test::source_dir() / "tests/app/db/schema";

// One migration folder and the description files that cover it together. The name also becomes
// part of the test name, where gtest allows only letters, digits and underscores.
struct SchemaSet {
    const char* name;
    std::filesystem::path migrations;
    std::vector<std::string> golden_files;
};

// Names the set in gtest's messages instead of dumping its bytes.
void PrintTo(const SchemaSet& set, std::ostream* os) { *os << set.name; }

// The profile set is described in two files, and each of its tables belongs in just one of them. A
// new description file takes effect only once it is listed here.
const SchemaSet kSets[] = {
    {"app", test::app_migrations_dir(), {"app.schema"}},
    {"profile", test::profile_migrations_dir(), {"profile_core.schema", "profile_sync.schema"}},
};

// A fresh database with every migration of the set applied, dumped.
class SchemaTest : public ::testing::TestWithParam<SchemaSet> {
protected:
    // A skip or a failed assertion in here keeps the test body from running, so the tests can rely
    // on actual_ being filled.
    void SetUp() override {
        const auto& set = GetParam();
        if (!std::filesystem::is_directory(set.migrations)) {
            GTEST_SKIP() << "no migration folder yet: " << set.migrations;
        }
        // The connection is local to SetUp: the tests work only on the dumped text and never query
        // the database.
        auto conn = db::SqliteConnection::open(dir_.path() / "schema.db");
        ASSERT_TRUE(conn) << conn.error().message;
        auto applied = test::apply_migration_folder(**conn, set.migrations);
        ASSERT_TRUE(applied) << applied.error();
        actual_ = test::dump_schema((*conn)->raw());
    }

    test::TempDir dir_;
    std::map<std::string, std::string> actual_;
};

TEST_P(SchemaTest, EveryDescribedTableMatchesTheDatabase) {
    // Counts the description files found. With none, the loop would compare nothing and the test
    // would pass, so it reports a skip instead.
    int present = 0;
    for (const auto& file : GetParam().golden_files) {
        const auto path = kGoldenDir / file;
        if (!std::filesystem::exists(path)) continue;
        ++present;
        auto golden = test::read_schema_file(path.string());
        // A missing file is passed over, but one that exists and can't be parsed is a failure.
        ASSERT_TRUE(golden) << golden.error();
        for (const auto& [table, expected] : *golden) {
            const auto found = actual_.find(table);
            // Recorded without stopping, so one run lists every table that is missing or differs.
            if (found == actual_.end()) {
                ADD_FAILURE() << file << ": table " << table << " is described but not in the database";
                continue;
            }
            EXPECT_EQ(expected, found->second)
                << file << ": table " << table << " differs (- described, + database):\n"
                << test::line_diff(expected, found->second);
        }
    }
    if (present == 0) GTEST_SKIP() << "no schema description written yet for the " << GetParam().name << " set";
}

TEST_P(SchemaTest, EveryTableOfTheDatabaseIsDescribed) {
    std::map<std::string, std::string> described;
    for (const auto& file : GetParam().golden_files) {
        const auto path = kGoldenDir / file;
        if (!std::filesystem::exists(path)) {
            // All the files are needed here. With one absent, its tables would be reported as
            // undescribed although nothing is wrong with them.
            GTEST_SKIP() << file << " not written yet; the completeness check waits for it";
        }
        auto golden = test::read_schema_file(path.string());
        ASSERT_TRUE(golden) << golden.error();
        for (const auto& [table, text] : *golden) {
            // emplace() doesn't insert when the key exists, so its false result reveals a table
            // described in both files.
            EXPECT_TRUE(described.emplace(table, file).second) << table << " is described in two files";
        }
    }
    for (const auto& [table, text] : actual_) {
        EXPECT_TRUE(described.count(table)) << "table " << table << " is in the database but described nowhere:\n"
                                            << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, SchemaTest, ::testing::ValuesIn(kSets),
                         [](const auto& info) { return std::string(info.param.name); });

// The dump format itself, on a small database whose description is written by hand.
TEST(SchemaDump, DescribesColumnsConstraintsIndexesAndTriggers) {
    test::TempDir dir;
    auto conn = db::SqliteConnection::open(dir.path() / "dump.db");
    ASSERT_TRUE(conn) << conn.error().message;
    // The spacing and letter case are uneven on purpose, to show what the dump normalises: n>=-1
    // becomes n >= -1, in becomes IN, and the runs of blanks in the WHERE clause shrink to one.
    // The foreign key names no column, yet the dump must give album(id).
    auto made = (*conn)->exec(R"sql(
        CREATE TABLE album (id INTEGER PRIMARY KEY, title TEXT NOT NULL COLLATE NOCASE);
        CREATE TABLE track (
            id INTEGER PRIMARY KEY,
            album_id INTEGER REFERENCES album ON DELETE SET NULL,
            title TEXT NOT NULL DEFAULT '',
            kind TEXT NOT NULL DEFAULT 'main' CHECK(kind in ('main','extra')),
            n INTEGER,
            UNIQUE (album_id, n),
            CHECK ((album_id IS NOT NULL)+(n IS NOT NULL) = 1 OR n>=-1)
        );
        CREATE INDEX idx_track_title ON track(title COLLATE NOCASE, n DESC) WHERE  album_id   IS NOT NULL;
        CREATE INDEX idx_track_lower ON track(lower(title));
        CREATE TRIGGER track_au AFTER UPDATE OF title, n ON track BEGIN SELECT 1; END;
        CREATE TABLE kv (k TEXT PRIMARY KEY, v) WITHOUT ROWID;
        CREATE VIRTUAL TABLE track_fts USING fts5(title,  content='',tokenize='unicode61');
        CREATE INDEX idx_album_title ON album(title);
    )sql");
    ASSERT_TRUE(made) << made.error().message;

    const auto schema = test::dump_schema((*conn)->raw());
    // Indexes are listed by name, not by creation: idx_track_lower comes before idx_track_title
    // although it was created later.
    auto expected = test::parse_schema_text(R"(
# comments and blank lines between blocks are ignored
table album
  column id INTEGER notnull=0 default= pk=1
  column title TEXT notnull=1 default= pk=0 collate=NOCASE
  index idx_album_title unique=0 (title)

table track
  column id INTEGER notnull=0 default= pk=1
  column album_id INTEGER notnull=0 default= pk=0
  column title TEXT notnull=1 default='' pk=0
  column kind TEXT notnull=1 default='main' pk=0
  column n INTEGER notnull=0 default= pk=0
  unique (album_id, n)
  check kind IN ('main', 'extra')
  check (album_id IS NOT NULL) + (n IS NOT NULL) = 1 OR n >= -1
  fk album_id -> album(id) on_update=NO ACTION on_delete=SET NULL
  index idx_track_lower unique=0 (lower(title))
  index idx_track_title unique=0 (title COLLATE NOCASE, n DESC) where album_id IS NOT NULL
  trigger track_au AFTER UPDATE OF title, n

# a WITHOUT ROWID table's key is NOT NULL whatever its declaration says
table kv
  without_rowid
  column k TEXT notnull=1 default= pk=1
  column v - notnull=0 default= pk=0

virtual track_fts USING fts5(title, content = '', tokenize = 'unicode61')
)");
    ASSERT_TRUE(expected) << expected.error();
    // The loop below visits only expected tables, so the count is what catches extra ones. FTS5
    // creates helper tables of its own, and they must not appear in the dump.
    EXPECT_EQ(schema.size(), expected->size());
    for (const auto& [table, text] : *expected) {
        const auto found = schema.find(table);
        // Has to stop the test, since the next line reads through found.
        ASSERT_NE(found, schema.end()) << table;
        EXPECT_EQ(text, found->second) << test::line_diff(text, found->second);
    }
}

// A misspelt keyword or a repeated table must be an error. If the parser skipped or overwrote such
// a block, its description would silently drop out of the comparison.
TEST(SchemaDump, SchemaTextRejectsUnknownBlocksAndRepeats) {
    EXPECT_FALSE(test::parse_schema_text("tabel x\n  column a"));
    EXPECT_FALSE(test::parse_schema_text("table x\n\ntable x\n"));
}

}  // namespace
}  // namespace larkspin
