#pragma once
// Asking the companion server whether it holds a clip for one of its tracks. The
// companion-server client registers its implementation in the managed state;
// without one no companion server is signed in for the profile.
#include <optional>
#include <string>

#include <tl/expected.hpp>

namespace larkspin::library::clips {

class ClipProbe {
public:
    virtual ~ClipProbe() = default;
    // The clip's address on the server, none when no companion server is signed
    // in for the profile, or the error's text. Blocking (a network request).
    virtual tl::expected<std::optional<std::string>, std::string> fetch_clip(const std::string& remote_track_id) = 0;
};

}  // namespace larkspin::library::clips
