#pragma once
// The running program with a profile signed in to the companion stand-in:
// launched headless and without a session bus, so that it keeps its secrets in
// the data folder's owner-only file, where the test writes the sign-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "app/state/activation.hpp"
#include "app/state/app_state.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "support/companion_server.hpp"
#include "support/program.hpp"
#include "support/scoped_env.hpp"

namespace larkspin::test {

inline std::filesystem::path program_data_root(const std::filesystem::path& home) {
    return home / "data" / "app.larkspin" / "larkspin";
}

inline Launch headless_launch(const std::filesystem::path& home) {
    return program_launch(home, program_env(home, {}, {"LARKSPIN_", "DISPLAY=", "WAYLAND_DISPLAY=", "GDK_BACKEND=",
                                                       "DBUS_SESSION_BUS_ADDRESS="}));
}

// Binds the program's first profile to `server`, with the secrets sealed in the
// owner-only store that the program itself made on its first start; then runs
// `more` on the profile's state while it is still active.
template <class More>
void sign_in_first_profile(const std::filesystem::path& home, const CompanionServer& server, More more) {
    ScopedEnv no_bus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
    auto state = AppState::build(AppPaths::create(program_data_root(home)));
    ASSERT_TRUE(state) << state.error().to_string();
    ASSERT_TRUE(state::activate_profile(**state, 1));
    auto seal = std::make_shared<credential_store::ValueSeal>(
        credential_store::CredentialStore::open_owner_only(program_data_root(home)));
    sign_in(**state, *seal, CompanionSignIn{server.base()});
    more(**state);
    state::deactivate_profile(**state);
}

inline void sign_in_first_profile(const std::filesystem::path& home, const CompanionServer& server) {
    sign_in_first_profile(home, server, [](AppState&) {});
}

}  // namespace larkspin::test
