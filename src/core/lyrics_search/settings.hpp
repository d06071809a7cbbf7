#pragma once
// Where the lyrics services live and how long a request may take. The caller
// fills it once (tests point every base at a loopback server); the defaults are
// the public services.
#include <chrono>
#include <string>
#include <vector>

#include "core/metadata/http_base.hpp"

namespace larkspin::lyrics_search {

struct SearchSettings {
    // The desktop API, its "/ws/1.1" path part included.
    std::string musixmatch_base = "https://apic-desktop.musixmatch.com/ws/1.1";
    // Redirects to any subdomain of it are followed.
    std::string musixmatch_domain = "musixmatch.com";
    // The desktop web client's identifier, sent as "app_id".
    std::string musixmatch_app_id = "web-desktop-app-v1.0";
    std::string lrclib_base = "https://lrclib.net";
    std::string netease_base = "https://music.163.com";
    // The search API; redirects to the domain's subdomains are followed.
    std::string genius_base = "https://genius.com";
    std::string genius_domain = "genius.com";
    // The only hosts a lyrics page address named by the search may point to.
    std::vector<std::string> genius_page_hosts = {"genius.com", "www.genius.com"};
    std::string megalobiz_base = "https://www.megalobiz.com";
    // Named in the user agent so the services can reach whoever runs the client.
    std::string homepage{metadata::kProductHomepage};
    std::chrono::milliseconds connect_timeout{5'000};
    // The whole exchange of one request, the body included.
    std::chrono::milliseconds total_timeout{15'000};
};

}  // namespace larkspin::lyrics_search
