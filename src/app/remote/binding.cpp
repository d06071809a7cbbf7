#include "app/remote/binding.hpp"

#include "core/base/clock.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::remote::binding {

namespace {

constexpr std::string_view kSelectBinding =
    "SELECT server_url, flavour, account_id, device_id, username,\n"
    "                cursor, active_library_id, bootstrapped_at\n"
    "           FROM remote_binding WHERE id = 1";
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

constexpr std::string_view kAdvanceCursor =
    "UPDATE remote_binding SET cursor = MAX(cursor, ?), updated_at = ? WHERE id = 1";

std::optional<std::int64_t> optional_int(const db::SqliteStatement& row, int column) {
    if (row.column_is_null(column)) return std::nullopt;
    return row.column_int64(column);
}

}  // namespace

tl::expected<std::optional<RemoteBinding>, AppError> load_binding(db::SqliteConnection& conn) {
    auto stmt = conn.bound(kSelectBinding);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto more = (*stmt)->step();
    if (!more) return tl::unexpected(AppError(more.error()));
    if (!*more) return std::nullopt;
    const db::SqliteStatement& row = **stmt;
    RemoteBinding out;
    out.server_url = row.column_text(0).value_or("");
    const std::string flavour = row.column_text(1).value_or("");
    if (flavour == "larkspin") {
        out.flavour = BindingFlavour::Larkspin;
    } else if (flavour == "subsonic") {
        out.flavour = BindingFlavour::Subsonic;
    } else {
        return tl::unexpected(AppError::other("remote_binding.flavour holds an unknown value " + flavour));
    }
    out.account_id = row.column_text(2);
    out.device_id = row.column_text(3);
    out.username = row.column_text(4);
    out.cursor = row.column_int64(5);
    out.active_library_id = row.column_text(6);
    out.bootstrapped_at = optional_int(row, 7);
    return out;
}

tl::expected<void, AppError> save_binding(db::SqliteConnection& conn, const RemoteBinding& binding) {
    const std::int64_t now = clock::now_ms();
    const std::string_view flavour = binding.flavour == BindingFlavour::Larkspin ? "larkspin" : "subsonic";
    auto done = conn.execute(kSaveBinding, binding.server_url, flavour, binding.account_id, binding.device_id,
                             binding.username, binding.cursor, binding.active_library_id, binding.bootstrapped_at,
                             now, now);
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

tl::expected<void, AppError> advance_cursor(db::SqliteConnection& conn, std::int64_t cursor) {
    auto done = conn.execute(kAdvanceCursor, cursor, clock::now_ms());
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

std::string base_address(std::string_view server_url) {
    while (server_url.ends_with('/')) server_url.remove_suffix(1);
    return std::string(server_url);
}

}  // namespace larkspin::remote::binding
