#pragma once
// The error of the Last.fm reads, the TheAudioDB lookup and the MusicBrainz and
// Cover Art Archive clients. Callers branch on the kind (a 404 that is no error,
// a slow-down that is retried); the display text is what users and logs see,
// and it never carries a request address, a key or a token.
#include <cstdint>
#include <string>

#include "core/http/client.hpp"
#include "core/metadata/http_base.hpp"

namespace larkspin::metadata {

struct ProviderError {
    enum class Kind : std::uint8_t {
        Http,      // "request failed: {text}"; `text` without any request address
        Refused,   // "the provider refused the request (code {code})"
        Status,    // "the provider answered HTTP {status}"
        TooLarge,  // "the answer exceeds {limit} bytes"
        Decode,    // "the answer is not the expected JSON: {text}"
        Offline,   // "offline mode is enabled": refused before any network step
    };
    Kind kind = Kind::Http;
    std::string text;
    std::int64_t code = 0;
    std::uint16_t status = 0;
    std::uint64_t limit = 0;

    static ProviderError http(const http::Error& error);
    static ProviderError refused(std::int64_t code);
    static ProviderError bad_status(int status);
    static ProviderError too_large(std::uint64_t limit);
    static ProviderError decode(std::string reader_error);
    static ProviderError offline();
    // A capped read's failure as the kind of the same payload.
    static ProviderError from(const CappedBodyError& error);

    std::string display() const;
};

}  // namespace larkspin::metadata
