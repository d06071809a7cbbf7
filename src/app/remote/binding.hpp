#pragma once
// The profile's companion-server binding: the one "remote_binding" row (id 1).
#include <cstdint>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::db {
class SqliteConnection;
}

namespace larkspin::remote::binding {

enum class BindingFlavour : std::uint8_t {
    Larkspin,  // our own companion server: account_id, device_id and the cursor
    Subsonic,  // a Subsonic-compatible server: username
};

struct RemoteBinding {
    std::string server_url;
    BindingFlavour flavour = BindingFlavour::Larkspin;
    std::optional<std::string> account_id;
    std::optional<std::string> device_id;
    std::optional<std::string> username;
    std::int64_t cursor = 0;
    std::optional<std::string> active_library_id;
    std::optional<std::int64_t> bootstrapped_at;
};

// None without a row; a flavour this program does not know fails.
tl::expected<std::optional<RemoteBinding>, AppError> load_binding(db::SqliteConnection& conn);

// Creates row 1 or replaces every column but created_at. The address is stored
// without trailing "/"; a Subsonic row keeps no account, device or cursor.
tl::expected<void, AppError> save_binding(db::SqliteConnection& conn, const RemoteBinding& binding);

// Deletes everything mirrored from the server, the unsent changes included; the
// binding row stays. Run it inside a write transaction: a failure stops at once.
tl::expected<void, AppError> forget_binding(db::SqliteConnection& conn);

// Raises a companion-flavour row's cursor to `cursor` when that is larger (and
// moves updated_at); a Subsonic row or no row stays as it is. Inside the
// transaction that applied the changes up to `cursor`.
tl::expected<void, AppError> advance_cursor(db::SqliteConnection& tx, std::int64_t cursor);

// A server address without its trailing "/" characters, as clients and scopes use it.
std::string base_address(std::string_view server_url);

}  // namespace larkspin::remote::binding
