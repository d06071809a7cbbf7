/*
 * Sends throttled lookups and searches to MusicBrainz and decodes the JSON into records. Requests
 * all go through get_json(), which yields body text, none for 404, or a ProviderError; decoded()
 * carries those three outcomes over to a typed record. Lookups pass none on to their caller, while
 * searches flatten it to an empty list. Input that cannot match, such as a malformed identifier or
 * a blank name, is answered before any throttle turn is spent.
 */
#include "core/metadata/musicbrainz_client.hpp"

#include <utility>

#include "core/canonical/credits.hpp"
#include "core/metadata/musicbrainz_query.hpp"
#include "core/metadata/slow_down.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::metadata::musicbrainz {
namespace {

// The related data a release lookup asks for within the one answer; removing an entry leaves that
// part out of the answer. The larger kReleaseLookupCap applies to this request.
constexpr std::string_view kReleaseIncludes =
    "recordings+artist-credits+release-groups+genres+labels+recording-level-rels+artist-rels+work-rels+"
    "work-level-rels";

// Record needs a static from_json() returning an expected with an error text. An error passes
// through, none stays none without any parsing, and text that does not parse becomes a Decode
// error.
template <class Record>
tl::expected<std::optional<Record>, ProviderError> decoded(
    tl::expected<std::optional<std::string>, ProviderError> body) {
    if (!body) return tl::unexpected(std::move(body.error()));
    if (!*body) return std::optional<Record>{};
    auto record = Record::from_json(**body);
    if (!record) return tl::unexpected(ProviderError::decode(std::move(record.error())));
    return std::optional<Record>(std::move(*record));
}

}  // namespace

std::string user_agent(std::string_view version, std::string_view contact) {
    std::string agent = "Larkspin/";
    agent += version;
    agent += " ( ";
    agent += contact;
    agent += " )";
    return agent;
}

bool is_musicbrainz_id(std::string_view text) { return canonical::is_mbid(text); }

// The members take separate parts of config, so moving some out does not disturb the version and
// contact read last. Passing a throttle replaces the shared one, and the client then no longer
// waits in line with the others. The root is joined as it stands and is expected without a final
// slash.
MusicbrainzClient::MusicbrainzClient(MusicbrainzConfig config)
    : base_url_(std::move(config.service_root) + "/ws/2"),
      throttle_(config.throttle ? std::move(config.throttle) : ::larkspin::musicbrainz::musicbrainz_throttle()),
      is_offline_(std::move(config.is_offline)),
      http_(build_http_client(user_agent(config.version, config.contact), kTimeout)) {}

tl::expected<std::optional<std::string>, ProviderError> MusicbrainzClient::get_json(
    std::string_view path, const std::vector<QueryPair>& query, std::uint64_t cap) const {
    http::Request request;
    // The path comes without a leading slash, since one is added here: "artist" gives
    // ".../ws/2/artist?...".
    request.url = with_query(base_url_ + "/" + std::string(path), query);
    request.headers.push_back({"Accept", "application/json"});
    SlowDownPolicy policy;
    policy.initial_backoff = kInitialBackoff;
    policy.log_target = "larkspin::metadata::musicbrainz";
    policy.log_message = "musicbrainz asked to slow down";
    SlowDownHooks hooks;
    // Runs for retries as well as the first attempt, so a repeated request keeps to the shared
    // pace too. The hooks hold this, so the client must outlive the call.
    hooks.before_attempt = [this] { throttle_->wait_turn(); };
    // The wait becomes the whole process's: the next attempt's turn, and every
    // other caller's, lies behind it.
    hooks.on_wait = [this](std::chrono::milliseconds wait) { throttle_->back_off(wait); };
    return fetch_with_slow_down_retries(http_, request, cap, policy, hooks, is_offline_);
}

tl::expected<std::optional<Release>, ProviderError> MusicbrainzClient::lookup_release(std::string_view mbid) const {
    // The identifier is put into the path as it is, so the check has to come before the URL is
    // built.
    if (!is_musicbrainz_id(mbid)) return std::optional<Release>{};
    const std::vector<QueryPair> query{{"inc", std::string(kReleaseIncludes)}, {"fmt", "json"}};
    return decoded<Release>(get_json("release/" + std::string(mbid), query, kReleaseLookupCap));
}

tl::expected<std::optional<ArtistSummary>, ProviderError> MusicbrainzClient::lookup_artist(
    std::string_view mbid) const {
    if (!is_musicbrainz_id(mbid)) return std::optional<ArtistSummary>{};
    const std::vector<QueryPair> query{{"inc", "genres"}, {"fmt", "json"}};
    return decoded<ArtistSummary>(get_json("artist/" + std::string(mbid), query, kJsonAnswerCap));
}

// Takes a finished query string, unlike search_releases(), and works through the public
// get_json(). A limit of 0 is sent as 1 and 100 as 25.
tl::expected<std::vector<ReleaseSummary>, ProviderError> fetch_release_candidates(const MusicbrainzClient& client,
                                                                                 std::string_view query,
                                                                                 std::uint32_t limit) {
    if (query.empty()) return std::vector<ReleaseSummary>{};
    const std::vector<QueryPair> pairs{
        {"query", std::string(query)}, {"limit", std::to_string(clamp_search_limit(limit))}, {"fmt", "json"}};
    auto search = decoded<ReleaseSearch>(client.get_json("release", pairs, kJsonAnswerCap));
    if (!search) return tl::unexpected(std::move(search.error()));
    if (!*search) return std::vector<ReleaseSummary>{};
    return std::move((*search)->releases);
}

tl::expected<std::vector<ReleaseSummary>, ProviderError> MusicbrainzClient::search_releases(
    std::string_view title, std::optional<std::string_view> artist, std::uint32_t limit) const {
    const std::string exact = release_query(title, artist, true);
    auto hits = fetch_release_candidates(*this, exact, limit);
    // An error ends the search at once; only a successful search without hits goes on to the
    // looser form.
    if (!hits || !hits->empty()) return hits;
    const std::string words = release_query(title, artist, false);
    // The two forms differ in their delimiters, release:"Blue Train" against release:(Blue Train),
    // so they are equal only when a blank title made both empty.
    if (words == exact) return hits;
    return fetch_release_candidates(*this, words, limit);
}

tl::expected<std::vector<ArtistSummary>, ProviderError> MusicbrainzClient::search_artists(std::string_view name,
                                                                                         std::uint32_t limit) const {
    // The test is needed here because artist_query() would turn a blank name into artist:"", which
    // is not an empty query.
    if (text::trim_white_space(name).empty()) return std::vector<ArtistSummary>{};
    const std::vector<QueryPair> pairs{
        {"query", artist_query(name)}, {"limit", std::to_string(clamp_search_limit(limit))}, {"fmt", "json"}};
    auto search = decoded<ArtistSearch>(get_json("artist", pairs, kJsonAnswerCap));
    if (!search) return tl::unexpected(std::move(search.error()));
    if (!*search) return std::vector<ArtistSummary>{};
    return std::move((*search)->artists);
}

}  // namespace larkspin::metadata::musicbrainz
