/*
 * Checks a typed address, fetches it and lets the answer's headers decide whether it is taken as a
 * stream, refused, or read as a playlist. The flag public_start, worked out once from the typed
 * address, goes to the client, its redirect rule and the choice of a playlist entry, so later hops
 * are held to the limit set by the first. Bodies are read for playlists alone, under a deadline
 * that read_body shares with the client's cancel check. Each step returns an AppError at the first
 * failure, and the callers pass it on unchanged.
 */
#include "app/radio/station_probe.hpp"

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>

#include "app/preferences/offline.hpp"
#include "app/radio/station_entries.hpp"
#include "app/radio/station_messages.hpp"
#include "core/base/strings.hpp"
#include "core/base/utf8_lossy.hpp"
#include "core/http/redirect_policies.hpp"
#include "core/logging/log.hpp"
#include "core/playback/hls/playlist.hpp"
#include "core/playback/http/http_source.hpp"
#include "core/radio_playlist/radio_playlist.hpp"
#include "core/text/http_url.hpp"
#include "core/text/unicode_space.hpp"
#include "core/text/url_parse.hpp"

namespace larkspin::radio {

namespace {
// The probe of a custom station logs under the command module's own target, apart
// from the rest of radio.
constexpr std::string_view kProbeLogTarget = "larkspin_lib::commands::web_radio_custom";

using namespace std::chrono_literals;

constexpr std::string_view kProbeUserAgent = "Larkspin/2.4.0";
constexpr auto kProbeWait = 10s;  // for each answer head and each playlist body
// Four full pieces of the 16384 bytes read_body asks for. The limit also ends a body that has no
// end, such as a live stream labelled as a playlist.
constexpr std::size_t kProbeBodyBytes = 65'536;

// A value usable as a header: visible ASCII and tabs only.
bool is_visible_ascii(std::string_view value) noexcept {
    for (const char c : value) {
        // Taken as unsigned, a byte such as 0xE9 is 233 and lies above 0x7E, whether or not plain
        // char is signed.
        const auto b = static_cast<unsigned char>(c);
        if (b != '\t' && (b < 0x20 || b > 0x7E)) return false;
    }
    return true;
}

// The first header of that name wins and later duplicates are ignored. The view points into
// `headers`, so it lasts only as long as that vector stays alive and unchanged.
std::optional<std::string_view> header_value(const std::vector<http::Header>& headers, std::string_view name) {
    for (const auto& header : headers)
        if (base::equals_ignore_ascii_case(header.name, name)) return std::string_view(header.value);
    return std::nullopt;
}

// Compares exactly, so the caller must have lower-cased the type and cut its parameters:
// "audio/mpegurl; charset=utf-8" would not match.
bool is_playlist_type(std::string_view type) noexcept {
    for (const std::string_view listed :
         {"audio/scpls", "audio/x-scpls", "audio/mpegurl", "audio/x-mpegurl", "application/pls", "application/pls+xml",
          "application/x-mpegurl", "application/vnd.apple.mpegurl"})
        if (type == listed) return true;
    return false;
}

// Which of a playlist's entries, or of a redirect's targets, may be followed:
// from a public start address only public ones, else any http(s) address.
bool may_follow(std::string_view url, bool public_start) {
    return public_start ? http::is_public_url(url) : text::is_http_url(url);
}

// One probe's client and the deadline of the body it reads, which the client's
// cancel check watches (the per-wait time-out alone would let a slow body run on).
class ProbeClient {
public:
    static tl::expected<std::unique_ptr<ProbeClient>, AppError> create(bool public_start) {
        // std::make_unique cannot reach the private constructor, hence the plain new.
        auto self = std::unique_ptr<ProbeClient>(new ProbeClient());
        http::ClientOptions options;
        options.user_agent = std::string(kProbeUserAgent);
        options.wait_timeout = kProbeWait;
        // Beyond the redirect rule: a public name that resolves to a local
        // address is refused at the connection, so a typed public address can
        // never reach into the user's network.
        options.public_only = public_start;
        options.stop_on_refused_hop = true;
        options.redirect_policy = [public_start](const http::RedirectAttempt& attempt) {
            return http::radio_probe_redirect(attempt, public_start);
        };
        // The callback holds its own share of the deadline and no pointer to the ProbeClient, so
        // it stays valid for as long as the client keeps it. Both sides count steady_clock ticks,
        // which a change of the wall clock does not move.
        options.cancelled = [deadline = self->body_deadline_] {
            return std::chrono::steady_clock::now().time_since_epoch().count() > deadline->load();
        };
        auto client = http::Client::create(std::move(options));
        if (!client)
            return tl::unexpected(AppError::other(std::string(kClientBuildPrefix) + client.error().display()));
        // client_ is empty up to this point. A failed create returns earlier, so a ProbeClient
        // handed to a caller holds a client and fetch may dereference it without a test.
        self->client_.emplace(std::move(*client));
        return self;
    }

    // The answer with a success status; the body is left unread. Offline mode
    // is asked before each request, so one switched on mid-probe stops it.
    tl::expected<http::Response, AppError> fetch(const std::string& url) const {
        if (offline::is_offline()) return tl::unexpected(AppError::other(std::string(kOfflineText)));
        http::Request request;
        request.url = url;
        // Tells SHOUTcast-style servers that this client understands ICY metadata, the family of
        // headers icy_name reads.
        request.headers.push_back({"Icy-MetaData", "1"});
        auto response = client_->send(request);
        // The log lines below use this form, since an address can carry a password or key in its
        // text.
        const std::string logged = http_source::redact_url(url);
        if (!response) {
            // Kept apart from other failures to give the fixed text "radio: unreachable: timed
            // out". kTimedOut begins with ": ", so station_failure adds no second separator.
            if (response.error().kind == http::Error::Kind::Timeout) {
                log::info(kProbeLogTarget, "web radio probe timed out", {{"url", logged}});
                return tl::unexpected(station_failure(kUnreachableLabel, kTimedOut));
            }
            const std::string error = response.error().display();
            log::info(kProbeLogTarget, "web radio probe failed", {{"url", logged}, {"error", error}});
            return tl::unexpected(station_failure(kUnreachableLabel, error));
        }
        const int status = response->status();
        // Anything outside 200 to 299 fails, a 3xx the client hands back included. A 404 reads
        // "radio: unreachable: 404 " and then its reason phrase.
        if (status < 200 || status > 299) {
            log::info(kProbeLogTarget, "web radio probe answered with an error status",
                      {{"url", logged}, {"status", std::to_string(status)}});
            return tl::unexpected(
                station_failure(kUnreachableLabel, std::to_string(status) + " " + std::string(http::reason_phrase(status))));
        }
        return std::move(*response);
    }

    // The first 64 KiB of the body at most, within the body's wait.
    tl::expected<std::string, AppError> read_body(http::Response& response) const {
        // Set before the read starts, because the cancel check compares against whatever value is
        // stored at that moment.
        body_deadline_->store((std::chrono::steady_clock::now() + kProbeWait).time_since_epoch().count());
        std::string body;
        // The reader's own bound is put out of reach so that the callback ends the read: a long
        // body is cut here, not refused.
        auto read = response.read_capped_until(std::numeric_limits<std::uint64_t>::max(), 16384,
                                               [&](std::span<const std::uint8_t> piece) {
                                                   body.append(reinterpret_cast<const char*>(piece.data()),
                                                               piece.size());
                                                   return body.size() < kProbeBodyBytes;
                                               });
        // Reset before the result is looked at, so both outcomes clear it. The next fetch uses the
        // same client and would be cancelled once the old deadline had passed.
        body_deadline_->store(std::numeric_limits<std::int64_t>::max());
        if (!read) {
            const auto kind = read.error().kind;
            // The cancel check looks at nothing but the deadline, so Cancelled means time ran out
            // as well.
            if (kind == http::Error::Kind::Timeout || kind == http::Error::Kind::Cancelled)
                return tl::unexpected(station_failure(kUnreachableLabel, kTimedOut));
            return tl::unexpected(station_failure(kUnreachableLabel, read.error().display()));
        }
        // The callback tests the size after appending: 65,000 bytes plus a piece of 16,384 make
        // 81,384, cut here to 65,536. The cut may split a character, which the lossy decoding
        // below tolerates.
        if (body.size() > kProbeBodyBytes) body.resize(kProbeBodyBytes);
        return base::utf8_lossy(body);
    }

private:
    ProbeClient() = default;
    // In steady_clock ticks; the largest value means no deadline. Being behind a pointer, it can
    // be set from the const read_body.
    std::shared_ptr<std::atomic<std::int64_t>> body_deadline_ =
        std::make_shared<std::atomic<std::int64_t>>(std::numeric_limits<std::int64_t>::max());
    std::optional<http::Client> client_;
};

struct PickedEntry {
    std::string url;
    std::optional<std::string> title;
};

// The first entry that resolves against the playlist's own address and may be
// followed from the start address.
tl::expected<PickedEntry, AppError> pick_entry(std::string_view body, std::string_view playlist_url, bool public_start) {
    auto entries = radio_playlist::parse(body);
    if (!entries) return tl::unexpected(playlist_error(entries.error()));
    for (const auto& entry : *entries) {
        const auto resolved = text::join_url(playlist_url, text::trim_white_space(entry.url));
        if (!resolved || !may_follow(*resolved, public_start)) continue;
        std::optional<std::string> title;
        if (entry.title) title = clip_title(*entry.title);
        return PickedEntry{*resolved, std::move(title)};
    }
    return tl::unexpected(no_stream_error());
}

// The stream a station playlist names: its entry fetched and judged in turn.
tl::expected<RadioProbe, AppError> follow_playlist(const ProbeClient& client, http::Response& playlist,
                                                   const std::string& url, bool public_start) {
    auto body = client.read_body(playlist);
    if (!body) return tl::unexpected(std::move(body.error()));
    // HLS playlists are M3U files too, so this test comes before pick_entry, whose parser has a
    // refusal of its own for them.
    auto hls = hls_stream(*body, url);
    if (!hls) return tl::unexpected(std::move(hls.error()));
    if (*hls) return RadioProbe{std::move(**hls), std::nullopt};

    // Relative entries are resolved against the address that answered after redirects, while the
    // HLS result above keeps the address passed in.
    auto picked = pick_entry(*body, playlist.final_url(), public_start);
    if (!picked) return tl::unexpected(std::move(picked.error()));
    auto second = client.fetch(picked->url);
    if (!second) return tl::unexpected(std::move(second.error()));
    const ContentKind kind = classify_content_type(second->headers(), second->final_url());
    switch (kind.kind) {
        case ContentKind::Kind::Other: return tl::unexpected(station_failure(kNotAudioLabel, kind.content_type));
        case ContentKind::Kind::Stream: {
            // The playlist's title goes before the name the stream's server gives.
            auto name = picked->title ? picked->title : icy_name(second->headers());
            return RadioProbe{picked->url, std::move(name)};
        }
        case ContentKind::Kind::Playlist: break;
    }
    // A second playlist is read just to see whether it is HLS. A station playlist here ends the
    // probe, so lists that name each other cannot form a loop.
    auto inner = client.read_body(*second);
    if (!inner) return tl::unexpected(std::move(inner.error()));
    auto inner_hls = hls_stream(*inner, picked->url);
    if (!inner_hls) return tl::unexpected(std::move(inner_hls.error()));
    if (!*inner_hls) return tl::unexpected(station_failure(kNotAudioLabel, kPlaylistOfPlaylists));
    return RadioProbe{picked->url, picked->title};
}

}  // namespace

tl::expected<std::string, AppError> parse_station_url(std::string_view text) {
    const auto parsed = text::parse_url(text::trim_white_space(text));
    if (!parsed) return tl::unexpected(station_failure(kNotHttpUrlLabel, text::url_fault_text(parsed.error())));
    if ((parsed->scheme != "http" && parsed->scheme != "https") || !parsed->host || parsed->host->empty())
        return tl::unexpected(station_failure(kNotHttpUrlLabel, parsed->scheme));
    return text::serialise_url(*parsed);
}

ContentKind classify_content_type(const std::vector<http::Header>& headers, std::string_view url) {
    using Kind = ContentKind::Kind;
    const bool playlist_name = radio_playlist::looks_like_playlist_url(url);
    std::string type;
    if (const auto value = header_value(headers, "Content-Type"); value && is_visible_ascii(*value)) {
        // "Audio/X-MPEGURL; charset=utf-8" becomes "audio/x-mpegurl". Without a ";" find gives
        // npos and substr keeps the whole value.
        type = base::to_lower_ascii(base::trim(value->substr(0, value->find(';'))));
    }
    // Also reached when the header holds other than visible ASCII; the address's name then decides
    // alone.
    if (type.empty()) return {playlist_name ? Kind::Playlist : Kind::Stream, {}};
    // Must stay ahead of the "audio/" test, which would take "audio/x-scpls" for a stream.
    if (is_playlist_type(type)) return {Kind::Playlist, {}};
    if (type.starts_with("audio/") || type == "video/ogg" || type == "application/ogg") return {Kind::Stream, {}};
    if (type == "text/plain") {
        if (playlist_name) return {Kind::Playlist, {}};
        return {Kind::Other, type};
    }
    if (type == "binary/octet-stream" || type == "application/octet-stream")
        return {playlist_name ? Kind::Playlist : Kind::Stream, {}};
    // The type goes along for the message, as in "radio: not an audio stream: text/html".
    return {Kind::Other, type};
}

std::optional<std::string> icy_name(const std::vector<http::Header>& headers) {
    const auto value = header_value(headers, "icy-name");
    if (!value) return std::nullopt;
    // `name` is a view into this string, so it must live until clip_title has made its copy.
    // Trimming first keeps outer white space from counting towards the 200 characters.
    const std::string decoded = base::utf8_lossy(*value);
    const std::string_view name = text::trim_white_space(decoded);
    if (name.empty()) return std::nullopt;
    return clip_title(name);
}

tl::expected<std::optional<std::string>, AppError> hls_stream(std::string_view body, std::string_view url) {
    // Success with an empty optional, so callers test the expected first and the optional second.
    if (!hls::is_hls_playlist(body)) return std::optional<std::string>{};
    // The parsed playlist is dropped; parsing serves only to refuse a broken one.
    if (auto playlist = hls::parse_playlist(body); !playlist) return tl::unexpected(hls_failure(playlist.error()));
    return std::optional<std::string>{std::string(url)};
}

tl::expected<RadioProbe, AppError> probe_station(std::string_view url_text) {
    auto url = parse_station_url(url_text);
    // Comes before the offline test, so a mistyped address is reported as such even offline.
    if (!url) return tl::unexpected(std::move(url.error()));
    if (offline::is_offline()) return tl::unexpected(AppError::other(std::string(kOfflineText)));  // before any client
    const bool public_start = http::is_public_url(*url);

    auto client = ProbeClient::create(public_start);
    if (!client) return tl::unexpected(std::move(client.error()));
    auto first = (*client)->fetch(*url);
    if (!first) return tl::unexpected(std::move(first.error()));

    // Starts as a success with an empty RadioProbe. Each case below assigns it or returns; a new
    // kind must do the same, or an empty station would be reported.
    tl::expected<RadioProbe, AppError> probed;
    const ContentKind kind = classify_content_type(first->headers(), first->final_url());
    switch (kind.kind) {
        case ContentKind::Kind::Other: return tl::unexpected(station_failure(kNotAudioLabel, kind.content_type));
        // Keeps the typed address, not the one reached after redirects.
        case ContentKind::Kind::Stream: probed = RadioProbe{*url, icy_name(first->headers())}; break;
        case ContentKind::Kind::Playlist: probed = follow_playlist(**client, *first, *url, public_start); break;
    }
    if (probed) log::info(kProbeLogTarget, "web radio station probed", {{"url", http_source::redact_url(probed->stream_url)}});
    return probed;
}

}  // namespace larkspin::radio
