/*
 * Builds provider errors through one factory per kind and renders them as text. Each factory fills
 * only the payload its kind uses and leaves the rest zero or empty, so display() must read the
 * member that matches the kind.
 */
#include "core/metadata/provider_error.hpp"

namespace larkspin::metadata {

ProviderError ProviderError::http(const http::Error& error) {
    return ProviderError{Kind::Http, error::network_error_text(error), 0, 0, 0};
}
ProviderError ProviderError::refused(std::int64_t code) { return ProviderError{Kind::Refused, {}, code, 0, 0}; }
ProviderError ProviderError::bad_status(int status) {
    // Braces reject an implicit narrowing from int, hence the cast; HTTP status codes fit in 16
    // bits.
    return ProviderError{Kind::Status, {}, 0, static_cast<std::uint16_t>(status), 0};
}
ProviderError ProviderError::too_large(std::uint64_t limit) { return ProviderError{Kind::TooLarge, {}, 0, 0, limit}; }
ProviderError ProviderError::decode(std::string reader_error) {
    return ProviderError{Kind::Decode, std::move(reader_error), 0, 0, 0};
}
ProviderError ProviderError::offline() { return ProviderError{Kind::Offline, {}, 0, 0, 0}; }

ProviderError ProviderError::from(const CappedBodyError& error) {
    // Only the size limit keeps its own kind; other read failures count as Http and carry their
    // text over.
    if (error.kind == CappedBodyError::Kind::TooLarge) return too_large(error.limit);
    return ProviderError{Kind::Http, error.text, 0, 0, 0};
}

std::string ProviderError::display() const {
    switch (kind) {
        case Kind::Http: return "request failed: " + text;
        case Kind::Refused: return "the provider refused the request (code " + std::to_string(code) + ")";
        case Kind::Status: return "the provider answered HTTP " + std::to_string(status);
        case Kind::TooLarge: return "the answer exceeds " + std::to_string(limit) + " bytes";
        case Kind::Decode: return "the answer is not the expected JSON: " + text;
        case Kind::Offline: return std::string(kOfflineText);
    }
    // Reached only by a kind outside the enumerators, since every case above returns.
    return {};
}

}  // namespace larkspin::metadata
