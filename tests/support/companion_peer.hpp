#pragma once
// The companion server for tests (peers/companion_peer.py): its podcast, bookmark,
// ticket and token paths answered from the test's plan, any status, delay or hang,
// every request logged in order; the audio of stream tickets served with ranges
// from a media folder. And a profile signed in to it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/state/app_state.hpp"
#include "support/metadata_peer.hpp"

namespace larkspin::credential_store {
class ValueSeal;
}

namespace larkspin::test {

class CompanionPeer : public MetadataPeer {
public:
    // Plan and log under `root`; "/api/v2/media/<name>" serves `media`/<name>.
    CompanionPeer(const std::filesystem::path& root, const std::filesystem::path& media)
        : MetadataPeer(root, "companion_peer.py", media) {}
};

struct CompanionSignIn {
    std::string server_url;  // stored as given (trailing "/" kept)
    std::string account_id = "acct-1";
    std::string access_token = "access-1";
    std::string refresh_token = "refresh-1";
    std::optional<std::int64_t> expires_at;
    std::string flavour = "larkspin";
};

// Writes the binding row and the sealed token pair into the active profile.
void sign_in(const AppState& state, credential_store::ValueSeal& seal, const CompanionSignIn& sign_in);
// Removes the stored token pair (signed out, binding kept).
void sign_out(const AppState& state);

// A token answer of the refresh endpoint, as plan JSON.
std::string token_answer(std::string_view access, std::string_view refresh, std::int64_t expires_in = 3600,
                         std::string_view device_id = "device-1");

}  // namespace larkspin::test
