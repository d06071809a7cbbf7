#include "platform/context/updater.hpp"

#include <charconv>

#include <nlohmann/json.hpp>

namespace larkspin::context {

UpdaterSettings default_updater_settings() {
    UpdaterSettings s;
    s.endpoints = {
        "https://github.com/larkspin-player/larkspin/releases/latest/download/latest.json",
        "https://downloads.larkspin.app/stable/latest.json",
    };
    s.pubkey =
        "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMDE3REQyNjBENUUwMjIyMgpSV1FpSXVEVllOSjlBZHh1"
        "QVV2dFlvSkVuY2ZOUWlrU2JvUEZBQXZlKzNmN1A5bnBEeWtzaDNkcQo=";
    return s;
}

std::string updater_settings_json(const UpdaterSettings& s) {
    nlohmann::ordered_json j;
    j["endpoints"] = s.endpoints;
    j["pubkey"] = s.pubkey;
    j["requireSignedVersion"] = s.require_signed_version;
    j["windows"] = {{"installMode", s.windows_install_mode}};
    return j.dump();
}

std::optional<std::string> plugin_settings(const UpdaterSettings& updater, std::string_view plugin) {
    if (plugin == "updater") return updater_settings_json(updater);
    return std::nullopt;
}

bool is_valid_http_url(std::string_view text) {
    std::string_view rest;
    if (text.starts_with("http://")) rest = text.substr(7);
    else if (text.starts_with("https://")) rest = text.substr(8);
    else return false;
    const auto slash = rest.find('/');
    const auto authority = rest.substr(0, slash);
    if (authority.empty()) return false;
    const auto colon = authority.rfind(':');
    const auto host = colon == std::string_view::npos ? authority : authority.substr(0, colon);
    if (host.empty()) return false;
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '-';
        if (!ok) return false;
    }
    if (colon != std::string_view::npos) {
        const auto port_text = authority.substr(colon + 1);
        unsigned port = 0;
        const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
        if (ec != std::errc() || end != port_text.data() + port_text.size() || port == 0 || port > 65535)
            return false;
    }
    return true;
}

}  // namespace larkspin::context
