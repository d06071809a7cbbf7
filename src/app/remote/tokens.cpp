/*
 * Keeps one provider's token pair in the `auth_credential` table, sealed on the way in and opened
 * on the way out. Both directions trim white space and turn away a blank token: storing refuses
 * it, and loading reports no pair. The functions work on the connection they are given and begin
 * no transaction themselves, so a caller can group them with other writes.
 */
#include "app/remote/tokens.hpp"

#include "core/base/clock.hpp"
#include "core/base/strings.hpp"
#include "core/base/utf8_valid.hpp"
#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"
#include "core/text/unicode_space.hpp"
#include "platform/credential_store/value_seal.hpp"

namespace larkspin::remote::tokens {

namespace {

constexpr std::string_view kProvider = "larkspin_server";
constexpr std::string_view kReadTokens =
    "SELECT token_encrypted, refresh_token_encrypted, expires_at, username\n"
    "           FROM auth_credential WHERE provider = ?";
// The conflict clause needs `provider` to be unique in the table, and keeps a single row for it.
// `created_at` is not in the update list, so it keeps the time of the first insert while
// `updated_at` moves.
constexpr std::string_view kWriteTokens =
    "INSERT INTO auth_credential\n"
    "            (provider, username, token_encrypted, refresh_token_encrypted,\n"
    "             expires_at, created_at, updated_at)\n"
    "         VALUES (?, ?, ?, ?, ?, ?, ?)\n"
    "         ON CONFLICT(provider) DO UPDATE SET\n"
    "            username                = excluded.username,\n"
    "            token_encrypted         = excluded.token_encrypted,\n"
    "            refresh_token_encrypted = excluded.refresh_token_encrypted,\n"
    "            expires_at              = excluded.expires_at,\n"
    "            updated_at              = excluded.updated_at";
constexpr std::string_view kClearTokens = "DELETE FROM auth_credential WHERE provider = ?";

using ColumnType = db::SqliteStatement::ColumnType;

// A token column's bytes: a blob, or the text of a row stored before tokens were
// sealed; none for NULL. A number there is a damaged row, not a token.
tl::expected<std::optional<std::string>, AppError> token_bytes(const db::SqliteStatement& row,
                                                               std::string_view name) {
    const auto column = db::column_index(row, name);
    if (!column)
        return tl::unexpected(AppError(db::detail::decode_error(name, "no such column in the result")));
    const auto cell = row.column_cell(*column);
    if (cell.type == ColumnType::Null) return std::nullopt;
    if (cell.type == ColumnType::Blob || cell.type == ColumnType::Text) return std::string(cell.bytes);
    return tl::unexpected(AppError(db::detail::decode_error(name, "mismatched types; expected BLOB")));
}

// Text from a row older than sealing comes through here as well, so `seal.open` is also handed
// bytes that were never sealed.
tl::expected<std::string, AppError> opened(credential_store::ValueSeal& seal, const std::string& stored,
                                           std::string_view what) {
    auto plain = seal.open(stored);
    if (!plain) return tl::unexpected(AppError::other(plain.error().message));
    return stored_text(*plain, what);
}

tl::expected<std::vector<std::uint8_t>, AppError> sealed_blob(credential_store::ValueSeal& seal,
                                                              std::string_view token) {
    auto sealed = seal.seal(token);
    if (!sealed) return tl::unexpected(AppError::other(sealed.error().message));
    return std::vector<std::uint8_t>(sealed->begin(), sealed->end());
}

}  // namespace

// The encoding is checked before trimming. A token with a space before it and a newline after it
// loses both; three spaces become an empty string, which is still a success, so callers must test
// for empty.
tl::expected<std::string, AppError> stored_text(std::string_view bytes, std::string_view what) {
    if (!base::is_valid_utf8(bytes)) return tl::unexpected(AppError::other("stored " + std::string(what) + " is not valid UTF-8"));
    return std::string(text::trim_white_space(bytes));
}

// An empty optional means there is no pair to use: no row, a null refresh token, or a token that
// is blank after trimming. Damaged columns and failures of the seal or the database are errors
// instead.
tl::expected<std::optional<StoredTokens>, AppError> load_tokens(db::SqliteConnection& conn,
                                                                credential_store::ValueSeal& seal) {
    auto stmt = conn.bound(kReadTokens, kProvider);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto more = (*stmt)->step();
    if (!more) return tl::unexpected(AppError(more.error()));
    if (!*more) return std::nullopt;
    const db::SqliteStatement& row = **stmt;
    auto access_bytes = token_bytes(row, "token_encrypted");
    if (!access_bytes) return tl::unexpected(access_bytes.error());
    // Unlike a null refresh token, a null access token is reported as a decoding error, not as a
    // missing pair.
    if (!*access_bytes)
        return tl::unexpected(AppError(DatabaseError{"error decoding column \"token_encrypted\": unexpected null", 0,
                                                     DatabaseError::Kind::Decode}));
    auto refresh_bytes = token_bytes(row, "refresh_token_encrypted");
    if (!refresh_bytes) return tl::unexpected(refresh_bytes.error());
    auto access = opened(seal, **access_bytes, "access token");
    if (!access) return tl::unexpected(access.error());
    // Tested after the access token is opened, so a row whose access token cannot be opened
    // reports that error even when it has no refresh token.
    if (!*refresh_bytes) return std::nullopt;
    auto refresh = opened(seal, **refresh_bytes, "refresh token");
    if (!refresh) return tl::unexpected(refresh.error());
    if (access->empty() || refresh->empty()) return std::nullopt;
    // The value inside the result is itself optional: a null expiry, like a null username below,
    // is passed on as absent and does not void the pair.
    auto expires_at = db::column<std::optional<std::int64_t>>(row, "expires_at");
    if (!expires_at) return tl::unexpected(AppError(std::move(expires_at.error())));
    auto username = db::column<std::optional<std::string>>(row, "username");
    if (!username) return tl::unexpected(AppError(std::move(username.error())));
    return StoredTokens{std::move(*access), std::move(*refresh), *expires_at, std::move(*username)};
}

tl::expected<void, AppError> store_tokens(db::SqliteConnection& conn, credential_store::ValueSeal& seal,
                                          const StoredTokens& tokens) {
    const auto access = text::trim_white_space(tokens.access_token);
    const auto refresh = text::trim_white_space(tokens.refresh_token);
    // Runs before anything is sealed or written, so a blank token leaves the earlier row as it
    // was.
    if (access.empty() || refresh.empty()) return tl::unexpected(AppError::other("refusing to store an empty token pair"));
    auto access_blob = sealed_blob(seal, access);
    if (!access_blob) return tl::unexpected(access_blob.error());
    auto refresh_blob = sealed_blob(seal, refresh);
    if (!refresh_blob) return tl::unexpected(refresh_blob.error());
    // One clock reading fills both timestamps, so they are equal on a new row.
    const std::int64_t now = clock::now_ms();
    auto done = conn.execute(kWriteTokens, kProvider, tokens.username, *access_blob, *refresh_blob, tokens.expires_at,
                             now, now);
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

// Also succeeds when there is no row, since a DELETE that matches nothing is not an error;
// clearing twice ends in the same state.
tl::expected<void, AppError> clear_tokens(db::SqliteConnection& conn) {
    auto done = conn.execute(kClearTokens, kProvider);
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

}  // namespace larkspin::remote::tokens
