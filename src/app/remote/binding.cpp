/*
 * Reads and writes the single remote_binding row and empties the mirrored tables, all on the
 * connection the caller passes in. A load takes the row's flavour first and lets it decide which
 * other columns must be filled; each column goes through a typed reader that finds it by name, so
 * a damaged row ends in an error rather than a half-filled struct. Nothing here begins, commits or
 * rolls back a transaction, so after a failure the caller decides what becomes of the statements
 * already run.
 */
#include "app/remote/binding.hpp"

#include "core/base/clock.hpp"
#include "core/base/error.hpp"
#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::remote::binding {

namespace {

// Cells are looked up by name, so the order here is free, but a name that load_binding asks for
// must stay in the list or the load fails as a damaged row.
constexpr std::string_view kSelectBinding =
    "SELECT server_url, flavour, account_id, device_id, username,\n"
    "                cursor, active_library_id, bootstrapped_at\n"
    "           FROM remote_binding WHERE id = 1";
// The ten marks are bound by position in save_binding, so a column added here needs its argument
// at the same place there.
constexpr std::string_view kSaveBinding =
    "INSERT INTO remote_binding\n"
    "            (id, server_url, flavour, account_id, device_id, username,\n"
    "             cursor, active_library_id, bootstrapped_at, created_at, updated_at)\n"
    "         VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
    "         ON CONFLICT(id) DO UPDATE SET\n"
    "            server_url        = excluded.server_url,\n"
    "            flavour           = excluded.flavour,\n"
    "            account_id        = excluded.account_id,\n"
    "            device_id         = excluded.device_id,\n"
    "            username          = excluded.username,\n"
    "            cursor            = excluded.cursor,\n"
    "            active_library_id = excluded.active_library_id,\n"
    "            bootstrapped_at   = excluded.bootstrapped_at,\n"
    "            updated_at        = excluded.updated_at";

// With two arguments SQLite's MAX works per row, not as an aggregate, so a late or repeated call
// cannot move the cursor back: a stored 40 stays 40 when 35 is bound and becomes 55 when 55 is.
// The flavour text must match what save_binding writes, or no row is updated.
constexpr std::string_view kAdvanceCursor =
    "UPDATE remote_binding\n"
    "            SET cursor = MAX(cursor, ?), updated_at = ?\n"
    "          WHERE id = 1 AND flavour = 'larkspin'";
// Children before their parents; the unsent changes go with the mirror.
constexpr std::string_view kForgetStatements[] = {
    "DELETE FROM remote_playlist_track", "DELETE FROM remote_playlist",    "DELETE FROM remote_favorite",
    "DELETE FROM remote_rating",         "DELETE FROM remote_history",     "DELETE FROM remote_queue_track",
    "DELETE FROM remote_queue",          "DELETE FROM remote_share_track", "DELETE FROM remote_share",
    "DELETE FROM remote_mutation",       "DELETE FROM remote_track",
};

AppError null_column(std::string_view column) {
    return AppError(DatabaseError{"remote_binding." + std::string(column) + " is NULL", 0, DatabaseError::Kind::Decode});
}

// A value stored as another type than the column's (a cursor written as text,
// say) is a damaged row: it fails rather than reading as a converted value.
AppError wrong_type(std::string_view column, std::string_view wanted) {
    return AppError(DatabaseError{"remote_binding." + std::string(column) + " is not " + std::string(wanted), 0,
                                  DatabaseError::Kind::Decode});
}

using ColumnType = db::SqliteStatement::ColumnType;

// The row's column of that name; a statement without it is a bug, reported as a
// damaged row rather than read from another column.
tl::expected<db::SqliteStatement::ColumnCell, AppError> named_cell(const db::SqliteStatement& row,
                                                                   std::string_view name) {
    const auto column = db::column_index(row, name);
    if (!column)
        return tl::unexpected(AppError(DatabaseError{"remote_binding." + std::string(name) + " is not in the result",
                                                     0, DatabaseError::Kind::Decode}));
    return row.column_cell(*column);
}

// The result has two layers: the outer one fails on a missing column or a wrong type, the inner
// one is empty for a stored NULL. Callers must test both before using the text.
tl::expected<std::optional<std::string>, AppError> optional_text(const db::SqliteStatement& row,
                                                                 std::string_view name) {
    const auto found = named_cell(row, name);
    if (!found) return tl::unexpected(found.error());
    const auto& cell = *found;
    if (cell.type == ColumnType::Null) return std::nullopt;
    if (cell.type != ColumnType::Text) return tl::unexpected(wrong_type(name, "text"));
    return std::string(cell.bytes);
}

// Turns the empty inner value of optional_text into an error, so NULL fails while an empty string
// passes.
tl::expected<std::string, AppError> required_text(const db::SqliteStatement& row, std::string_view name) {
    auto text = optional_text(row, name);
    if (!text) return tl::unexpected(text.error());
    if (!*text) return tl::unexpected(null_column(name));
    return std::move(**text);
}

// A stored 0 is a value, distinct from NULL; load_binding relies on this to accept cursor 0 and
// refuse a missing one.
tl::expected<std::optional<std::int64_t>, AppError> optional_int(const db::SqliteStatement& row,
                                                                 std::string_view name) {
    const auto found = named_cell(row, name);
    if (!found) return tl::unexpected(found.error());
    const auto& cell = *found;
    if (cell.type == ColumnType::Null) return std::nullopt;
    if (cell.type != ColumnType::Integer) return tl::unexpected(wrong_type(name, "an integer"));
    return cell.integer;
}

}  // namespace

tl::expected<std::optional<RemoteBinding>, AppError> load_binding(db::SqliteConnection& conn) {
    auto stmt = conn.bound(kSelectBinding);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto more = (*stmt)->step();
    if (!more) return tl::unexpected(AppError(more.error()));
    // No row is a success holding nothing, so callers can tell an unbound profile from a failed
    // read.
    if (!*more) return std::nullopt;
    const db::SqliteStatement& row = **stmt;
    RemoteBinding out;
    auto flavour = required_text(row, "flavour");
    if (!flavour) return tl::unexpected(flavour.error());
    // Only the columns of the row's own flavour are checked: a Larkspin row's username is not
    // read, and a Subsonic row keeps the struct's defaults, cursor 0 included.
    if (*flavour == "larkspin") {
        out.flavour = BindingFlavour::Larkspin;
        auto account = required_text(row, "account_id");
        if (!account) return tl::unexpected(account.error());
        auto device = required_text(row, "device_id");
        if (!device) return tl::unexpected(device.error());
        auto cursor = optional_int(row, "cursor");
        if (!cursor) return tl::unexpected(cursor.error());
        if (!*cursor) return tl::unexpected(null_column("cursor"));
        out.account_id = std::move(*account);
        out.device_id = std::move(*device);
        out.cursor = **cursor;
    } else if (*flavour == "subsonic") {
        out.flavour = BindingFlavour::Subsonic;
        auto user = required_text(row, "username");
        if (!user) return tl::unexpected(user.error());
        out.username = std::move(*user);
    } else {
        return tl::unexpected(
            AppError::other("remote_binding.flavour holds an unknown value " + debug_quote(*flavour)));
    }
    auto url = required_text(row, "server_url");
    if (!url) return tl::unexpected(url.error());
    out.server_url = std::move(*url);
    auto library = optional_text(row, "active_library_id");
    if (!library) return tl::unexpected(library.error());
    auto bootstrapped = optional_int(row, "bootstrapped_at");
    if (!bootstrapped) return tl::unexpected(bootstrapped.error());
    out.active_library_id = std::move(*library);
    out.bootstrapped_at = *bootstrapped;
    return out;
}

// Fields foreign to the flavour are overwritten, not left alone: switching the row from Larkspin
// to Subsonic sets account_id and device_id to NULL and the cursor to 0, even if the struct still
// holds them. The caller must fill the flavour's own fields, since load_binding fails on a NULL
// there.
tl::expected<void, AppError> save_binding(db::SqliteConnection& conn, const RemoteBinding& binding) {
    const std::int64_t now = clock::now_ms();
    const bool ours = binding.flavour == BindingFlavour::Larkspin;
    const std::string_view flavour = ours ? "larkspin" : "subsonic";
    const std::optional<std::string> none;
    auto done = conn.execute(kSaveBinding, base_address(binding.server_url), flavour, ours ? binding.account_id : none,
                             ours ? binding.device_id : none, ours ? none : binding.username,
                             ours ? binding.cursor : std::int64_t{0}, binding.active_library_id,
                             binding.bootstrapped_at, now, now);
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

tl::expected<void, AppError> forget_binding(db::SqliteConnection& conn) {
    for (const auto statement : kForgetStatements) {
        if (auto done = conn.execute(statement); !done) return tl::unexpected(AppError(done.error()));
    }
    return {};
}

// The number of changed rows is not looked at, so a call that matches no row still succeeds. On a
// match updated_at moves even if the cursor stays.
tl::expected<void, AppError> advance_cursor(db::SqliteConnection& tx, std::int64_t cursor) {
    auto done = tx.execute(kAdvanceCursor, cursor, clock::now_ms());
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

// Shortens its own view, not the caller's text: "host/music//" gives "host/music", and a text of
// slashes alone gives an empty string.
std::string base_address(std::string_view server_url) {
    while (server_url.ends_with('/')) server_url.remove_suffix(1);
    return std::string(server_url);
}

}  // namespace larkspin::remote::binding
