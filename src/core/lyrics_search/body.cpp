/*
 * Reads a response body into memory under the cap and turns each failure into a SyncedLyricsError.
 * read_text and read_json both start with read_body, so the cap and the read errors are handled in
 * one place, and then check or parse the complete bytes.
 */
#include "core/lyrics_search/body.hpp"

#include "core/base/utf8.hpp"

namespace larkspin::lyrics_search {
namespace {

std::string cap_text() { return std::to_string(kBodyCap); }

// Where the first byte that starts no UTF-8 sequence is, in the words of the
// standard decoders.
std::optional<std::string> utf8_fault(std::string_view bytes) {
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = begin + bytes.size();
    for (const auto* p = begin; p < end;) {
        const std::size_t n = base::utf8_sequence_length(p, end);
        // Zero means that no sequence starts at p. For the bytes 61 62 FF the reported index is 2.
        if (n == 0)
            return "invalid utf-8 sequence of 1 bytes from index " + std::to_string(p - begin);
        p += n;
    }
    return std::nullopt;
}

}  // namespace

tl::expected<std::string, SyncedLyricsError> read_body(http::Response& response) {
    // A declared length equal to the cap still passes. The capped read below covers an answer that
    // declares no length.
    if (const auto declared = response.content_length(); declared && *declared > kBodyCap)
        return tl::unexpected(provider_failed("response advertises " + std::to_string(*declared) +
                                              " bytes, over cap of " + cap_text()));
    std::string body;
    body.reserve(8192);
    auto read = response.read_capped(kBodyCap, 65536, [&](std::span<const std::uint8_t> piece) {
        body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    });
    if (!read) {
        // Going over the cap is reported as the provider's failure, with the same kind as the
        // declared-length check, and not as a transport error.
        if (read.error().kind == http::Error::Kind::TooLarge)
            return tl::unexpected(provider_failed("response exceeded body cap of " + cap_text()));
        auto failed = http_error(std::move(read.error()));
        // http_error leaves this flag false. Setting it here tells a broken body apart from a
        // request that got no answer.
        failed.reading_body = true;
        return tl::unexpected(std::move(failed));
    }
    return body;
}

tl::expected<std::string, SyncedLyricsError> read_text(http::Response& response) {
    auto body = read_body(response);
    if (!body) return body;
    if (auto fault = utf8_fault(*body)) return tl::unexpected(provider_failed("response is not valid utf-8: " + *fault));
    return body;
}

tl::expected<wire::Value, SyncedLyricsError> read_json(http::Response& response) {
    auto body = read_body(response);
    if (!body) return tl::unexpected(std::move(body.error()));
    auto value = wire::Value::parse(*body);
    if (!value) return tl::unexpected(json_error(std::move(value.error())));
    return std::move(*value);
}

}  // namespace larkspin::lyrics_search
