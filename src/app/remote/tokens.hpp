#pragma once
// The companion-server sign-in stored in the profile database: the token pair in
// the "auth_credential" row of provider "larkspin_server". Both tokens are sealed
// at rest by the value seal; rows written before sealing read as plain text and
// are sealed by their next write.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::db {
class SqliteConnection;
}
namespace larkspin::credential_store {
class ValueSeal;
}

namespace larkspin::remote::tokens {

struct StoredTokens {
    std::string access_token;
    std::string refresh_token;
    std::optional<std::int64_t> expires_at;  // Unix ms
    std::optional<std::string> username;
    bool operator==(const StoredTokens&) const = default;
};

// None without a row, without a refresh token or with an empty token.
tl::expected<std::optional<StoredTokens>, AppError> load_tokens(db::SqliteConnection& conn,
                                                                credential_store::ValueSeal& seal);
// Creates the row or replaces it, keeping its first created_at. Empty tokens are refused.
tl::expected<void, AppError> store_tokens(db::SqliteConnection& conn, credential_store::ValueSeal& seal,
                                          const StoredTokens& tokens);
tl::expected<void, AppError> clear_tokens(db::SqliteConnection& conn);

// The bytes as UTF-8 text without surrounding white space; `what` names the value
// in the error ("access token").
tl::expected<std::string, AppError> stored_text(std::string_view bytes, std::string_view what);

}  // namespace larkspin::remote::tokens
