#include "core/db/reference_actions.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/db/sqlite.hpp"

namespace larkspin::db {

namespace {

// The references to one table, from every table of the main schema.
constexpr std::string_view kReferencesTo =
    "SELECT m.name, r.\"from\", r.\"to\", r.on_delete, r.seq FROM main.sqlite_master m,"
    " pragma_foreign_key_list(m.name) r WHERE m.type = 'table' AND r.\"table\" = ?1 COLLATE NOCASE";

// The one-column primary key of a table.
constexpr std::string_view kKeyColumn = "SELECT name FROM pragma_table_info(?1) WHERE pk = 1";

struct Reference {
    std::string table;
    std::string column;
    std::string parent_column;  // "rowid" when the reference names the parent's key
    std::string on_delete;
};

// Table and column names come from our own schema, never from outside input;
// quoting keeps any name a name.
std::string sql_identifier(std::string_view name) {
    std::string out = "\"";
    for (const char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + '"';
}

DatabaseError reference_error(std::string message) {
    DatabaseError error;
    error.message = std::move(message);
    return error;
}

// Whether any of the tables in `others` (other than `table` itself) refers to `table`.
tl::expected<bool, DatabaseError> references_from_tables(SqliteConnection& conn, const std::string& table,
                                                         const std::vector<Reference>& others) {
    auto stmt = conn.bound(kReferencesTo, table);
    if (!stmt) return tl::unexpected(stmt.error());
    for (;;) {
        auto more = (*stmt)->step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) return false;
        const auto from = (*stmt)->column_text(0).value_or("");
        if (from != table && std::any_of(others.begin(), others.end(),
                                         [&](const Reference& other) { return other.table == from; }))
            return true;
    }
}

tl::expected<std::vector<Reference>, DatabaseError> references_to(SqliteConnection& conn, std::string_view parent) {
    auto stmt = conn.bound(kReferencesTo, std::string(parent));
    if (!stmt) return tl::unexpected(stmt.error());
    std::vector<Reference> found;
    for (;;) {
        auto more = (*stmt)->step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) break;
        if ((*stmt)->column_int64(4) != 0)
            return tl::unexpected(reference_error("a reference over several columns to " + std::string(parent)));
        found.push_back({(*stmt)->column_text(0).value_or(""), (*stmt)->column_text(1).value_or(""),
                         (*stmt)->column_text(2).value_or("rowid"), (*stmt)->column_text(3).value_or("")});
    }
    // A table that another referencing table points at goes last, so its rows are
    // deleted after the rows that would otherwise be set to NULL on its account.
    std::vector<std::pair<bool, Reference>> ordered;
    for (auto& ref : found) {
        auto inner = references_from_tables(conn, ref.table, found);
        if (!inner) return tl::unexpected(inner.error());
        ordered.emplace_back(*inner, std::move(ref));
    }
    std::stable_partition(ordered.begin(), ordered.end(), [](const auto& entry) { return !entry.first; });
    found.clear();
    for (auto& entry : ordered) found.push_back(std::move(entry.second));
    return found;
}

tl::expected<void, DatabaseError> apply_actions_where(SqliteConnection& conn, std::string_view parent,
                                                      const std::string& parent_where, std::int64_t value);

// The rows of `ref.table` that point at the parent rows chosen by `parent_where`.
std::string referencing_where(const Reference& ref, std::string_view parent, const std::string& parent_where) {
    return sql_identifier(ref.column) + " IN (SELECT " + sql_identifier(ref.parent_column) + " FROM main." + sql_identifier(parent) +
           " WHERE " + parent_where + ")";
}

// Whether the table holds no row at all: then nothing in it refers to the set,
// and the set's rows need not be listed for it (a listing of every track of a
// library for each empty table that could refer to them).
tl::expected<bool, DatabaseError> table_is_empty(SqliteConnection& conn, const std::string& table) {
    auto any = conn.bound("SELECT 1 FROM " + table + " LIMIT 1");
    if (!any) return tl::unexpected(any.error());
    auto found = (*any)->step();
    if (!found) return tl::unexpected(found.error());
    return !*found;
}

tl::expected<void, DatabaseError> apply_one(SqliteConnection& conn, const Reference& ref, const std::string& where,
                                            std::int64_t value) {
    const std::string table = "main." + sql_identifier(ref.table);
    auto empty = table_is_empty(conn, table);
    if (!empty) return tl::unexpected(empty.error());
    if (*empty) return {};
    if (ref.on_delete == "CASCADE") {
        if (auto children = apply_actions_where(conn, ref.table, where, value); !children) return children;
        return conn.execute("DELETE FROM " + table + " WHERE " + where, value);
    }
    if (ref.on_delete == "SET NULL")
        return conn.execute("UPDATE " + table + " SET " + sql_identifier(ref.column) + " = NULL WHERE " + where, value);
    if (ref.on_delete == "SET DEFAULT")
        return conn.execute("UPDATE " + table + " SET " + sql_identifier(ref.column) + " = DEFAULT WHERE " + where, value);
    auto left = conn.bound("SELECT 1 FROM " + table + " WHERE " + where + " LIMIT 1", value);
    if (!left) return tl::unexpected(left.error());
    auto found = (*left)->step();
    if (!found) return tl::unexpected(found.error());
    if (*found) return tl::unexpected(reference_error("FOREIGN KEY constraint failed: " + ref.table + " still refers"));
    return {};
}

tl::expected<void, DatabaseError> apply_actions_where(SqliteConnection& conn, std::string_view parent,
                                                      const std::string& parent_where, std::int64_t value) {
    auto refs = references_to(conn, parent);
    if (!refs) return tl::unexpected(refs.error());
    for (const auto& ref : *refs)
        if (auto done = apply_one(conn, ref, referencing_where(ref, parent, parent_where), value); !done) return done;
    return {};
}

}  // namespace

tl::expected<void, DatabaseError> apply_delete_actions(SqliteConnection& conn, std::string_view parent,
                                                       std::int64_t key) {
    auto refs = references_to(conn, parent);
    if (!refs) return tl::unexpected(refs.error());
    auto key_column = conn.bound(kKeyColumn, std::string(parent));
    if (!key_column) return tl::unexpected(key_column.error());
    auto has_key = (*key_column)->step();
    if (!has_key) return tl::unexpected(has_key.error());
    const std::string key_name = *has_key ? (*key_column)->column_text(0).value_or("") : std::string();
    for (const auto& ref : *refs) {
        if (ref.parent_column != "rowid" && ref.parent_column != key_name)
            return tl::unexpected(reference_error(ref.table + " refers to " + std::string(parent) + "." +
                                                  ref.parent_column + ", not its key"));
        if (auto done = apply_one(conn, ref, sql_identifier(ref.column) + " = ?1", key); !done) return done;
    }
    return {};
}

}  // namespace larkspin::db
