#pragma once
// The one reader of the setting tables: the stored text of a row of
// setting_table.hpp (or of a key the program makes up, such as a scan's
// per-folder markers, or one a command names) from its scope's table. The value
// column is never NULL; none means there is no row. Each call is one statement
// outside any transaction, on the pool or on a connection already held inside
// the caller's transaction. A failure is the database error, for the caller to
// log or pass on as its own answer says. Blocking.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/preferences/setting_table.hpp"
#include "core/base/error.hpp"

namespace larkspin::db {
class Pool;
class SqliteConnection;
}  // namespace larkspin::db

namespace larkspin::preferences {

using StoredText = tl::expected<std::optional<std::string>, DatabaseError>;

StoredText stored_text(db::Pool& pool, const Setting& row);
StoredText stored_text(db::SqliteConnection& conn, const Setting& row);
StoredText stored_text(db::Pool& pool, SettingScope scope, std::string_view key);
StoredText stored_text(db::SqliteConnection& conn, SettingScope scope, std::string_view key);

// The stored texts of several rows of one scope, in the order of `rows`, read by
// one statement so that they come from one moment of the table; each row's key
// and value are read by column name. None for a row that is missing or whose
// value is not readable text (another storage type, or not UTF-8).
tl::expected<std::vector<std::optional<std::string>>, DatabaseError> stored_texts(
    db::SqliteConnection& conn, std::span<const Setting* const> rows);

// The same read by the statement with the row's key written into its text
// ("... WHERE key = 'network.offline_mode'"), for the readers whose statement
// is that one. Every key of the table is letters, digits, "_" and "." only.
StoredText stored_text_written_in(db::Pool& pool, const Setting& row);
StoredText stored_text_written_in(db::SqliteConnection& conn, const Setting& row);

// stored_text of a row, with a failure as the application's database error.
tl::expected<std::optional<std::string>, AppError> read_setting(db::Pool& pool, const Setting& row);

// The switch a stored text gives under the row's rule; none is a missing row.
inline bool switch_of(const Setting& row, const std::optional<std::string>& text) noexcept {
    return switch_of(row, text ? std::optional<std::string_view>(*text) : std::nullopt);
}

// The row's switch; a failed read counts as a missing row.
bool read_switch(db::Pool& pool, const Setting& row);
// The row's switch, or the database error of a failed read.
tl::expected<bool, AppError> stored_switch(db::Pool& pool, const Setting& row);

// Deletes the row by the statement with its key written in; no row succeeds.
tl::expected<void, DatabaseError> delete_written_in(db::Pool& pool, const Setting& row);
tl::expected<void, DatabaseError> delete_written_in(db::SqliteConnection& conn, const Setting& row);

// Deletes the key's row; deleting a key without a row succeeds.
tl::expected<void, DatabaseError> delete_stored(db::Pool& pool, SettingScope scope, std::string_view key);
tl::expected<void, DatabaseError> delete_stored(db::SqliteConnection& conn, SettingScope scope, std::string_view key);

}  // namespace larkspin::preferences
