/*
 * Fetches the plug-in registry by trying the configured sources one after another with a single
 * HTTP client. try_registry_source makes one attempt and turns each kind of failure into a text,
 * and fetch_registry decides whether to go on. A failed source leads to the next, while the first
 * readable document ends the loop, with its entries or, for another schema version, with an error.
 */
#include "app/plugins/plugin_store/registry_fetch.hpp"

#include <fmt/format.h>

#include <chrono>
#include <span>

#include "app/preferences/offline.hpp"
#include "core/http/redirect_policies.hpp"
#include "core/text/redaction.hpp"

namespace larkspin::plugin_store {

namespace {

using namespace std::chrono_literals;

// Serves as both the total and the wait limit of the client.
constexpr auto kRegistryTimeout = 15s;

// One source's try: the registry, or why this source is passed over.
struct SourceOutcome {
    // Filled on success only; `failure` is then empty.
    std::optional<plugins::Registry> registry;
    std::string failure;
};

SourceOutcome try_registry_source(const http::Client& client, const std::string& url) {
    // The redacted form is for the failure texts, which can reach the caller's error; the request
    // uses the full address.
    const std::string shown = error::redact_url(url);
    auto response = client.send(http::Request{"GET", url, {}, {}});
    if (!response) return {std::nullopt, shown + ": " + response.error().display()};
    if (response->status() < 200 || response->status() > 299) {
        return {std::nullopt,
                fmt::format("{}: HTTP {} {}", shown, response->status(), http::reason_phrase(response->status()))};
    }
    auto body = response->read_all(kMaxRegistryBytes);
    if (!body) return {std::nullopt, shown + ": decode failed: " + body.error().display()};
    // The span only points into `body`, which has to live until the parsing is done.
    auto registry = plugins::Registry::from_json(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(body->data()), body->size()));
    if (!registry) return {std::nullopt, shown + ": decode failed: " + registry.error()};
    return {std::move(*registry), {}};
}

}  // namespace

tl::expected<std::vector<plugins::RegistryEntry>, AppError> fetch_registry(const StoreSettings& settings) {
    if (offline::is_offline()) {
        return tl::unexpected(
            AppError::coded(ErrorCode::OfflinePluginStore, "offline mode is on; the plugin store is unavailable"));
    }
    http::ClientOptions options;
    options.total_timeout = kRegistryTimeout;
    options.wait_timeout = kRegistryTimeout;
    // Redirects go only to public https addresses, as every store request does.
    options.redirect_policy = http::plugin_download_redirect;
    auto client = http::Client::create(std::move(options));
    if (!client) return tl::unexpected(AppError::other("http client: " + client.error().display()));

    // Returned as it stands when the list of sources is empty, because the loop then never runs.
    std::string last_failure = "no plugin-registry source reachable";
    for (const std::string& url : settings.registry_sources) {
        SourceOutcome outcome = try_registry_source(*client, url);
        if (!outcome.registry) {
            last_failure = std::move(outcome.failure);
            continue;
        }
        // Unlike a failed source, this doesn't move on to the next one: the document was read, and
        // the error tells the user to update.
        if (outcome.registry->schema_version != plugins::kRegistrySchemaVersion) {
            return tl::unexpected(AppError::other(
                fmt::format("unsupported plugin-registry schema_version {} (this build supports {}); update Larkspin",
                            outcome.registry->schema_version, plugins::kRegistrySchemaVersion)));
        }
        // Moves the entries out of the local outcome, which saves copying the whole list.
        return std::move(outcome.registry->plugins);
    }
    return tl::unexpected(AppError::other(std::move(last_failure)));
}

}  // namespace larkspin::plugin_store
