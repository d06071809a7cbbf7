/*
 * Turns a fetch error into a stream failure, and a stream failure into the text passed on to the
 * decoder.
 */
#include "app/podcast/stream_failure.hpp"

#include <variant>

namespace larkspin::podcast::stream {

StreamFailure StreamFailure::from_fetch(const FetchError& error) {
    if (const auto* failure = std::get_if<FetchFailure>(&error)) return of(*failure);
    // The error is a variant; whatever is not a FetchFailure is reported as offline.
    return of(Code::Offline);
}

std::string StreamFailure::message() const {
    switch (code) {
        case static_cast<std::uint16_t>(Code::Disabled): return "podcast: disabled";
        case static_cast<std::uint16_t>(Code::Offline): return "podcast: offline";
        case static_cast<std::uint16_t>(Code::NotStored): return "podcast: not_stored";
        case static_cast<std::uint16_t>(Code::ServerSignedOut): return "podcast: server_signed_out";
        case static_cast<std::uint16_t>(Code::Released): return std::string(kReleasedText);
        default: break;
    }
    // Kinds share the number range below Disabled. Http with status 206 gives "podcast: http_206";
    // the unused 11 matches nothing and ends as unreached.
    if (code <= static_cast<std::uint16_t>(FetchFailure::Kind::QuotaExceeded))
        return "podcast: " + FetchFailure{static_cast<FetchFailure::Kind>(code), status}.code();
    return "podcast: unreached";
}

}  // namespace larkspin::podcast::stream
