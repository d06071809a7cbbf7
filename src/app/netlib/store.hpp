#pragma once
// The one reader and writer of the profile table "network_source", the library
// folders that lie on one source, and the cache limit setting. Passwords are
// sealed before they are bound (credential_store::ValueSeal) and opened when a
// row is read; a value stored in clear by an older version reads as it stands
// and is sealed by the next write of the source's credentials. Every operation
// blocks on SQLite and fails only with the database error ("database error: ...")
// or the seal's error: when writing a password, or when reading one whose key
// the credential store holds but cannot give now (a locked keyring).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/netlib/backend.hpp"

namespace larkspin::db {
class Pool;
class SqliteConnection;
class SqliteStatement;
}  // namespace larkspin::db

namespace larkspin::credential_store {
class ValueSeal;
}

namespace larkspin::netlib::store {

using credential_store::ValueSeal;

// The source of the current row of a statement that selects the store's column
// list. It lives here, not on NetworkSource: the record belongs to the transports'
// module, which reaches neither the database nor the credential store. A sealed password that does not open (the database came from another
// account or machine) reads as no password; one whose key cannot be read now is
// not taken for none: the row fails with the store's reason.
tl::expected<NetworkSource, AppError> from_row(const db::SqliteStatement& row, ValueSeal& seal);

// Every source, ordered by name without regard to case.
tl::expected<std::vector<NetworkSource>, AppError> list(db::Pool& pool, ValueSeal& seal);
tl::expected<std::optional<NetworkSource>, AppError> get(db::Pool& pool, ValueSeal& seal, std::int64_t id);
// The source at exactly this kind, endpoint and share (letter case matters).
tl::expected<std::optional<NetworkSource>, AppError> find_by_location(db::Pool& pool, ValueSeal& seal,
                                                                      std::string_view kind, std::string_view endpoint,
                                                                      std::string_view share);
// Stores a new row (the record's id is ignored and not read back).
tl::expected<void, AppError> insert(db::Pool& pool, ValueSeal& seal, const NetworkSource& source);
// Replaces user name and password (none clears each); an id without a row
// changes nothing. Old values are overwritten in the file and its journal.
tl::expected<void, AppError> set_credentials(db::Pool& pool, ValueSeal& seal, std::int64_t id,
                                             const std::optional<std::string>& username,
                                             const std::optional<std::string>& password);
// Deletes the row, overwriting its content in the file and its journal; an id
// without a row succeeds. Named delete_source because delete is a keyword.
tl::expected<void, AppError> delete_source(db::Pool& pool, std::int64_t id);
// Turns on overwriting of deleted content for this connection.
tl::expected<void, DatabaseError> secure_delete(db::SqliteConnection& conn);

// The library folders on the source with this uuid, as (folder id, path), in
// the database's order; paths that do not parse are left out.
tl::expected<std::vector<std::pair<std::int64_t, std::string>>, AppError> network_folders(db::Pool& pool,
                                                                                          std::string_view uuid);

// The cache limit in GiB from "network.cache_max_gb": 1 to 500, 5 when missing,
// unreadable or the query fails. Never fails.
std::uint64_t cache_max_gb(db::Pool& pool);
// The same rule over the setting's text (none: missing or NULL).
std::uint64_t cache_limit_from_setting(const std::optional<std::string>& value);

}  // namespace larkspin::netlib::store
