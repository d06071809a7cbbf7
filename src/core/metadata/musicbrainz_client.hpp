#pragma once
// The program's one way to the MusicBrainz web service (version 2, JSON): release
// and artist lookups by identifier and searches by name. Every request first
// takes its turn from the process's one MusicbrainzThrottle, and a slow-down
// answer (429, 502, 503, 504) pushes that throttle out for every caller before
// the request is tried again (four attempts in all).
//
// A client is a small value built where it is needed; building sends nothing.
// Any number of threads may use one client; they meet only in the throttle.
// Every operation blocks the calling thread (run it on the blocking pool).
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/http/client.hpp"
#include "core/metadata/http_base.hpp"
#include "core/metadata/musicbrainz_records.hpp"
#include "core/metadata/provider_error.hpp"
#include "core/metadata/query.hpp"
#include "core/musicbrainz/throttle.hpp"

namespace larkspin::metadata::musicbrainz {

// The public web service's host; the client adds the fixed path "/ws/2".
inline constexpr std::string_view kDefaultServiceRoot = "https://musicbrainz.org";
// The contact address the service asks every client to send: the product's
// homepage unless the settings name another.
inline constexpr std::string_view kDefaultContact = kProductHomepage;
// The application version the callers send.
inline constexpr std::string_view kClientVersion = "2.4.0";
inline constexpr std::chrono::milliseconds kTimeout{20'000};
inline constexpr std::chrono::milliseconds kInitialBackoff{2'000};

// "Larkspin/{version} ( {contact} )".
std::string user_agent(std::string_view version, std::string_view contact);

// Whether `text` is a MusicBrainz identifier: 36 characters in the hyphenated
// 8-4-4-4-12 hexadecimal form. Lookups of anything else send nothing.
bool is_musicbrainz_id(std::string_view text);

struct MusicbrainzConfig {
    // The service's host root (a setting); "/ws/2" is appended.
    std::string service_root = std::string(kDefaultServiceRoot);
    std::string version = std::string(kClientVersion);
    std::string contact = std::string(kDefaultContact);
    // The shared throttle; empty: the process's one (musicbrainz_throttle()).
    std::shared_ptr<::larkspin::musicbrainz::MusicbrainzThrottle> throttle;
    // offline::is_offline from the app; asked before every attempt.
    OfflineCheck is_offline;
};

class MusicbrainzClient {
public:
    explicit MusicbrainzClient(MusicbrainzConfig config);

    // GET release/{mbid}?inc=...&fmt=json under the 8 MiB cap; none for an
    // identifier that is not one (nothing sent) and for 404.
    tl::expected<std::optional<Release>, ProviderError> lookup_release(std::string_view mbid) const;

    // GET artist/{mbid}?inc=genres&fmt=json under the 2 MiB cap; none as above.
    tl::expected<std::optional<ArtistSummary>, ProviderError> lookup_artist(std::string_view mbid) const;

    // The exact-phrase search first; when it finds nothing and the word form
    // differs, the word-form search. A blank title sends nothing.
    tl::expected<std::vector<ReleaseSummary>, ProviderError> search_releases(std::string_view title,
                                                                            std::optional<std::string_view> artist,
                                                                            std::uint32_t limit) const;

    // GET artist?query=artist:"name"&limit=&fmt=json; a blank name sends nothing.
    tl::expected<std::vector<ArtistSummary>, ProviderError> search_artists(std::string_view name,
                                                                          std::uint32_t limit) const;

    // The body of a GET of base_url() + "/" + path with the query pairs in their
    // order (form-encoded) and "Accept: application/json", read under `cap`; none
    // for 404. Each attempt waits for its throttle turn; a slow-down answer
    // backs the throttle off by its Retry-After (at most 60 s) or the back-off
    // (2 s, doubling) and is tried again, four attempts in all, then fails with
    // Status. Transport failures are not retried (Http).
    tl::expected<std::optional<std::string>, ProviderError> get_json(std::string_view path,
                                                                    const std::vector<QueryPair>& query,
                                                                    std::uint64_t cap) const;

    // "{root}/ws/2".
    const std::string& base_url() const noexcept { return base_url_; }

private:
    std::string base_url_;
    std::shared_ptr<::larkspin::musicbrainz::MusicbrainzThrottle> throttle_;
    OfflineCheck is_offline_;
    http::Client http_;
};

// A release search: GET release?query=&limit=&fmt=json under the 2 MiB cap, the
// limit held to 1 through 25; an empty query sends nothing; 404 gives no hits.
tl::expected<std::vector<ReleaseSummary>, ProviderError> fetch_release_candidates(const MusicbrainzClient& client,
                                                                                 std::string_view query,
                                                                                 std::uint32_t limit);

}  // namespace larkspin::metadata::musicbrainz
