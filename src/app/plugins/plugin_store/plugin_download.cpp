/*
 * Works out the addresses a plug-in's archive can be fetched from, and downloads nothing itself.
 * candidate_urls puts one main address first, either the entry's own download_url or one built
 * from its repository and version, and adds the mirror's copy behind it when id and version can
 * stand in an address as they are. A download_url that fails the https check ends the call, so the
 * mirror isn't offered in its place.
 */
#include "app/plugins/plugin_store/plugin_download.hpp"

#include "core/http/redirect_policies.hpp"

namespace larkspin::plugin_store {

namespace {

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Only ids and versions that need no escaping in an address go to the mirror.
bool mirror_can_serve(const plugins::RegistryEntry& entry) {
    // The version must begin with a letter or digit: "1.2.0+b1" passes, ".." and "-1" don't.
    if (entry.id.empty() || entry.version.empty() || !is_ascii_alnum(entry.version.front())) return false;
    for (const char c : entry.id) {
        // Ids are held to lower case: "my-plugin" passes, "My_Plugin" doesn't.
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    for (const char c : entry.version) {
        if (!(is_ascii_alnum(c) || c == '+' || c == '-' || c == '.')) return false;
    }
    return true;
}

}  // namespace

bool is_safe_https_url(std::string_view address) { return http::is_public_https_url(address); }

}  // namespace larkspin::plugin_store

namespace larkspin::plugin_download {

tl::expected<std::vector<std::string>, AppError> candidate_urls(const plugins::RegistryEntry& entry,
                                                                const plugin_store::StoreSettings& settings) {
    std::vector<std::string> urls;
    if (!entry.download_url) {
        // Without a named asset, id "abc" at version 1.2.0 gives "abc-v1.2.0.zip", under the
        // release tag "v1.2.0".
        const std::string asset = entry.asset ? *entry.asset : entry.id + "-v" + entry.version + ".zip";
        urls.push_back(settings.release_host + "/" + entry.repo + "/releases/download/v" + entry.version + "/" + asset);
    } else if (plugin_store::is_safe_https_url(*entry.download_url)) {
        urls.push_back(*entry.download_url);
    } else {
        return tl::unexpected(
            AppError::other("plugin " + entry.id + ": registry download_url is not a safe https URL"));
    }
    if (plugin_store::mirror_can_serve(entry)) {
        std::string mirror = settings.mirror + "/" + entry.id + "/" + entry.id + "-v" + entry.version + ".zip";
        // front() exists here, since both branches that get this far added an address. A
        // download_url that already names the mirror's file isn't listed twice.
        if (mirror != urls.front()) urls.push_back(std::move(mirror));
    }
    return urls;
}

}  // namespace larkspin::plugin_download
