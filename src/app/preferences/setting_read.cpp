/*
 * Reads and deletes setting rows in the application or profile table, choosing the table by scope.
 * Single rows are reached by two kinds of statement: one binds the key as a parameter, the other
 * has it written into its text by where_key_written_in. stored_texts instead fetches several rows
 * with one query. The switch readers pass the text on to switch_of and differ in what a failed
 * read becomes.
 */
#include "app/preferences/setting_read.hpp"

#include "app/preferences/setting_statement.hpp"
#include "core/db/placeholders.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/db/single_value.hpp"

namespace larkspin::preferences {
namespace {

// SQL can bind a value but not a table name, so each scope has its own statement.
constexpr std::string_view kSelectAppSetting = "SELECT value FROM app_setting WHERE key = ?";
constexpr std::string_view kSelectProfileSetting = "SELECT value FROM profile_setting WHERE key = ?";
constexpr std::string_view kDeleteAppSetting = "DELETE FROM app_setting WHERE key = ?";
constexpr std::string_view kDeleteProfileSetting = "DELETE FROM profile_setting WHERE key = ?";

constexpr std::string_view select_sql(SettingScope scope) noexcept {
    return scope == SettingScope::App ? kSelectAppSetting : kSelectProfileSetting;
}

constexpr std::string_view delete_sql(SettingScope scope) noexcept {
    return scope == SettingScope::App ? kDeleteAppSetting : kDeleteProfileSetting;
}

}  // namespace

// The key is already in the statement, so there is no parameter to bind and no key argument
// follows.
StoredText stored_text_written_in(db::SqliteConnection& conn, const Setting& row) {
    return db::optional_text(conn, where_key_written_in("SELECT value", row));
}

StoredText stored_text_written_in(db::Pool& pool, const Setting& row) {
    return db::optional_text(pool, where_key_written_in("SELECT value", row));
}

// Through the connection's statement cache: a queue edit drops the stored
// pre-shuffle order this way every time.
tl::expected<void, DatabaseError> delete_written_in(db::SqliteConnection& conn, const Setting& row) {
    auto stmt = conn.cached(where_key_written_in("DELETE", row));
    if (!stmt) return tl::unexpected(stmt.error());
    return (*stmt)->run();
}

tl::expected<void, DatabaseError> delete_written_in(db::Pool& pool, const Setting& row) {
    return pool.with_connection([&](db::SqliteConnection& conn) { return delete_written_in(conn, row); });
}

// The key is bound, so one that is not in the setting table may contain a quote without changing
// the statement.
StoredText stored_text(db::Pool& pool, SettingScope scope, std::string_view key) {
    return db::optional_text(pool, select_sql(scope), key);
}

StoredText stored_text(db::SqliteConnection& conn, SettingScope scope, std::string_view key) {
    return db::optional_text(conn, select_sql(scope), key);
}

tl::expected<std::vector<std::optional<std::string>>, DatabaseError> stored_texts(
    db::SqliteConnection& conn, std::span<const Setting* const> rows) {
    std::vector<std::optional<std::string>> texts(rows.size());
    // Without this return, `rows.front()` below would be undefined for an empty span.
    if (rows.empty()) return texts;
    // The first row decides the table for the whole query, so all rows must share its scope. A
    // profile row listed after an application row would be looked up in app_setting.
    const std::string_view table = table_of(rows.front()->scope);
    const std::string sql = "SELECT key, value FROM " + std::string(table) + " WHERE key IN (" +
                            db::question_marks(rows.size(), ", ") + ")";
    auto stmt = conn.prepare(sql);
    if (!stmt) return tl::unexpected(stmt.error());
    // SQLite numbers its parameters from 1, hence `i + 1`.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (auto bound = stmt->bind(static_cast<int>(i + 1), rows[i]->key); !bound) return tl::unexpected(bound.error());
    for (;;) {
        auto more = stmt->step();
        if (!more) return tl::unexpected(more.error());
        // The end of the result is the successful way out of the loop; slots that no row filled
        // still hold none from the vector's construction.
        if (!*more) return texts;
        auto key = db::column<std::string>(*stmt, "key");
        // An unreadable key fails the whole call, unlike an unreadable value, because the row
        // could not be matched to a slot.
        if (!key) return tl::unexpected(key.error());
        // A value that is not text (another storage type, or bytes that are not
        // UTF-8) is unreadable: its row counts as missing and the key keeps its
        // default, while the other rows still apply.
        auto value = db::column<std::string>(*stmt, "value");
        if (!value) continue;
        // The query sets no order, so the key decides the slot. The loop does not stop at a match,
        // so a setting listed twice in `rows` gets its text in both places.
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->key == *key) texts[i] = *value;
    }
}

StoredText stored_text(db::Pool& pool, const Setting& row) { return stored_text(pool, row.scope, row.key); }

StoredText stored_text(db::SqliteConnection& conn, const Setting& row) {
    return stored_text(conn, row.scope, row.key);
}

tl::expected<std::optional<std::string>, AppError> read_setting(db::Pool& pool, const Setting& row) {
    auto text = stored_text(pool, row);
    if (!text) return tl::unexpected(AppError(text.error()));
    return std::move(*text);
}

bool read_switch(db::Pool& pool, const Setting& row) {
    const auto text = stored_text(pool, row);
    // A failed read becomes none here and so yields the row's default, with nothing logged or
    // returned; use stored_switch where the caller must notice the error.
    return switch_of(row, text ? *text : std::nullopt);
}

tl::expected<bool, AppError> stored_switch(db::Pool& pool, const Setting& row) {
    const auto text = stored_text(pool, row);
    if (!text) return tl::unexpected(AppError(text.error()));
    // Only a missing row gets the default here, since a failed read has already returned.
    return switch_of(row, *text);
}

tl::expected<void, DatabaseError> delete_stored(db::SqliteConnection& conn, SettingScope scope, std::string_view key) {
    return conn.execute(delete_sql(scope), key);
}

tl::expected<void, DatabaseError> delete_stored(db::Pool& pool, SettingScope scope, std::string_view key) {
    // The pool form borrows a connection for this one statement. A caller inside a transaction
    // needs the connection form for the delete to belong to it.
    return pool.with_connection([&](db::SqliteConnection& conn) { return delete_stored(conn, scope, key); });
}

}  // namespace larkspin::preferences
