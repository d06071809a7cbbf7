#pragma once
// The clips of network tracks that the interface may play through the media
// loopback: each found clip is registered under a random token, and the
// loopback hands the token and the clip's URI back to learn which source to read
// it from. At most 256 tokens, oldest evicted first; pruned whenever the
// registered sources change.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/netlib/clip_search.hpp"

namespace larkspin::netlib {

class LiveNetworkSource;

struct ClipMatch {
    std::string clip_uri;
    std::string token;  // a version-4 UUID as 32 lower-case hex digits: the "grant" of a clip address
    ClipPlace kind = ClipPlace::Beside;
};

namespace clip_tokens {

inline constexpr std::size_t kCapacity = 256;

// Finds the clip of the track at `track_uri` on `source` and registers it; none
// when the URI is not of this source, offline mode is on, the source is not
// usable, no clip is found, or the source was replaced meanwhile. Blocking.
std::optional<ClipMatch> register_clip(const std::shared_ptr<LiveNetworkSource>& source, std::string_view track_uri);

// The source to read `clip_uri` from when `token` was registered for it and its
// source is still the one registered under its id. Tokens stay usable.
std::shared_ptr<LiveNetworkSource> resolve(std::string_view token, std::string_view clip_uri);

// Drops the tokens whose source is gone or no longer registered.
void prune();

}  // namespace clip_tokens
}  // namespace larkspin::netlib
