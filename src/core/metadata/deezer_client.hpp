#pragma once
// The client of the public Deezer catalogue API: searches and lookups of
// artists, albums, tracks and playlists. No account or key; every request is
// one GET whose answer is read under the 2 MiB cap and decoded as the service's
// error object or the expected payload. The client never retries.
// A value of settings: cheap to copy, usable from any thread; every call blocks
// its caller for at most the time-out.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/deezer/errors.hpp"
#include "core/deezer/records.hpp"
#include "core/http/client.hpp"
#include "core/metadata/http_base.hpp"
#include "core/metadata/query.hpp"

namespace larkspin::metadata {

inline constexpr std::string_view kDeezerUserAgent = "Larkspin/0.1";
// The web API's base address; the application setting "deezer.api_base" can
// point it at a local server.
inline constexpr std::string_view kDefaultDeezerApiBase = "https://api.deezer.com";

struct DeezerConfig {
    std::string base = std::string(kDefaultDeezerApiBase);  // scheme and host, no final "/"
    std::chrono::milliseconds timeout{5'000};
    OfflineCheck is_offline;
};

class DeezerClient {
public:
    explicit DeezerClient(DeezerConfig config = {});

    template <class T>
    using Result = tl::expected<T, deezer::DeezerError>;
    // What an error status other than 429 does to a request: it fails as an
    // Http error, or the answer is judged by its body like any other.
    enum class ErrorStatus : std::uint8_t { Fails, ReadsBody };
    template <class Item>
    using Page = deezer::DeezerSearchResponse<Item>;

    // Only the first page of a search is read ("q" is the one query key).
    Result<Page<deezer::DeezerArtistHit>> search_artist(std::string_view query) const;
    Result<Page<deezer::DeezerAlbumHit>> search_album(std::string_view query) const;
    Result<Page<deezer::DeezerTrackHit>> search_track(std::string_view query) const;
    Result<deezer::DeezerArtistHit> get_artist(std::int64_t id) const;
    Result<deezer::DeezerAlbumHit> get_album(std::int64_t id) const;
    Result<deezer::DeezerPlaylist> get_playlist(std::int64_t id) const;

    // Any answer of the API as a reply of Payload: base + path with the pairs
    // as its query.
    template <class Payload>
    Result<Payload> get(std::string_view path, std::span<const QueryPair> query = {},
                        ErrorStatus error_status = ErrorStatus::Fails) const {
        auto body = get_text(path, query, error_status);
        if (!body) return tl::unexpected(std::move(body.error()));
        return decoded<Payload>(deezer::decode_reply<Payload>(*body));
    }

    // The answer's body once the status and size checks passed (steps shared by
    // every request).
    Result<std::string> get_text(std::string_view path, std::span<const QueryPair> query,
                                 ErrorStatus error_status = ErrorStatus::Fails) const;

private:
    template <class Payload>
    static Result<Payload> decoded(tl::expected<deezer::DeezerReply<Payload>, std::string> reply) {
        if (!reply) return tl::unexpected(deezer::DeezerError{deezer::DeezerError::Decode{reply.error()}});
        if (auto* refused = std::get_if<deezer::DeezerReplyError>(&*reply))
            return tl::unexpected(deezer::DeezerError{deezer::DeezerError::Api{std::move(refused->error)}});
        return std::get<Payload>(std::move(*reply));
    }

    DeezerConfig config_;
    http::Client http_;
};

}  // namespace larkspin::metadata
