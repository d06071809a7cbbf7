/*
 * Works out the addresses for a plug-in's archive, with the registry's or the repository's first
 * and the mirror's second when id and version allow it.
 */
#include "app/library/plugin_versions/plugin_download.hpp"

#include "core/artwork/motion_cache/redirect_policy.hpp"

namespace larkspin::library::plugin_download {

namespace {

// Spelled out because std::isalnum depends on the locale.
bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Only ids and versions that need no escaping in an address go to the mirror.
bool mirror_can_serve(const RegistryEntry& entry) {
    if (entry.id.empty() || entry.version.empty() || !is_ascii_alnum(entry.version.front())) return false;
    for (const char c : entry.id) {
        // Capitals are refused, so an id such as "MyPlugin" gets no mirror address.
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    for (const char c : entry.version) {
        if (!(is_ascii_alnum(c) || c == '+' || c == '-' || c == '.')) return false;
    }
    return true;
}

}  // namespace

tl::expected<std::vector<std::string>, AppError> candidate_urls(const RegistryEntry& entry) {
    std::vector<std::string> urls;
    if (!entry.download_url) {
        // Without a named asset, id "lyrics" and version "1.2.0" give "lyrics-v1.2.0.zip".
        const std::string asset = entry.asset ? *entry.asset : entry.id + "-v" + entry.version + ".zip";
        urls.push_back(std::string(kReleaseHost) + "/" + entry.repo + "/releases/download/v" + entry.version + "/" +
                       asset);
    } else if (motion_cache::is_safe_target(*entry.download_url)) {
        urls.push_back(*entry.download_url);
    } else {
        // A refused download_url ends the call; the mirror is not tried in its place.
        return tl::unexpected(
            AppError::other("plugin " + entry.id + ": registry download_url is not a safe https URL"));
    }
    if (mirror_can_serve(entry)) {
        std::string mirror =
            std::string(kPluginMirror) + "/" + entry.id + "/" + entry.id + "-v" + entry.version + ".zip";
        // Each branch that gets here has added one address, so front() exists; an equal mirror
        // address would only repeat the same attempt.
        if (mirror != urls.front()) urls.push_back(std::move(mirror));
    }
    return urls;
}

}  // namespace larkspin::library::plugin_download
