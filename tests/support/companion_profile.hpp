#pragma once
// A program state with its first profile active, a value seal, and the
// companion-server stand-in; `sign_in_here` binds the profile to it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/remote/remote_client.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "support/active_profile.hpp"
#include "support/companion_server.hpp"

namespace larkspin::test {

class CompanionProfileTest : public ActiveProfileTest {
protected:
    void SetUp() override {
        ActiveProfileTest::SetUp();
        std::filesystem::create_directories(tmp.path() / "peer");
        std::filesystem::create_directories(tmp.path() / "media");
        peer = std::make_unique<CompanionServer>(tmp.path() / "peer", tmp.path() / "media");
        // An empty base means the server did not start, so SetUp ends here, before the seal is
        // made.
        ASSERT_FALSE(peer->base().empty());
        seal = std::make_shared<credential_store::ValueSeal>(
            credential_store::CredentialStore::open_owner_only(tmp.path() / "keys"));
        access = {state, seal};
    }

    // "podcasts.enabled" of the active profile.
    void podcasts_enabled(bool on) {
        put("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) VALUES "
            "('podcasts.enabled', ?, 'bool', 0)",
            std::string(on ? "true" : "false"));
    }

    // Only the address is set; the default tokens and flavour apply, with no expiry time.
    CompanionSignIn here() const { return CompanionSignIn{peer->base()}; }
    void sign_in_here() { sign_in(*state, *seal, here()); }

    std::unique_ptr<CompanionServer> peer;
    std::shared_ptr<credential_store::ValueSeal> seal;
    remote::RemoteAccess access;
};

}  // namespace larkspin::test
