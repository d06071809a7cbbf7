#pragma once
// Why a feed, episode, chapter or artwork fetch failed, as a stable code for the
// interface and the logs.
#include <cstdint>
#include <string>
#include <variant>

namespace larkspin::podcast {

struct FetchFailure {
    // Numbered as stored and exchanged; the numbers are fixed.
    enum class Kind : std::uint16_t {
        AddressRefused = 0,
        TooManyRedirects = 1,
        TooLarge = 2,
        Unreached = 3,
        Http = 4,
        InvalidFeed = 5,
        InvalidDocument = 6,
        NotAudio = 7,
        QuotaExceeded = 8,
    };

    Kind kind = Kind::Unreached;
    std::uint16_t status = 0;  // the HTTP status, for Kind::Http only

    // "address_refused", ..., "http_404", ...
    std::string code() const;

    bool operator==(const FetchFailure&) const = default;
};

// The fetch was refused because the program is offline.
struct FetchOffline {
    bool operator==(const FetchOffline&) const = default;
};

using FetchError = std::variant<FetchOffline, FetchFailure>;

// "offline" for an offline refusal, else the failure's code.
std::string fetch_failure_code(const FetchError& error);

}  // namespace larkspin::podcast
