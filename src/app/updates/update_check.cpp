/*
 * Asks a channel's manifest addresses in turn and collects the updates newer than the running
 * version. The addresses are built from two host origins, taken from the compiled-in settings, and
 * a fixed path table for each channel. A failing address is logged and passed over, so the check
 * as a whole fails only when none of them answered. The newest offers then replace the pending
 * list, from which the install command takes them, and the caller gets the version and notes of
 * the first.
 */
#include "app/updates/update_check.hpp"

#include "app/preferences/offline.hpp"
#include "app/updates/release_manifest.hpp"
#include "app/updates/version_order.hpp"
#include "core/http/client.hpp"
#include "core/logging/log.hpp"
#include "core/text/redaction.hpp"

namespace larkspin::updater {

namespace {

constexpr std::string_view kCheckLogTarget = "larkspin::updater";
constexpr std::uint64_t kManifestCap = 1024 * 1024;

// The manifest paths of each channel, and whether each is on the code-hosting
// service (else the download server). The beta channel also asks the stable
// manifests, last, so a stable release newer than the latest beta wins.
struct EndpointPath {
    bool code_hosting;
    std::string_view path;
};
// The order here is the order of asking, and code_hosting selects which host goes in front of the
// path.
constexpr EndpointPath kStablePaths[] = {
    {true, "/Mossgrove/Larkspin/releases/latest/download/latest.json"},
    {false, "/stable/latest.json"},
};
constexpr EndpointPath kBetaPaths[] = {
    {true, "/Mossgrove/Larkspin/releases/download/beta-channel/latest-beta.json"},
    {false, "/beta/latest.json"},
    {true, "/Mossgrove/Larkspin/releases/latest/download/latest.json"},
    {false, "/stable/latest.json"},
};

std::string origin_of(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    return url.substr(0, url.find('/', scheme + 3));
}

// Whole seconds, rounded down: 30,000 ms reads "30 s" and 1,500 ms reads "1 s".
std::string no_answer_text(std::chrono::milliseconds limit) {
    return "updater: no answer within " + std::to_string(limit.count() / 1000) + " s";
}

// One endpoint: the update it offers beyond the running version, none, or the
// failure's text.
tl::expected<std::optional<UpdateCandidate>, std::string> ask_endpoint(const std::string& endpoint,
                                                                       const CheckOptions& options) {
    if (!endpoint.starts_with("https://")) return tl::unexpected(std::string("updater: the endpoint is not https"));
    http::ClientOptions client_options;
    client_options.total_timeout = options.answer_limit;
    auto client = http::Client::create(std::move(client_options));
    if (!client) return tl::unexpected("updater: " + client.error().display());
    http::Request request;
    request.url = endpoint;
    auto fetched = client->fetch(request, kManifestCap);
    if (!fetched) {
        if (fetched.error().kind == http::Error::Kind::Timeout) return tl::unexpected(no_answer_text(options.answer_limit));
        return tl::unexpected("updater: " + fetched.error().display());
    }
    // 204 is an answer that there is no update, not a failure, so it counts as answered in
    // check_for_update().
    if (fetched->status == 204) return std::optional<UpdateCandidate>{};
    if (fetched->status != 200) {
        return tl::unexpected("updater: the manifest server answered " + std::to_string(fetched->status) + " " +
                              std::string(http::reason_phrase(fetched->status)));
    }
    auto manifest = parse_release_manifest(fetched->body);
    // The text ends up in the log and possibly in the caller's error, so addresses in it are
    // redacted first.
    if (!manifest) return tl::unexpected("updater: " + error::redact_urls(manifest.error()));
    // An equal or older version is also a normal answer without an offer.
    if (!is_newer_version(manifest->version, options.running_version)) return std::optional<UpdateCandidate>{};
    // The settings travel with the candidate because the install step takes the public key and the
    // signed-version rule from it.
    return std::optional<UpdateCandidate>{UpdateCandidate{std::move(manifest->version), std::move(manifest->notes),
                                                          std::move(manifest->url), std::move(manifest->signature),
                                                          options.config}};
}

}  // namespace

// Only the first two endpoints count, and only their origins. With a single endpoint both hosts
// are the same; with none both stay empty, and ask_endpoint() then refuses the bare paths as not
// https.
UpdateHosts hosts_from(const context::UpdaterSettings& settings) {
    UpdateHosts hosts;
    if (!settings.endpoints.empty()) hosts.code_hosting = origin_of(settings.endpoints[0]);
    hosts.download_server = settings.endpoints.size() > 1 ? origin_of(settings.endpoints[1]) : hosts.code_hosting;
    return hosts;
}

std::vector<std::string> channel_endpoints(UpdateChannel channel, const UpdateHosts& hosts) {
    std::vector<std::string> endpoints;
    const std::span<const EndpointPath> paths =
        channel == UpdateChannel::Beta ? std::span<const EndpointPath>(kBetaPaths) : std::span<const EndpointPath>(kStablePaths);
    for (const auto& p : paths) endpoints.push_back((p.code_hosting ? hosts.code_hosting : hosts.download_server) + std::string(p.path));
    return endpoints;
}

// The hosts are derived from options.config, so the settings must be filled in first.
CheckOptions default_check_options(std::string running_version) {
    CheckOptions options;
    options.config = context::default_updater_settings();
    options.hosts = hosts_from(options.config);
    options.running_version = std::move(running_version);
    return options;
}

// When the check is skipped, refused for offline mode or gets no answer at all, the pending list
// stays as it was. Any answered check replaces it, even with an empty list, so an outdated offer
// does not linger.
tl::expected<std::optional<UpdateInfo>, AppError> check_for_update(bool automatic, db::Pool& app_pool,
                                                                   PendingUpdate& pending,
                                                                   const CheckOptions& options) {
    // Offline mode ends an automatic check quietly with no update, while a check asked for by hand
    // gets an error. The automatic switch does not hold back the latter.
    if (automatic) {
        const bool switched_on = read_auto_check(app_pool);
        if (!switched_on || offline::is_offline()) {
            log::info(kCheckLogTarget, "automatic update check skipped: switched off, or offline mode is on",
                      {{"auto_check_on", switched_on}});
            return std::optional<UpdateInfo>{};
        }
    } else if (offline::is_offline()) {
        return tl::unexpected(AppError::other("updater: offline mode is on"));
    }
    const UpdateChannel channel = read_channel(app_pool);
    log::info(kCheckLogTarget, "update check allowed: the manifests are read when this build has an updater",
              {{"channel", channel_text(channel)}, {"automatic", automatic}});

    bool answered = false;
    std::optional<std::string> first_failure;
    std::vector<UpdateCandidate> found;
    for (const auto& endpoint : channel_endpoints(channel, options.hosts)) {
        auto result = ask_endpoint(endpoint, options);
        if (!result) {
            log::warn(kCheckLogTarget, "update check failed for one manifest",
                      {{"err", result.error()}, {"endpoint", error::redact_url(endpoint)}});
            // Later failures are only logged; the first one becomes the error if no address
            // answers.
            if (!first_failure) first_failure = std::move(result.error());
            continue;
        }
        // Set for an answer without an update as well: if one address times out and the next
        // answers 204, the check succeeds with nothing to offer.
        answered = true;
        if (*result) found.push_back(std::move(**result));
    }
    if (!answered) return tl::unexpected(AppError::other(first_failure.value_or("updater: no endpoint")));
    auto kept = keep_newest(std::move(found));
    std::optional<UpdateInfo> info;
    // Copies the version and notes before the list is moved into the pending state below; the
    // other way round kept would no longer hold them.
    if (!kept.empty()) info = UpdateInfo{kept.front().version, kept.front().notes};
    pending.replace(std::move(kept));
    return info;
}

}  // namespace larkspin::updater
