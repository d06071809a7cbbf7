// Every foreign key of both migrated schemas can find its child rows through an
// index. Deleting or updating a parent row makes SQLite look up the children by
// the referencing columns; without an index led by them each parent row reads
// the whole child table (removing a folder of tracks read a playlist's entries
// once per track).
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/db/sqlite.hpp"
#include "support/migration_folder.hpp"
#include "support/schema_dump.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

struct ForeignKey {
    std::string table;
    std::string parent;
    std::vector<std::string> columns;  // in key order
};

struct Index {
    std::string name;
    std::vector<std::optional<std::string>> columns;  // none for an expression
    std::optional<std::string> where;                 // normalised condition of a partial index
};

std::vector<std::vector<std::optional<std::string>>> rows_of(db::SqliteConnection& conn, const std::string& sql,
                                                             int width) {
    std::vector<std::vector<std::optional<std::string>>> rows;
    auto stmt = conn.prepare(sql);
    EXPECT_TRUE(stmt) << sql << ": " << stmt.error().message;
    if (!stmt) return rows;
    while (true) {
        auto row = stmt->step();
        EXPECT_TRUE(row) << sql << ": " << row.error().message;
        if (!row || !*row) return rows;
        auto& out = rows.emplace_back();
        for (int i = 0; i < width; ++i) out.push_back(stmt->column_text(i));
    }
}

std::string sql_text(const std::string& name) { return "'" + name + "'"; }

std::vector<std::string> tables_of(db::SqliteConnection& conn) {
    std::vector<std::string> names;
    for (const auto& row : rows_of(conn,
                                   "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                                   "AND sql NOT LIKE 'CREATE VIRTUAL TABLE%' ORDER BY name",
                                   1)) {
        names.push_back(*row[0]);
    }
    return names;
}

std::vector<ForeignKey> foreign_keys_of(db::SqliteConnection& conn, const std::string& table) {
    // id, seq, table, from: one row per column of each key, seq giving its place.
    std::map<std::string, std::map<int, std::string>> columns;
    std::map<std::string, std::string> parents;
    for (const auto& row :
         rows_of(conn, "SELECT id, seq, \"table\", \"from\" FROM pragma_foreign_key_list(" + sql_text(table) + ")", 4)) {
        columns[*row[0]][std::stoi(*row[1])] = *row[3];
        parents[*row[0]] = *row[2];
    }
    std::vector<ForeignKey> keys;
    for (const auto& [id, by_seq] : columns) {
        ForeignKey key{table, parents[id], {}};
        for (const auto& [seq, column] : by_seq) key.columns.push_back(column);
        keys.push_back(std::move(key));
    }
    return keys;
}

// The normalised condition of a partial index; text that no key matches when
// it cannot be read.
std::string partial_condition(db::SqliteConnection& conn, const std::string& index) {
    const auto rows = rows_of(conn, "SELECT sql FROM sqlite_master WHERE type = 'index' AND name = " + sql_text(index), 1);
    if (rows.empty() || !rows[0][0]) return "(unreadable)";
    const std::string& sql = *rows[0][0];
    static const std::regex where_word(R"(\bWHERE\b)", std::regex::icase);
    std::smatch found;
    if (!std::regex_search(sql, found, where_word)) return "(unreadable)";
    return test::normalise_sql(sql.substr(static_cast<std::size_t>(found.position(0) + found.length(0))));
}

std::vector<Index> indexes_of(db::SqliteConnection& conn, const std::string& table) {
    std::vector<Index> indexes;
    for (const auto& row :
         rows_of(conn, "SELECT name, partial FROM pragma_index_list(" + sql_text(table) + ")", 2)) {
        Index index{*row[0], {}, std::nullopt};
        for (const auto& column :
             rows_of(conn, "SELECT name FROM pragma_index_info(" + sql_text(index.name) + ") ORDER BY seqno", 1)) {
            index.columns.push_back(column[0]);
        }
        if (row[1] == "1") index.where = partial_condition(conn, index.name);
        indexes.push_back(std::move(index));
    }
    return indexes;
}

// The column an INTEGER PRIMARY KEY makes the rowid: the table's own b-tree is
// then the index led by it.
std::optional<std::string> rowid_column(db::SqliteConnection& conn, const std::string& table) {
    const auto rows = rows_of(conn, "SELECT name, upper(type) FROM pragma_table_info(" + sql_text(table) + ") WHERE pk > 0", 2);
    const bool without_rowid = !rows_of(conn,
                                        "SELECT 1 FROM sqlite_master WHERE name = " + sql_text(table) +
                                            " AND sql LIKE '%WITHOUT ROWID%'",
                                        1)
                                    .empty();
    if (rows.size() != 1 || without_rowid || rows[0][1] != "INTEGER") return std::nullopt;
    return rows[0][0];
}

// Whether the index's first columns are exactly the key's columns (in any
// order), and a partial index's condition holds for every child row the key
// looks up. A lookup by "column = ?" implies only that the column is not NULL,
// so that is the one condition that keeps a partial index usable.
bool leads(const Index& index, const ForeignKey& key) {
    if (index.columns.size() < key.columns.size()) return false;
    std::multiset<std::string> leading;
    for (std::size_t i = 0; i < key.columns.size(); ++i) {
        if (!index.columns[i]) return false;
        leading.insert(*index.columns[i]);
    }
    if (leading != std::multiset<std::string>(key.columns.begin(), key.columns.end())) return false;
    if (!index.where) return true;
    for (const auto& column : key.columns) {
        if (*index.where == test::normalise_sql(column + " IS NOT NULL")) return true;
    }
    return false;
}

// The foreign keys of the database whose columns lead no index, as readable lines.
std::vector<std::string> unindexed_foreign_keys(db::SqliteConnection& conn) {
    std::vector<std::string> missing;
    for (const auto& table : tables_of(conn)) {
        const auto indexes = indexes_of(conn, table);
        const auto rowid = rowid_column(conn, table);
        for (const auto& key : foreign_keys_of(conn, table)) {
            const bool by_rowid = rowid && key.columns == std::vector<std::string>{*rowid};
            const bool indexed =
                by_rowid || std::any_of(indexes.begin(), indexes.end(), [&](const auto& i) { return leads(i, key); });
            if (indexed) continue;
            std::string line = table + " (";
            for (std::size_t i = 0; i < key.columns.size(); ++i) line += (i ? ", " : "") + key.columns[i];
            missing.push_back(line + ") -> " + key.parent);
        }
    }
    return missing;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += "  " + line + "\n";
    return text;
}

TEST(ForeignKeyIndexes, EveryReferencingColumnOfBothSchemasLeadsAnIndex) {
    auto folder = test::migrated_databases();
    ASSERT_TRUE(folder) << folder.error();
    for (const char* file : {"app.db", "data.db"}) {
        auto conn = db::SqliteConnection::open_existing(*folder / file);
        ASSERT_TRUE(conn) << conn.error().message;
        const auto missing = unindexed_foreign_keys(**conn);
        EXPECT_TRUE(missing.empty()) << file << ": foreign keys whose columns lead no index:\n" << joined(missing);
    }
}

// The check itself, on a small schema that holds each way a key can be served
// or missed.
TEST(ForeignKeyIndexes, TheCheckTellsServedKeysFromMissedOnes) {
    test::TempDir dir;
    auto conn = db::SqliteConnection::open(dir.path() / "keys.db");
    ASSERT_TRUE(conn) << conn.error().message;
    auto made = (*conn)->exec(R"sql(
        CREATE TABLE parent (id INTEGER PRIMARY KEY, a INTEGER, b INTEGER, UNIQUE (a, b));
        -- served: the rowid, a leading index column, a composite key by a
        -- unique constraint in another order, a partial index on NOT NULL
        CREATE TABLE by_rowid (id INTEGER PRIMARY KEY REFERENCES parent(id) ON DELETE CASCADE);
        CREATE TABLE by_index (x INTEGER REFERENCES parent(id), y INTEGER);
        CREATE INDEX idx_by_index ON by_index (x, y);
        CREATE TABLE by_unique (a INTEGER, b INTEGER, UNIQUE (b, a), FOREIGN KEY (a, b) REFERENCES parent(a, b));
        CREATE TABLE by_partial (x INTEGER REFERENCES parent(id) ON DELETE SET NULL);
        CREATE INDEX idx_by_partial ON by_partial (x) WHERE x IS NOT NULL;
        -- missed: a second column only, another partial condition, half a composite key
        CREATE TABLE second_column (y INTEGER, x INTEGER REFERENCES parent(id), PRIMARY KEY (y, x));
        CREATE TABLE other_condition (x INTEGER REFERENCES parent(id), live INTEGER);
        CREATE INDEX idx_other_condition ON other_condition (x) WHERE live = 1;
        CREATE TABLE half_key (a INTEGER, b INTEGER, FOREIGN KEY (a, b) REFERENCES parent(a, b));
        CREATE INDEX idx_half_key ON half_key (a);
    )sql");
    ASSERT_TRUE(made) << made.error().message;
    EXPECT_EQ(unindexed_foreign_keys(**conn),
              (std::vector<std::string>{"half_key (a, b) -> parent", "other_condition (x) -> parent",
                                        "second_column (x) -> parent"}));
}

}  // namespace
}  // namespace larkspin
