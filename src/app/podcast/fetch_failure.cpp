/*
 * Turns a fetch error into its code word; the offline case is answered first, which leaves
 * FetchFailure as the one alternative std::get can find.
 */
#include "app/podcast/fetch_failure.hpp"

namespace larkspin::podcast {

std::string FetchFailure::code() const {
    switch (kind) {
        case Kind::AddressRefused: return "address_refused";
        case Kind::TooManyRedirects: return "too_many_redirects";
        case Kind::TooLarge: return "too_large";
        case Kind::Unreached: return "unreached";
        case Kind::Http: return "http_" + std::to_string(status);
        case Kind::InvalidFeed: return "invalid_feed";
        case Kind::InvalidDocument: return "invalid_document";
        case Kind::NotAudio: return "not_audio";
        case Kind::QuotaExceeded: return "quota_exceeded";
    }
    // Reached only when kind holds a number outside the enumerators, such as 9.
    return "unreached";
}

std::string fetch_failure_code(const FetchError& error) {
    if (std::holds_alternative<FetchOffline>(error)) return "offline";
    return std::get<FetchFailure>(error).code();
}

}  // namespace larkspin::podcast
