/*
 * Runs the profile registry's statements, each inside a callback that holds a pooled connection
 * while the statement is in use. Full rows come back through profile_rows, changes go through
 * write, which reports the rows touched, and lift turns a database error into the repository's
 * error. Placeholders are bound by position, so the arguments of a call follow the question marks
 * of its SQL text. Deleting may take a second query to explain why nothing was removed.
 */
#include "core/repository/profiles.hpp"

#include "core/repository/row_reader.hpp"

namespace larkspin {

using repository::lift;
using repository::Result;

namespace {

constexpr std::string_view kProfilesList =
    "SELECT id, name, color_id, avatar_hash, data_dir, created_at, last_used_at FROM profile"
    " ORDER BY last_used_at DESC";
constexpr std::string_view kProfilesGet =
    "SELECT id, name, color_id, avatar_hash, data_dir, created_at, last_used_at FROM profile WHERE id = ?";
constexpr std::string_view kExists = "SELECT id FROM profile WHERE id = ?";
constexpr std::string_view kProfilesCreate =
    "INSERT INTO profile (name, color_id, avatar_hash, data_dir, created_at, last_used_at)"
    " VALUES (?, ?, ?, ?, ?, ?)";
constexpr std::string_view kSetDataDir = "UPDATE profile SET data_dir = ? WHERE id = ?";
constexpr std::string_view kRename = "UPDATE profile SET name = ? WHERE id = ?";
constexpr std::string_view kProfilesTouch = "UPDATE profile SET last_used_at = ? WHERE id = ?";
// With a single row left the count is 1, so the condition fails and nothing is deleted; with two
// rows either one may go.
constexpr std::string_view kDelete = "DELETE FROM profile WHERE id = ? AND (SELECT COUNT(*) FROM profile) > 1";

using Rows = tl::expected<std::vector<Profile>, DatabaseError>;

// Binds the values in placeholder order and collects all rows. No statement here selects user_id,
// so naming it as the column that may be absent is what lets the read succeed; any other missing
// column fails it.
template <class... Values>
Rows profile_rows(db::SqliteConnection& conn, std::string_view sql, const Values&... values) {
    auto stmt = conn.cached(sql);
    if (!stmt) return tl::unexpected(stmt.error());
    if (auto r = (*stmt)->bind_all(values...); !r) return tl::unexpected(r.error());
    return repository::read_rows_defaulting<Profile>(**stmt, "user_id");
}

// Runs a write and answers the number of rows it changed.
template <class... Values>
tl::expected<std::int64_t, DatabaseError> write(db::SqliteConnection& conn, std::string_view sql,
                                                const Values&... values) {
    auto stmt = conn.cached(sql);
    if (!stmt) return tl::unexpected(stmt.error());
    if (auto r = (*stmt)->bind_all(values...); !r) return tl::unexpected(r.error());
    if (auto r = (*stmt)->run(); !r) return tl::unexpected(r.error());
    // The count belongs to this connection's latest write, so it is read before the connection
    // goes back to the pool.
    return conn.changes();
}

}  // namespace

tl::expected<Profile, CoreError> Profile::from_row(const db::SqliteStatement& row) {
    return lift(repository::read_row_defaulting<Profile>(row, "user_id"));
}

Result<std::vector<Profile>> ProfileRepository::list() const {
    return lift(pool_.with_connection([](db::SqliteConnection& conn) { return profile_rows(conn, kProfilesList); }));
}

Result<std::optional<Profile>> ProfileRepository::get(std::int64_t id) const {
    auto rows = lift(pool_.with_connection([&](db::SqliteConnection& conn) { return profile_rows(conn, kProfilesGet, id); }));
    if (!rows) return tl::unexpected(rows.error());
    // No row is a normal answer here, not an error.
    if (rows->empty()) return std::nullopt;
    return std::move(rows->front());
}

Result<bool> ProfileRepository::exists(std::int64_t id) const {
    return lift(pool_.with_connection([&](db::SqliteConnection& conn) -> tl::expected<bool, DatabaseError> {
        auto stmt = conn.cached(kExists);
        if (!stmt) return tl::unexpected(stmt.error());
        if (auto r = (*stmt)->bind(1, id); !r) return tl::unexpected(r.error());
        // Having a row is the whole answer; its id is not read.
        return (*stmt)->step();
    }));
}

Result<std::int64_t> ProfileRepository::create(const NewProfile& profile) const {
    return lift(pool_.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::int64_t, DatabaseError> {
        const std::optional<std::string_view> avatar = profile.avatar_hash;
        // A literal, not an empty view: a view without storage would bind NULL.
        const std::string_view no_folder = "";
        auto done = write(conn, kProfilesCreate, profile.name, profile.color_id, avatar, no_folder, profile.now, profile.now);
        if (!done) return tl::unexpected(done.error());
        // The last row id is kept per connection, so it is asked for inside this callback; another
        // borrowed connection would report its own last insert.
        return conn.last_insert_rowid();
    }));
}

Result<void> ProfileRepository::set_data_dir(std::int64_t id, std::string_view data_dir) const {
    auto done = lift(pool_.with_connection([&](db::SqliteConnection& conn) { return write(conn, kSetDataDir, data_dir, id); }));
    // The row count is dropped, so an id without a profile also succeeds.
    if (!done) return tl::unexpected(done.error());
    return {};
}

Result<bool> ProfileRepository::rename(std::int64_t id, std::string_view name) const {
    auto done = lift(pool_.with_connection([&](db::SqliteConnection& conn) { return write(conn, kRename, name, id); }));
    if (!done) return tl::unexpected(done.error());
    // A matched row counts as changed even when the new name equals the old one, so that answers
    // true as well.
    return *done > 0;
}

Result<void> ProfileRepository::touch_last_used(std::int64_t id, std::int64_t when) const {
    auto done = lift(pool_.with_connection([&](db::SqliteConnection& conn) { return write(conn, kProfilesTouch, when, id); }));
    if (!done) return tl::unexpected(done.error());
    return {};
}

Result<ProfileDeleteOutcome> ProfileRepository::remove(std::int64_t id) const {
    auto done = lift(pool_.with_connection([&](db::SqliteConnection& conn) { return write(conn, kDelete, id); }));
    if (!done) return tl::unexpected(done.error());
    if (*done > 0) return ProfileDeleteOutcome::Deleted;
    // Zero rows means either that the id is unknown or that the guard held. With only profile 7
    // stored, removing 7 finds it present and answers LastProfile, while removing 9 answers
    // NotFound.
    auto present = exists(id);
    if (!present) return tl::unexpected(present.error());
    return *present ? ProfileDeleteOutcome::LastProfile : ProfileDeleteOutcome::NotFound;
}

}  // namespace larkspin
