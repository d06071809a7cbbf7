/*
 * Sends podcast requests with offline mode and the address rules applied to the first address and
 * again to each redirect before it is followed. send_guarded does this work; get, fetch_feed,
 * fetch_document and fetch_prefix put their headers, time limits and ways of reading the body on
 * top of it. The redirect hook and send_guarded share one HopState, because the hook can hand the
 * client only a text while the caller needs the exact failure. Answers other than 304 and 2xx
 * become errors before a body is read.
 */
#include "app/podcast/fetch_fetcher.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "app/preferences/offline.hpp"
#include "core/base/strings.hpp"
#include "core/podcast/feed/feed_link.hpp"
#include "core/text/http_url.hpp"
#include "core/text/unicode_space.hpp"
#include "core/text/url_parse.hpp"

namespace larkspin::podcast {

namespace {

constexpr std::string_view kUserAgent = "Larkspin/2.4.0";

FetchFailure kind_failure(FetchFailure::Kind kind) { return FetchFailure{kind, 0}; }

// What the redirect hook of one send learns on the way.
struct HopState {
    // Calls back into the fetcher that made it, which must therefore outlive the send.
    std::function<bool()> is_offline;
    std::optional<std::string> moved_to;
    bool all_permanent = true;
    bool offline_hit = false;
    std::optional<FetchFailure> refused;
};

bool address_allowed(std::string_view url, bool public_only) {
    return public_only ? podcast_link::is_public_http_url(url) : text::is_http_url(url);
}

// Control bytes such as CR, LF and NUL fail, so a value cannot start another header line.
// high_allowed is set for values to be sent but not for received ones: byte 200 passes in the
// first case and fails in the second.
bool header_byte_ok(unsigned char c, bool high_allowed) {
    return c == '\t' || (c >= 32 && c <= 126) || (high_allowed && c >= 128);
}

}  // namespace

FetchFailure failure_of(const http::Error& error) {
    using K = http::Error::Kind;
    switch (error.kind) {
        case K::TooManyRedirects: return kind_failure(FetchFailure::Kind::TooManyRedirects);
        case K::RedirectRefused:
        case K::PrivateAddress:
        case K::InvalidUrl: return kind_failure(FetchFailure::Kind::AddressRefused);
        case K::TooLarge: return kind_failure(FetchFailure::Kind::TooLarge);
        default: return kind_failure(FetchFailure::Kind::Unreached);
    }
}

tl::expected<PodcastFetcher, PodcastError> PodcastFetcher::create(FetcherSettings settings) {
    // The library is set up once per process; a client that cannot be made now
    // never can, and every fetch of this context would fail the same way.
    if (!http::Client::create(http::ClientOptions{})) return tl::unexpected(PodcastError::fetch(FetchFailure::Kind::Unreached));
    return PodcastFetcher(std::move(settings));
}

bool PodcastFetcher::is_offline() const {
    return settings_.is_offline ? settings_.is_offline() : offline::is_offline();
}

// Two kinds of failure part here: text that cannot be joined or parsed counts as TooManyRedirects,
// as does a 3xx answer the client hands back, while a readable target that the rules forbid is
// AddressRefused.
tl::expected<std::string, FetchFailure> redirect_target(std::string_view current, std::string_view location) {
    const std::string_view trimmed = text::trim_white_space(location);
    auto joined = text::join_url(current, trimmed);
    if (!joined) return tl::unexpected(kind_failure(FetchFailure::Kind::TooManyRedirects));
    auto target = text::parse_url(*joined);
    if (!target) return tl::unexpected(kind_failure(FetchFailure::Kind::TooManyRedirects));
    // Dropped before the checks and the serialising, so it appears neither in the judged text nor
    // in moved_to.
    target->fragment.reset();
    if (!podcast_link::is_usable(*target)) return tl::unexpected(kind_failure(FetchFailure::Kind::AddressRefused));
    // Only the step down is refused: from an https address a Location of "/b" stays https and
    // passes this test, and so does a step from http to https.
    if (base::starts_with_lower_ascii(current, "https:") && target->scheme == "http")
        return tl::unexpected(kind_failure(FetchFailure::Kind::AddressRefused));
    std::string text = text::serialise_url(*target);
    if (!podcast_link::parse(text)) return tl::unexpected(kind_failure(FetchFailure::Kind::AddressRefused));
    return text;
}

tl::expected<GuardedAnswer, FetchError> PodcastFetcher::send_guarded(
    std::string_view url, const std::vector<http::Header>& headers, bool public_only,
    std::optional<std::chrono::milliseconds> timeout, std::function<bool()> cancelled) const {
    // Tested before the address, so while the program is offline even a bad address reports as
    // offline.
    if (is_offline()) return tl::unexpected(FetchError{FetchOffline{}});
    const auto first = podcast_link::parse(url);
    if (!first || !address_allowed(*first, public_only))
        return tl::unexpected(FetchError{kind_failure(FetchFailure::Kind::AddressRefused)});

    auto hops = std::make_shared<HopState>();
    hops->is_offline = [this] { return is_offline(); };
    http::ClientOptions options;
    options.user_agent = std::string(kUserAgent);
    options.connect_timeout = std::chrono::milliseconds{10'000};
    options.total_timeout = timeout;
    // A fetch's own limit is the only one on its waits: a feed may take its 60 s
    // for the head, a download its own request and stall limits.
    if (timeout) options.wait_timeout = *timeout;
    else if (settings_.answer_wait) options.wait_timeout = *settings_.answer_wait;
    options.max_redirects = kMaxPodcastRedirects;
    options.any_3xx_redirects = true;
    options.public_only = public_only;
    // Every hop's text is judged by the podcast rule (address_allowed); the
    // client still checks each address it connects to.
    options.public_url_test = [](std::string_view hop) { return podcast_link::is_public_http_url(hop); };
    options.allow_loopback = settings_.allow_loopback;
    options.resolve = settings_.resolve;
    options.ca_file = settings_.ca_file;
    options.cancelled = std::move(cancelled);
    options.redirect_hook = [hops, public_only](const http::RedirectAttempt& hop)
        -> tl::expected<http::RedirectAction, std::string> {
        if (hops->is_offline()) {
            hops->offline_hit = true;
            return tl::unexpected(std::string("offline"));
        }
        const std::string_view current = hop.requested.empty() ? std::string_view() : hop.requested.back();
        // The library quietly escapes a Location that holds raw bytes; such an
        // answer has no usable Location, whatever the library made of it.
        if (!std::all_of(hop.location.begin(), hop.location.end(),
                         [](char c) { return header_byte_ok(static_cast<unsigned char>(c), false); })) {
            hops->refused = kind_failure(FetchFailure::Kind::TooManyRedirects);
            return tl::unexpected(hops->refused->code());
        }
        // The raw Location was tested above, but the target is built from hop.next, the client's
        // reading of it. The client is only told to follow; target serves the checks and moved_to.
        auto target = redirect_target(current, hop.next);
        if (target && !address_allowed(*target, public_only)) target = tl::unexpected(kind_failure(FetchFailure::Kind::AddressRefused));
        if (!target) {
            hops->refused = target.error();
            return tl::unexpected(target.error().code());
        }
        // moved_to advances only while no other kind of redirect has been seen. For 301 to A, 302
        // to B, 301 to C it stays at A: the 302 clears all_permanent, and the later 301 cannot
        // bring it back.
        if (hops->all_permanent && (hop.status == 301 || hop.status == 308)) {
            hops->moved_to = *target;
        } else {
            hops->all_permanent = false;
        }
        return http::RedirectAction::Follow;
    };
    auto client = http::Client::create(std::move(options));
    if (!client) return tl::unexpected(FetchError{kind_failure(FetchFailure::Kind::Unreached)});
    http::Request request;
    request.url = *first;
    request.headers = headers;
    auto response = client->send(request);
    if (!response) {
        // What the hook noted comes first, as the client's error alone may not tell offline mode,
        // a bad Location and a forbidden target apart.
        if (hops->offline_hit) return tl::unexpected(FetchError{FetchOffline{}});
        if (hops->refused) return tl::unexpected(FetchError{*hops->refused});
        // The client refuses a hop to another scheme before the hook is asked;
        // offline mode, looked at first for every hop, still decides.
        if (response.error().kind == http::Error::Kind::RedirectRefused && is_offline())
            return tl::unexpected(FetchError{FetchOffline{}});
        return tl::unexpected(FetchError{failure_of(response.error())});
    }
    const int status = response->status();
    // 304 passes as an answer because fetch_feed sends validators and must see it, together with
    // the moved_to of the hops before it.
    if (status == 304 || (status >= 200 && status <= 299)) return GuardedAnswer{std::move(*response), hops->moved_to};
    // A redirect the client handed back had no usable Location.
    if (status >= 300 && status <= 399) return tl::unexpected(FetchError{kind_failure(FetchFailure::Kind::TooManyRedirects)});
    return tl::unexpected(FetchError{FetchFailure{FetchFailure::Kind::Http, static_cast<std::uint16_t>(status)}});
}

tl::expected<http::Response, FetchError> PodcastFetcher::get(std::string_view url,
                                                          const std::vector<http::Header>& headers,
                                                          bool public_only, std::function<bool()> cancelled) const {
    // No total limit is set, so a long body is not cut off by its length in time; the limit on
    // each wait and the cancelled test remain. The caller gets the response alone, without
    // moved_to.
    auto answer = send_guarded(url, headers, public_only, std::nullopt, std::move(cancelled));
    if (!answer) return tl::unexpected(answer.error());
    return std::move(answer->response);
}

tl::expected<std::string, FetchFailure> read_capped(http::Response& response, std::uint64_t limit) {
    auto body = response.read_all(limit);
    // Anything but an excess of size, be it a timeout or a broken connection, comes out as
    // Unreached once the body is being read.
    if (!body) return tl::unexpected(failure_of(body.error()).kind == FetchFailure::Kind::TooLarge
                                         ? kind_failure(FetchFailure::Kind::TooLarge)
                                         : kind_failure(FetchFailure::Kind::Unreached));
    return std::move(*body);
}

// The checks come before the erase, so a missing or refused value leaves a header already in the
// list as it was.
void set_header(std::vector<http::Header>& headers, std::string_view name, const std::optional<std::string>& value) {
    if (!value) return;
    for (const char c : *value)
        if (!header_byte_ok(static_cast<unsigned char>(c), true)) return;
    // Header names ignore case, so setting Range replaces an earlier "range" instead of sending
    // both.
    std::erase_if(headers, [&](const http::Header& h) { return base::equals_lower_ascii(h.name, base::to_lower_ascii(name)); });
    headers.push_back(http::Header{std::string(name), *value});
}

std::optional<std::string> header_text(const http::Response& response, std::string_view name) {
    auto value = response.header(name);
    if (!value) return std::nullopt;
    // One bad byte drops the whole value: a cut or altered ETag would no longer match when sent
    // back in If-None-Match.
    for (const char c : *value)
        if (!header_byte_ok(static_cast<unsigned char>(c), false)) return std::nullopt;
    return value;
}

tl::expected<FeedFetch, FetchError> PodcastFetcher::fetch_feed(std::string_view url, const FeedValidators& validators,
                                                             bool public_only) const {
    std::vector<http::Header> headers;
    set_header(headers, "If-None-Match", validators.etag);
    set_header(headers, "If-Modified-Since", validators.last_modified);
    auto answer = send_guarded(url, headers, public_only, settings_.feed_timeout);
    if (!answer) return tl::unexpected(answer.error());
    // Tested before the body is touched: a 304 carries none, and the empty feed tells the caller
    // that its copy still holds.
    if (answer->response.status() == 304) return FeedFetch{std::nullopt, std::move(answer->moved_to)};
    FetchedFeed fetched;
    fetched.final_url = answer->response.final_url();
    fetched.etag = header_text(answer->response, "ETag");
    fetched.last_modified = header_text(answer->response, "Last-Modified");
    // Copied, not moved, because the FeedFetch returned below carries the same value.
    fetched.moved_to = answer->moved_to;
    auto body = read_capped(answer->response, kFeedByteLimit);
    if (!body) return tl::unexpected(FetchError{body.error()});
    fetched.body = std::move(*body);
    return FeedFetch{std::move(fetched), std::move(answer->moved_to)};
}

tl::expected<std::string, FetchError> PodcastFetcher::fetch_document(std::string_view url, std::uint64_t limit,
                                                                   bool public_only) const {
    auto answer = send_guarded(url, {}, public_only, settings_.document_timeout);
    if (!answer) return tl::unexpected(answer.error());
    auto body = read_capped(answer->response, limit);
    if (!body) return tl::unexpected(FetchError{body.error()});
    return std::move(*body);
}

tl::expected<std::string, FetchError> PodcastFetcher::fetch_prefix(std::string_view url, std::uint64_t count,
                                                                 bool public_only) const {
    std::vector<http::Header> headers;
    // Range ends are inclusive: a count of 1024 gives bytes=0-1023. For a count of 0 the
    // subtraction would wrap around, so byte 0 is asked for; the loop then does not run and the
    // result is empty.
    set_header(headers, "Range", "bytes=0-" + std::to_string(count == 0 ? 0 : count - 1));
    auto answer = send_guarded(url, headers, public_only, settings_.document_timeout);
    if (!answer) return tl::unexpected(answer.error());
    std::string kept;
    std::vector<std::uint8_t> buffer(16384);
    // A server may ignore Range and answer 200 with the whole file, so the count is enforced here
    // as well.
    while (kept.size() < count) {
        auto n = answer->response.read(buffer);
        if (!n) return tl::unexpected(FetchError{kind_failure(FetchFailure::Kind::Unreached)});
        // The body ended early: a file shorter than count gives what it holds, as a success.
        if (*n == 0) break;
        // With a count of 20000 and full reads, the first adds 16384 bytes and the second only
        // 3616.
        const std::size_t take = std::min<std::size_t>(*n, count - kept.size());
        kept.append(reinterpret_cast<const char*>(buffer.data()), take);
    }
    return kept;
}

}  // namespace larkspin::podcast
