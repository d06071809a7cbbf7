#pragma once
// A canonical text form of a database schema, written so a person can produce
// it by hand from a table description and compare it with a real database.
//
// One block per table, lines in this order (two-space indent inside a block):
//
//   table <name>
//     without_rowid                          only for WITHOUT ROWID tables
//     column <name> <type> notnull=<0|1> default=<text> pk=<n>[ collate=<name>][ generated]
//     unique (<col>, <col>)                  UNIQUE constraints, sorted
//     check <expr>                           CHECK constraints, in declaration order
//     fk <col>, <col> -> <table>(<col>, <col>) on_update=<action> on_delete=<action>   sorted
//     index <name> unique=<0|1> (<col>, <col>)[ where <expr>]                          sorted by name
//     trigger <name> <BEFORE|AFTER|INSTEAD OF> <INSERT|DELETE|UPDATE[ OF <col>, <col>]>   sorted by name
//   virtual <name> USING <module>(<args>)    a virtual table: one line, its CREATE text
//
// - Columns come in table order (columns added later come last). <type> is the
//   declared type as written ("-" when none); default= is the declared default
//   text exactly as written ('main', 0, CURRENT_TIMESTAMP, (unixepoch())) and
//   empty when there is none; pk is the column's position in the primary key
//   (0 = not part of it); collate= appears only when the column declares one.
// - Indexes SQLite makes for PRIMARY KEY are not shown (pk= says it), those it
//   makes for UNIQUE constraints are the "unique" lines. Index columns carry
//   " COLLATE <name>" only when it differs from the column's own collation, and
//   " DESC" when descending; an expression column is shown as written.
// - fk names the parent's columns even when the declaration leaves them implied.
// - Expressions (check, where, expression columns, virtual table text) are
//   normalised: tokens separated by one space, except none after "(", none
//   before ")" or ",", none around ".", and none before "(" that follows a
//   name which is not a keyword (a function call: "length(x)"); keywords are
//   upper case; quoted strings and names stay as written; comments are dropped.
//   So "CHECK(kind in ('a','b'))" reads "check kind IN ('a', 'b')".
// - SQLite's own tables and FTS5 shadow tables (<fts>_data, _idx, _content,
//   _docsize, _config) are left out.
//
// A schema file is a set of such blocks separated by blank lines; lines
// starting with "#" are comments.
#include <map>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

struct sqlite3;

namespace larkspin::test {

// The block of one table or virtual table; empty when there is no such table.
std::string dump_table(sqlite3* db, std::string_view table);

// Every table of the main schema, by name.
std::map<std::string, std::string> dump_schema(sqlite3* db);

// The blocks of a schema file, by table name. Fails on a block that does not
// start with "table " or "virtual ", or on a name given twice.
tl::expected<std::map<std::string, std::string>, std::string> parse_schema_text(std::string_view text);

// Reads and parses a schema file.
tl::expected<std::map<std::string, std::string>, std::string> read_schema_file(const std::string& path);

// A line diff for test output: "  " same, "- " only in expected, "+ " only in actual.
std::string line_diff(std::string_view expected, std::string_view actual);

// The canonical form of an SQL expression, as described above.
std::string normalise_sql(std::string_view sql);

}  // namespace larkspin::test
