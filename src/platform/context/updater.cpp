/*
 * Supplies the updater's default settings, writes them as JSON for the plugin that asks by name,
 * and checks http and https URLs. The functions share no state; plugin_settings() is the step that
 * links a plugin's name to the JSON.
 */
#include "platform/context/updater.hpp"

#include "core/text/url_parse.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::context {

UpdaterSettings default_updater_settings() {
    UpdaterSettings s;
    s.endpoints = {
        "https://github.com/Mossgrove/Larkspin/releases/latest/download/latest.json",
        "https://downloads.larkspin.app/stable/latest.json",
    };
    s.pubkey =
        "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMDE3REQyNjBENUUwMjIyMgpSV1FpSXVEVllOSjlBZHh1"
        "QVV2dFlvSkVuY2ZOUWlrU2JvUEZBQXZlKzNmN1A5bnBEeWtzaDNkcQo=";
    return s;
}

// The key names are spelled differently from the fields, and windows_install_mode goes into a
// nested "windows" object as "installMode".
std::string updater_settings_json(const UpdaterSettings& s) {
    wire::JsonWriter w;
    w.begin_object();
    w.key("endpoints");
    wire::write(w, s.endpoints);
    w.key("pubkey");
    w.string(s.pubkey);
    w.key("requireSignedVersion");
    w.boolean(s.require_signed_version);
    w.key("windows");
    w.begin_object();
    w.key("installMode");
    w.string(s.windows_install_mode);
    w.end_object();
    w.end_object();
    return w.take();
}

std::optional<std::string> plugin_settings(const UpdaterSettings& updater, std::string_view plugin) {
    if (plugin == "updater") return updater_settings_json(updater);
    // No value means there are no settings under that name, which differs from an empty JSON
    // object.
    return std::nullopt;
}

bool is_valid_http_url(std::string_view text) {
    std::string_view rest;
    if (text.starts_with("http://")) rest = text.substr(7);
    else if (text.starts_with("https://")) rest = text.substr(8);
    else return false;
    const auto cut = text::cut_authority(rest, false);
    // The host and port run to the first "/": a "?" or "#" before it is refused.
    if (cut.authority != rest.substr(0, rest.find('/')) || cut.user_info || cut.host.empty()) return false;
    for (const char c : cut.host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '-';
        if (!ok) return false;
    }
    if (!cut.port) return true;
    const auto port = text::parse_port(*cut.port);
    return port && *port != 0;
}

}  // namespace larkspin::context
