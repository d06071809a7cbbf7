#pragma once
// Why an episode stream could not open, go on or reconnect: a fetch failure with
// its code word, the podcasts switch, offline mode, a server-held episode that is
// not stored or whose server is signed out, or a wait the engine released.
#include <cstdint>
#include <string>

#include "app/podcast/fetch_failure.hpp"
#include "core/playback/read_ahead/preload.hpp"

namespace larkspin::podcast::stream {

// The text of a released read is the network library's reader's: the decoder
// does not report such a failure as a playback error.
inline constexpr std::string_view kReleasedText = playback::read_ahead::kReleasedText;

struct StreamFailure {
    // 0 to 8 are the fetch failure kinds in their order; 11 is not used.
    enum class Code : std::uint16_t {
        Disabled = 9,
        Offline = 10,
        NotStored = 12,
        ServerSignedOut = 13,
        Released = 14,
    };
    std::uint16_t code = static_cast<std::uint16_t>(FetchFailure::Kind::Unreached);
    std::uint16_t status = 0;  // the HTTP status, for the Http kind only

    static StreamFailure of(Code code) { return StreamFailure{static_cast<std::uint16_t>(code), 0}; }
    static StreamFailure of(FetchFailure failure) {
        return StreamFailure{static_cast<std::uint16_t>(failure.kind), failure.status};
    }
    static StreamFailure of(FetchFailure::Kind kind) { return of(FetchFailure{kind, 0}); }
    static StreamFailure from_fetch(const FetchError& error);

    bool is(Code c) const { return code == static_cast<std::uint16_t>(c); }
    bool is(FetchFailure::Kind k) const { return code == static_cast<std::uint16_t>(k); }
    // "podcast: unreached", "podcast: http_206", "podcast: disabled", ... and
    // "network read released".
    std::string message() const;

    bool operator==(const StreamFailure&) const = default;
};

}  // namespace larkspin::podcast::stream
