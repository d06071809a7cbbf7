#pragma once
// The client of TheAudioDB's artist search (JSON API version 1), a source of
// biographies and backdrop pictures. The API key travels as a path segment; it
// is a setting (TheAudioDB's public key by default) and never reaches a text.
// Never retries. A value of settings, usable from any thread; each call blocks.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/http/client.hpp"
#include "core/metadata/http_base.hpp"
#include "core/metadata/provider_error.hpp"
#include "core/metadata/theaudiodb_records.hpp"

namespace larkspin::metadata {

inline constexpr std::string_view kTheAudioDbUserAgent = "Larkspin/0.1";

struct TheAudioDbConfig {
    std::string base = "https://www.theaudiodb.com/api/v1/json";  // no final "/"
    std::string api_key = "123";
    std::chrono::milliseconds timeout{6'000};
    OfflineCheck is_offline;
};

class TheAudioDbClient {
public:
    explicit TheAudioDbClient(TheAudioDbConfig config = {});

    // The artists TheAudioDB knows under `name` (the caller picks one by name);
    // none when it knows none.
    tl::expected<std::optional<std::vector<theaudiodb::ArtistPayload>>, ProviderError> artist_info(
        std::string_view name) const;

private:
    TheAudioDbConfig config_;
    http::Client http_;
};

}  // namespace larkspin::metadata
