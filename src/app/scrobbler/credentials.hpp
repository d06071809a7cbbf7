#pragma once
// The Last.fm and ListenBrainz rows of a profile's "auth_credential": the session
// key or user token sealed with the one value seal, read back as plain text, and
// forgotten. Secrets never reach a log record or an error text. Blocking.
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::db {
class Pool;
}
namespace larkspin::credential_store {
class ValueSeal;
}

namespace larkspin::integration {

struct LastfmCredentials {
    std::string api_key;
    std::string api_secret;
    std::string session_key;
    std::string username;  // empty when the row holds none
};

struct ListenbrainzCredentials {
    std::string username;  // empty when the row holds none
    std::string token;
};

// Key and secret from the application settings and the active profile's session;
// none when any of them is missing, blank or sealed under a key that is gone, or
// no profile is active. A secret whose key the credential store cannot give now
// (a locked keyring) fails with that reason instead.
tl::expected<std::optional<LastfmCredentials>, AppError> read_lastfm_credentials(const AppState& state,
                                                                               credential_store::ValueSeal& seal);

tl::expected<std::optional<ListenbrainzCredentials>, AppError> read_listenbrainz_credentials(
    db::Pool& profile_pool, credential_store::ValueSeal& seal);

// Creates or replaces the provider's row with `secret` sealed; created_at of an
// existing row stays.
tl::expected<void, AppError> store_lastfm_session(db::Pool& profile_pool, credential_store::ValueSeal& seal,
                                                  std::string_view username, std::string_view session_key);
tl::expected<void, AppError> store_listenbrainz_token(db::Pool& profile_pool, credential_store::ValueSeal& seal,
                                                      std::string_view username, std::string_view token);

// Forgets the ListenBrainz row and its queued listens, in one transaction, only
// while the row still holds `refused_token` (a token entered since stays); gives
// whether it did.
tl::expected<bool, DatabaseError> disconnect_listenbrainz(db::Pool& profile_pool, credential_store::ValueSeal& seal,
                                                          std::string_view refused_token);

}  // namespace larkspin::integration
