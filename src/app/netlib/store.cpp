#include "app/netlib/store.hpp"

#include <charconv>
#include <limits>
#include <type_traits>

#include "app/preferences/setting_read.hpp"
#include "core/base/clock.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/db/checkpoint.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"
#include "core/logging/log.hpp"
#include "core/text/unicode_space.hpp"
#include "platform/credential_store/value_seal.hpp"

namespace larkspin::netlib::store {

namespace {

constexpr std::string_view kStoreLogTarget = "larkspin::netlib::store";

constexpr std::string_view kListSources =
    "SELECT id, uuid, kind, name, endpoint, share, username, secret, allow_plain_http "
    "FROM network_source ORDER BY name COLLATE NOCASE";
constexpr std::string_view kGetSource =
    "SELECT id, uuid, kind, name, endpoint, share, username, secret, allow_plain_http "
    "FROM network_source WHERE id = ?";
constexpr std::string_view kFindSource =
    "SELECT id, uuid, kind, name, endpoint, share, username, secret, allow_plain_http "
    "FROM network_source WHERE kind = ? AND endpoint = ? AND share = ?";
constexpr std::string_view kInsertSource =
    "INSERT INTO network_source (uuid, kind, name, endpoint, share, username, secret, allow_plain_http, created_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kSetCredentials = "UPDATE network_source SET username = ?, secret = ? WHERE id = ?";
constexpr std::string_view kDeleteSource = "DELETE FROM network_source WHERE id = ?";
constexpr std::string_view kSecureDelete = "PRAGMA secure_delete = ON";
constexpr std::string_view kNetworkFolders = "SELECT id, path FROM library_folder WHERE path LIKE 'lsnet://%'";

// A library folder on some share, read by column name: an id or a path of another
// type fails the listing instead of naming folder 0 or a path made of its bytes.
struct NetworkFolderRow {
    std::int64_t id = 0;
    std::string path;
};
constexpr auto describe(wire::Tag<NetworkFolderRow>) {
    return wire::record<NetworkFolderRow>("NetworkFolderRow", wire::field("id", &NetworkFolderRow::id),
                                          wire::field("path", &NetworkFolderRow::path));
}

constexpr std::uint64_t kDefaultCacheGb = 5;
constexpr std::uint64_t kMaxCacheGb = 500;

template <class T>
tl::expected<T, AppError> app_result(tl::expected<T, DatabaseError> r) {
    if (!r) return tl::unexpected(AppError(std::move(r.error())));
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*r);
}

tl::expected<std::vector<NetworkSource>, AppError> read_sources(db::SqliteStatement& stmt, ValueSeal& seal) {
    std::vector<NetworkSource> out;
    for (;;) {
        auto more = stmt.step();
        if (!more) return tl::unexpected(AppError(more.error()));
        if (!*more) return out;
        auto source = from_row(stmt, seal);
        if (!source) return tl::unexpected(std::move(source.error()));
        out.push_back(std::move(*source));
    }
}

template <class... Values>
tl::expected<std::optional<NetworkSource>, AppError> one_source(db::Pool& pool, ValueSeal& seal,
                                                                std::string_view sql, const Values&... values) {
    return pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<NetworkSource>, AppError> {
            auto stmt = conn.bound(sql, values...);
            if (!stmt) return tl::unexpected(AppError(stmt.error()));
            auto more = (*stmt)->step();
            if (!more) return tl::unexpected(AppError(more.error()));
            if (!*more) return std::nullopt;
            auto source = from_row(**stmt, seal);
            if (!source) return tl::unexpected(std::move(source.error()));
            return std::move(*source);
        });
}

// The password of a stored secret. One sealed under a key that is gone (the
// database came from another account or machine) reads as none, with a
// warning; one whose key cannot be read now fails with the store's reason.
tl::expected<std::optional<std::string>, AppError> opened_password(ValueSeal& seal, const std::string& secret,
                                                                   const std::string& source_uuid) {
    auto opened = seal.open(secret);
    if (opened) return std::move(*opened);
    if (opened.error().kind != credential_store::CredentialError::Kind::Unopenable)
        return tl::unexpected(AppError::other(std::move(opened.error().message)));
    log::warn(kStoreLogTarget, "network source: the stored password does not open",
              {{"source", source_uuid}, {"err", opened.error().message}});
    return std::nullopt;
}

tl::expected<std::optional<std::string>, AppError> sealed(ValueSeal& seal, const std::optional<std::string>& password) {
    if (!password) return std::nullopt;
    auto done = seal.seal(*password);
    if (!done) return tl::unexpected(AppError::other(std::move(done.error().message)));
    return std::move(*done);
}

// Runs `write` on one connection after turning secure deletion on, then empties
// the write-ahead log. A log that cannot be emptied now (a reader holds it) is
// emptied by a later checkpoint; the write stands.
template <class Write>
tl::expected<void, AppError> overwriting(db::Pool& pool, Write write) {
    auto conn = pool.acquire();
    if (!conn) return tl::unexpected(AppError(std::move(conn.error())));
    if (auto on = secure_delete(**conn); !on) return tl::unexpected(AppError(std::move(on.error())));
    if (auto done = write(**conn); !done) return tl::unexpected(AppError(std::move(done.error())));
    // secure_delete overwrites pages in the database file, not the frames that the
    // write-ahead log still holds: copy them back and empty the log.
    if (auto flushed = db::checkpoint_truncate(**conn); !flushed)
        log::debug(kStoreLogTarget, "network source: the journal was not emptied", {{"err", flushed.error().message}});
    return {};
}

}  // namespace

tl::expected<NetworkSource, AppError> from_row(const db::SqliteStatement& row, ValueSeal& seal) {
    NetworkSource source;
    auto id = db::column<std::int64_t>(row, "id");
    if (!id) return tl::unexpected(AppError(id.error()));
    source.id = *id;
    for (auto [name, target] : {std::pair{"uuid", &source.uuid}, std::pair{"kind", &source.kind},
                                std::pair{"name", &source.name}, std::pair{"endpoint", &source.endpoint},
                                std::pair{"share", &source.share}}) {
        auto text = db::column<std::string>(row, name);
        if (!text) return tl::unexpected(AppError(text.error()));
        *target = std::move(*text);
    }
    auto username = db::column<std::optional<std::string>>(row, "username");
    if (!username) return tl::unexpected(AppError(username.error()));
    source.username = std::move(*username);
    auto secret = db::column<std::optional<std::string>>(row, "secret");
    if (!secret) return tl::unexpected(AppError(secret.error()));
    auto plain_http = db::column<std::int64_t>(row, "allow_plain_http");
    if (!plain_http) return tl::unexpected(AppError(plain_http.error()));
    source.allow_plain_http = *plain_http != 0;
    if (*secret) {
        auto password = opened_password(seal, **secret, source.uuid);
        if (!password) return tl::unexpected(std::move(password.error()));
        source.password = std::move(*password);
    }
    return source;
}

tl::expected<std::vector<NetworkSource>, AppError> list(db::Pool& pool, ValueSeal& seal) {
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::vector<NetworkSource>, AppError> {
        auto stmt = conn.bound(kListSources);
        if (!stmt) return tl::unexpected(AppError(stmt.error()));
        return read_sources(**stmt, seal);
    });
}

tl::expected<std::optional<NetworkSource>, AppError> get(db::Pool& pool, ValueSeal& seal, std::int64_t id) {
    return one_source(pool, seal, kGetSource, id);
}

tl::expected<std::optional<NetworkSource>, AppError> find_by_location(db::Pool& pool, ValueSeal& seal,
                                                                      std::string_view kind, std::string_view endpoint,
                                                                      std::string_view share) {
    return one_source(pool, seal, kFindSource, kind, endpoint, share);
}

tl::expected<void, AppError> insert(db::Pool& pool, ValueSeal& seal, const NetworkSource& source) {
    auto secret = sealed(seal, source.password);
    if (!secret) return tl::unexpected(std::move(secret.error()));
    return app_result(pool.with_connection([&](db::SqliteConnection& conn) {
        return conn.execute(kInsertSource, source.uuid, source.kind, source.name, source.endpoint, source.share,
                            source.username, *secret, std::int64_t{source.allow_plain_http ? 1 : 0},
                            clock::now_ms());
    }));
}

tl::expected<void, AppError> set_credentials(db::Pool& pool, ValueSeal& seal, std::int64_t id,
                                             const std::optional<std::string>& username,
                                             const std::optional<std::string>& password) {
    auto secret = sealed(seal, password);
    if (!secret) return tl::unexpected(std::move(secret.error()));
    return overwriting(pool, [&](db::SqliteConnection& conn) { return conn.execute(kSetCredentials, username, *secret, id); });
}

tl::expected<void, AppError> delete_source(db::Pool& pool, std::int64_t id) {
    return overwriting(pool, [&](db::SqliteConnection& conn) { return conn.execute(kDeleteSource, id); });
}

tl::expected<void, DatabaseError> secure_delete(db::SqliteConnection& conn) { return conn.execute(kSecureDelete); }

tl::expected<std::vector<std::pair<std::int64_t, std::string>>, AppError> network_folders(db::Pool& pool,
                                                                                          std::string_view uuid) {
    using Folders = std::vector<std::pair<std::int64_t, std::string>>;
    return app_result(pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<Folders, DatabaseError> {
        auto stmt = conn.bound(kNetworkFolders);
        if (!stmt) return tl::unexpected(stmt.error());
        Folders out;
        auto read = db::each_row<NetworkFolderRow>(**stmt, [&](NetworkFolderRow&& row) {
            const auto parsed = netlib_uri::parse(row.path);
            if (!parsed || parsed->source_id != uuid) return;
            out.emplace_back(row.id, std::move(row.path));
        });
        if (!read) return tl::unexpected(std::move(read.error()));
        return out;
    }));
}

std::uint64_t cache_limit_from_setting(const std::optional<std::string>& value) {
    if (!value) return kDefaultCacheGb;
    std::string_view text = text::trim_white_space(*value);
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return kDefaultCacheGb;
    std::uint64_t gb = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), gb);
    if (ec != std::errc() || end != text.data() + text.size()) return kDefaultCacheGb;
    if (gb == 0) return 1;
    return gb > kMaxCacheGb ? kMaxCacheGb : gb;
}

std::uint64_t cache_max_gb(db::Pool& pool) {
    auto value = preferences::stored_text(pool, preferences::setting::network_cache_max_gb);
    return cache_limit_from_setting(value ? *value : std::nullopt);
}

}  // namespace larkspin::netlib::store
