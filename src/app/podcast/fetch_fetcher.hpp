#pragma once
// The fetches of the podcast features: feeds, pictures, chapters and transcript
// documents, the first bytes of an episode, and the raw answer an episode stream
// or download reads itself. Every hop is checked here before it is sent (offline
// mode, the podcast link rule, no https-to-http step, no target over 2048
// characters) and, with `public_only`, against the public-address guard, both as
// written and as connected. Redirects (every 3xx but 304) are followed by the
// HTTP client, at most 5. A fetch with a time limit waits for any answer within
// it; a `get` has none of its own, its callers apply theirs.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/podcast/fetch_failure.hpp"
#include "app/podcast/podcast_error.hpp"
#include "core/http/client.hpp"

namespace larkspin::podcast {

inline constexpr std::uint64_t kFeedByteLimit = 33'554'432;  // 32 MiB
inline constexpr std::uint64_t kArtworkByteLimit = 4'194'304;
inline constexpr std::uint64_t kTranscriptByteLimit = 5'242'880;
inline constexpr std::uint64_t kChaptersByteLimit = 1'048'576;
inline constexpr int kMaxPodcastRedirects = 5;

// How the fetcher reaches the network; tests point names at local servers.
struct FetcherSettings {
    std::function<bool()> is_offline;                 // empty: the process-wide offline mode
    std::chrono::milliseconds feed_timeout{60'000};
    std::chrono::milliseconds document_timeout{30'000};
    // `get`: the longest wait for the head and for each piece of the body, for a
    // caller whose own limits are longer; none: the client's 30 s.
    std::optional<std::chrono::milliseconds> answer_wait;
    std::vector<std::string> resolve;                 // "host:port:address"
    bool allow_loopback = false;                      // tests only
    std::string ca_file;                              // tests only
};

struct FeedValidators {
    std::optional<std::string> etag;
    std::optional<std::string> last_modified;
};

struct FetchedFeed {
    std::string body;
    std::string final_url;
    std::optional<std::string> etag;
    std::optional<std::string> last_modified;
    std::optional<std::string> moved_to;  // the end of an unbroken chain of 301/308 from the first request
};

// A feed answer: not modified when `feed` is none. `moved_to` as in FetchedFeed,
// also for a 304 at the end of a moved chain.
struct FeedFetch {
    std::optional<FetchedFeed> feed;
    std::optional<std::string> moved_to;
};

struct GuardedAnswer {
    http::Response response;
    std::optional<std::string> moved_to;
};

class PodcastFetcher {
public:
    // Fails with Fetch(Unreached) when the HTTP library cannot be set up.
    static tl::expected<PodcastFetcher, PodcastError> create(FetcherSettings settings = {});

    bool is_offline() const;
    const FetcherSettings& settings() const { return settings_; }

    // `cancelled`, when given, is asked during every wait, so a stop ends even a
    // transfer that has stalled.
    tl::expected<GuardedAnswer, FetchError> send_guarded(std::string_view url, const std::vector<http::Header>& headers,
                                                        bool public_only,
                                                        std::optional<std::chrono::milliseconds> timeout,
                                                        std::function<bool()> cancelled = {}) const;
    tl::expected<http::Response, FetchError> get(std::string_view url, const std::vector<http::Header>& headers,
                                                bool public_only, std::function<bool()> cancelled = {}) const;
    tl::expected<FeedFetch, FetchError> fetch_feed(std::string_view url, const FeedValidators& validators,
                                                   bool public_only) const;
    tl::expected<std::string, FetchError> fetch_document(std::string_view url, std::uint64_t limit,
                                                         bool public_only) const;
    tl::expected<std::string, FetchError> fetch_prefix(std::string_view url, std::uint64_t count,
                                                       bool public_only) const;

private:
    explicit PodcastFetcher(FetcherSettings settings) : settings_(std::move(settings)) {}
    FetcherSettings settings_;
};

// The redirect target of a Location text: resolved against `current`, without
// fragment, usable, no step from https to http, at most 2048 characters.
tl::expected<std::string, FetchFailure> redirect_target(std::string_view current, std::string_view location);

// The body under `limit` bytes: an announced larger length fails before reading.
tl::expected<std::string, FetchFailure> read_capped(http::Response& response, std::uint64_t limit);

// Sets the header when every byte of the value may stand in one (tab, 32..126,
// 128..255); otherwise nothing is set.
void set_header(std::vector<http::Header>& headers, std::string_view name, const std::optional<std::string>& value);
// A header's value made only of tab and 32..126; none otherwise.
std::optional<std::string> header_text(const http::Response& response, std::string_view name);

// The code word of an HTTP client failure.
FetchFailure failure_of(const http::Error& error);

}  // namespace larkspin::podcast
