/*
 * Puts a profile into the signed-in or signed-out state by writing its database directly, and
 * builds the JSON for a scripted token refresh. sign_in needs an active profile, since it works on
 * that profile's pool; it writes the binding row and then the sealed tokens over one connection.
 * sign_out clears the tokens through the same pool.
 */
#include "support/companion_peer.hpp"

#include <gtest/gtest.h>

#include "app/remote/tokens.hpp"
#include "core/db/pool.hpp"
#include "core/db/sqlite.hpp"
#include "platform/credential_store/value_seal.hpp"

namespace larkspin::test {

void sign_in(const AppState& state, credential_store::ValueSeal& seal, const CompanionSignIn& sign_in) {
    auto pool = state.profile_pool();
    ASSERT_TRUE(pool);
    auto conn = (*pool)->acquire();
    ASSERT_TRUE(conn);
    // "larkspin" fills the account and device ids and leaves the username NULL; another flavour
    // does the reverse.
    const bool ours = sign_in.flavour == "larkspin";
    auto bound = (*conn)->execute(
        "INSERT OR REPLACE INTO remote_binding (id, server_url, flavour, account_id, device_id, username, cursor, "
        "created_at, updated_at) VALUES (1, ?, ?, ?, ?, ?, 0, 0, 0)",
        sign_in.server_url, sign_in.flavour, ours ? std::optional<std::string>(sign_in.account_id) : std::nullopt,
        ours ? std::optional<std::string>("device-1") : std::nullopt,
        ours ? std::nullopt : std::optional<std::string>("user"));
    ASSERT_TRUE(bound) << bound.error().message;
    auto stored = remote::tokens::store_tokens(
        **conn, seal, {sign_in.access_token, sign_in.refresh_token, sign_in.expires_at, std::string("user")});
    ASSERT_TRUE(stored) << stored.error().to_string();
}

void sign_out(const AppState& state) {
    auto pool = state.profile_pool();
    ASSERT_TRUE(pool);
    auto conn = (*pool)->acquire();
    ASSERT_TRUE(conn);
    ASSERT_TRUE(remote::tokens::clear_tokens(**conn));
}

std::string token_answer(std::string_view access, std::string_view refresh, std::int64_t expires_in,
                         std::string_view device_id) {
    // The strings are pasted in unescaped, so they must hold no quotes or backslashes.
    return R"({"json": {"access_token": ")" + std::string(access) + R"(", "refresh_token": ")" + std::string(refresh) +
           R"(", "expires_in": )" + std::to_string(expires_in) + R"(, "device_id": ")" + std::string(device_id) +
           R"(", "user": {"username": "user"}}})";
}

}  // namespace larkspin::test
