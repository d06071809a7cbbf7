/*
 * Moves account secrets between a profile's auth_credential rows and plain text, sealing on the
 * way in and opening on the way out. Both public readers go through read_row and both writers
 * through store_row, so the two providers differ only in their SQL and in the application settings
 * that Last.fm also needs. A reader has three outcomes: a credential, none for an account that
 * counts as absent, or an error. Disconnecting instead runs its own transaction, because it must
 * compare the opened token and delete the row as one step.
 */
#include "app/scrobbler/credentials.hpp"

#include <vector>

#include "app/scrobbler/integration_settings.hpp"
#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "core/base/utf8_valid.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"
#include "core/db/transaction.hpp"
#include "platform/credential_store/value_seal.hpp"

namespace larkspin::integration {
namespace {

constexpr std::string_view kReadLastfm = "SELECT username, token_encrypted FROM auth_credential WHERE provider = 'lastfm'";
constexpr std::string_view kReadListenbrainz =
    "SELECT username, token_encrypted FROM auth_credential WHERE provider = 'listenbrainz'";
// The placeholders are bound in the order username, token, created_at, updated_at. On conflict
// created_at is left out of the update list, and so are refresh_token_encrypted and expires_at,
// which are only set to NULL on the first insert. The conflict clause needs a unique constraint on
// provider.
constexpr std::string_view kStoreLastfm =
    "INSERT INTO auth_credential\n"
    "(provider, username, token_encrypted, refresh_token_encrypted,\n"
    "expires_at, created_at, updated_at)\n"
    "VALUES ('lastfm', ?, ?, NULL, NULL, ?, ?)\n"
    "ON CONFLICT(provider) DO UPDATE SET\n"
    "username = excluded.username,\n"
    "token_encrypted = excluded.token_encrypted,\n"
    "updated_at = excluded.updated_at";
// Must keep the same placeholder order as kStoreLastfm, since store_row binds both statements with
// one argument list.
constexpr std::string_view kStoreListenbrainz =
    "INSERT INTO auth_credential\n"
    "(provider, username, token_encrypted, refresh_token_encrypted,\n"
    "expires_at, created_at, updated_at)\n"
    "VALUES ('listenbrainz', ?, ?, NULL, NULL, ?, ?)\n"
    "ON CONFLICT(provider) DO UPDATE SET\n"
    "username = excluded.username,\n"
    "token_encrypted = excluded.token_encrypted,\n"
    "updated_at = excluded.updated_at";
constexpr std::string_view kReadListenbrainzToken =
    "SELECT token_encrypted FROM auth_credential WHERE provider = 'listenbrainz'";
// Matches the sealed bytes as well as the provider, so a row that holds another blob is left alone
// and changes() reads 0.
constexpr std::string_view kForgetListenbrainzToken =
    "DELETE FROM auth_credential WHERE provider = 'listenbrainz' AND token_encrypted = ?";
// Takes the provider's whole queue, whatever the retry state of a row.
constexpr std::string_view kForgetListenbrainzQueue = "DELETE FROM scrobble_queue WHERE provider = 'listenbrainz'";

// What read_row hands out once the token of a CredentialRow has been opened; `secret` is plain
// text here.
struct StoredCredential {
    std::string username;
    std::string secret;
};

// A credential row as stored. Read by name: a token kept as another type than
// the blob it is written as fails the read instead of being opened as bytes.
struct CredentialRow {
    // May be NULL in the table; read_row turns that into an empty string.
    std::optional<std::string> username;
    std::vector<std::uint8_t> token_encrypted;
};

// The field names here must equal the column names selected by kReadLastfm and kReadListenbrainz,
// because the row is read by name.
constexpr auto describe(wire::Tag<CredentialRow>) {
    return wire::record<CredentialRow>("CredentialRow", wire::field("username", &CredentialRow::username),
                                       wire::field("token_encrypted", &CredentialRow::token_encrypted));
}

// Copies by range, not as a C string, so zero bytes inside a sealed value survive.
std::string blob_text(const std::vector<std::uint8_t>& blob) { return std::string(blob.begin(), blob.end()); }

// The plain secret of a stored blob, or none when it is empty, not text, or
// sealed under a key that is gone (the row then counts as absent and stays). A
// key that the credential store holds but cannot give now (a locked keyring)
// fails with its reason: the account is still connected.
tl::expected<std::optional<std::string>, AppError> opened_secret(credential_store::ValueSeal& seal,
                                                                 const std::string& stored) {
    auto plain = seal.open(stored);
    if (!plain) {
        if (plain.error().kind == credential_store::CredentialError::Kind::Unopenable) return std::nullopt;
        return tl::unexpected(AppError::other(std::move(plain.error().message)));
    }
    if (plain->empty() || !base::is_valid_utf8(*plain)) return std::nullopt;
    return std::move(*plain);
}

// None stands both for a missing row and for a token that opened_secret counts as absent, so
// callers cannot tell the two apart. The secret is opened inside the callback, while the
// connection is still held.
tl::expected<std::optional<StoredCredential>, AppError> read_row(db::Pool& pool, credential_store::ValueSeal& seal,
                                                                 std::string_view sql) {
    // The return type is spelled out because the branches return an error, nullopt and a
    // StoredCredential, from which no common type can be deduced.
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::optional<StoredCredential>, AppError> {
        auto stmt = conn.cached(sql);
        if (!stmt) return tl::unexpected(AppError(stmt.error()));
        auto more = (*stmt)->step();
        if (!more) return tl::unexpected(AppError(more.error()));
        if (!*more) return std::nullopt;
        auto row = db::read_row<CredentialRow>(**stmt);
        if (!row) return tl::unexpected(AppError(std::move(row.error())));
        auto secret = opened_secret(seal, blob_text(row->token_encrypted));
        if (!secret) return tl::unexpected(std::move(secret.error()));
        if (!*secret) return std::nullopt;
        return StoredCredential{row->username.value_or(""), std::move(**secret)};
    });
}

// Seals before it asks for a connection, so a failed seal leaves an existing row as it was.
tl::expected<void, AppError> store_row(db::Pool& pool, credential_store::ValueSeal& seal, std::string_view sql,
                                       std::string_view username, std::string_view secret) {
    auto sealed = seal.seal(secret);
    if (!sealed) return tl::unexpected(AppError::other(sealed.error().message));
    // Bound as a byte vector and not as a string: CredentialRow expects a blob and would fail to
    // read a token stored as text.
    const std::vector<std::uint8_t> blob(sealed->begin(), sealed->end());
    // One clock reading serves both stamps, so a new row starts with created_at equal to
    // updated_at.
    const std::int64_t now = clock::now_ms();
    auto done = pool.with_connection(
        [&](db::SqliteConnection& conn) { return conn.execute(sql, username, blob, now, now); });
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

}  // namespace

// Reads the two application settings first and the profile's row last. An error in the settings is
// therefore reported even when no profile is active.
tl::expected<std::optional<LastfmCredentials>, AppError> read_lastfm_credentials(const AppState& state,
                                                                               credential_store::ValueSeal& seal) {
    auto api_key = read_lastfm_api_key(state.app_pool());
    if (!api_key) return tl::unexpected(std::move(api_key.error()));
    auto api_secret = read_lastfm_api_secret(state.app_pool(), seal);
    if (!api_secret) return tl::unexpected(std::move(api_secret.error()));
    // One missing setting is enough to give none, and the profile's row is then not read.
    if (!*api_key || !*api_secret) return std::nullopt;
    auto pool = state.profile_pool();
    if (!pool) return std::nullopt;
    auto row = read_row(**pool, seal, kReadLastfm);
    if (!row) return tl::unexpected(std::move(row.error()));
    if (!*row) return std::nullopt;
    return LastfmCredentials{std::move(**api_key), std::move(**api_secret), std::move((*row)->secret),
                             std::move((*row)->username)};
}

// Needs no AppState: unlike Last.fm, the row alone holds all that a request needs.
tl::expected<std::optional<ListenbrainzCredentials>, AppError> read_listenbrainz_credentials(
    db::Pool& profile_pool, credential_store::ValueSeal& seal) {
    auto row = read_row(profile_pool, seal, kReadListenbrainz);
    if (!row) return tl::unexpected(std::move(row.error()));
    if (!*row) return std::nullopt;
    return ListenbrainzCredentials{std::move((*row)->username), std::move((*row)->secret)};
}

tl::expected<void, AppError> store_lastfm_session(db::Pool& profile_pool, credential_store::ValueSeal& seal,
                                                  std::string_view username, std::string_view session_key) {
    return store_row(profile_pool, seal, kStoreLastfm, username, session_key);
}

tl::expected<void, AppError> store_listenbrainz_token(db::Pool& profile_pool, credential_store::ValueSeal& seal,
                                                      std::string_view username, std::string_view token) {
    return store_row(profile_pool, seal, kStoreListenbrainz, username, token);
}

// Reads, compares and deletes in one transaction. The token has to be opened for the comparison,
// since the caller knows only its plain text, but the delete then goes by the stored bytes. False
// means that neither the row nor the queue was touched.
tl::expected<bool, DatabaseError> disconnect_listenbrainz(db::Pool& profile_pool, credential_store::ValueSeal& seal,
                                                          std::string_view refused_token) {
    auto txn = db::Transaction::begin(profile_pool);
    if (!txn) return tl::unexpected(txn.error());
    // Declared outside the block because the delete below binds it again; the block itself ends
    // the select statement before the delete runs.
    std::vector<std::uint8_t> stored;
    {
        auto stmt = (*txn)->prepare(kReadListenbrainzToken);
        if (!stmt) return tl::unexpected(stmt.error());
        auto more = stmt->step();
        if (!more) return tl::unexpected(more.error());
        if (*more) {
            auto token = db::column<std::vector<std::uint8_t>>(*stmt, "token_encrypted");
            if (!token) return tl::unexpected(token.error());
            stored = std::move(*token);
        }
        // A token that cannot be read now is not known to be the refused one: it stays.
        const auto opened = *more ? opened_secret(seal, blob_text(stored)) : std::optional<std::string>{};
        // A missing row and an unopenable token both compare as an empty string, which differs
        // from any non-empty refused_token, so they end here with false.
        if (!opened || opened->value_or("") != refused_token) {
            if (auto done = txn->commit(); !done) return tl::unexpected(done.error());
            return false;
        }
    }
    if (auto gone = (*txn)->execute(kForgetListenbrainzToken, stored); !gone) return tl::unexpected(gone.error());
    // Without this check the queue would be emptied even though no credential row was removed.
    if ((*txn)->changes() == 0) {
        if (auto done = txn->commit(); !done) return tl::unexpected(done.error());
        return false;
    }
    // Runs before the commit, so the queued listens go together with the row or not at all.
    if (auto gone = (*txn)->execute(kForgetListenbrainzQueue); !gone) return tl::unexpected(gone.error());
    if (auto done = txn->commit(); !done) return tl::unexpected(done.error());
    return true;
}

}  // namespace larkspin::integration
