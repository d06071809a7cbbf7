// The one URL reader against the HTTP library that connects: for each tricky
// address, curl's own URL API says which host curl takes from it, and a
// connection to a listener on 127.0.0.1 says which address curl really reaches.
// The public-address guard must read the same host, or refuse the address.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "core/base/public_address.hpp"
#include "core/base/strings.hpp"
#include "core/text/public_url.hpp"
#include "core/text/url_parse.hpp"

namespace larkspin {
namespace {

struct UrlHandleCloser {
    void operator()(CURLU* h) const noexcept { curl_url_cleanup(h); }
};
struct EasyCloser {
    void operator()(CURL* h) const noexcept { curl_easy_cleanup(h); }
};

std::optional<std::string> curl_url_part(CURLU* h, CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(h, which, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
}

struct CurlReading {
    std::string host;  // as curl's URL API gives it: "[...]" for IPv6, numeric IPv4 forms normalised
    std::optional<std::string> zone;
};

// How curl reads the address; none when curl refuses it.
std::optional<CurlReading> curl_reading(const std::string& url) {
    std::unique_ptr<CURLU, UrlHandleCloser> h(curl_url());
    if (curl_url_set(h.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
    auto host = curl_url_part(h.get(), CURLUPART_HOST);
    if (!host) return std::nullopt;
    return CurlReading{std::move(*host), curl_url_part(h.get(), CURLUPART_ZONEID)};
}

// An IP address as inet_ntop writes it; none when the text is not one.
std::optional<std::string> ip_text(std::string text) {
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    unsigned char bytes[16] = {};
    char out[INET6_ADDRSTRLEN] = {};
    for (const int family : {AF_INET, AF_INET6})
        if (::inet_pton(family, text.c_str(), bytes) == 1 && ::inet_ntop(family, bytes, out, sizeof out))
            return std::string(out);
    return std::nullopt;
}

// curl's host in the guard's terms: an address, or a name in lower case. A
// trailing dot makes curl hand "1.2.3.4." to the resolver as a name, which no
// resolver holds, so such a host never reaches the address it spells; the guard
// judges that address all the same, and so refuses every local spelling.
std::string comparable(std::string host) {
    host = base::to_lower_ascii(host);
    while (host.size() > 1 && host.back() == '.') host.pop_back();
    return ip_text(host).value_or(host);
}

std::string guard_reading(const text::WebHost& host) {
    return host.kind == text::WebHost::Kind::Name ? host.name : host.address;
}

bool curl_host_is_public(const std::string& comparable_host) {
    std::array<std::uint8_t, 16> v6{};
    if (::inet_pton(AF_INET6, comparable_host.c_str(), v6.data()) == 1) return base::is_public_ipv6(v6);
    std::array<std::uint8_t, 4> v4{};
    if (::inet_pton(AF_INET, comparable_host.c_str(), v4.data()) == 1) return base::is_public_ipv4(v4);
    return text::is_public_http_url("http://" + comparable_host + "/");
}

TEST(UrlReading, TheGuardReadsTheHostCurlReadsOrRefuses) {
    struct Case {
        const char* url;
        bool is_public;
    };
    const Case cases[] = {
        // IPv4 in decimal, octal and hex, whole or in parts.
        {"http://0x7f000001/", false},
        {"http://2130706433/", false},
        {"http://127.1/", false},
        {"http://0177.0.0.1/", false},
        {"http://017700000001/", false},
        {"http://0x7F.0x0.0x0.0x1/", false},
        {"http://0300.0250.1.1/", false},
        {"http://1572395042/", true},  // 93.184.216.34
        {"http://0x5d.0xb8.0xd8.0x22/", true},
        {"http://1.2.3.256/", false},
        {"http://4294967296/", false},
        {"http://0x100000000/", false},
        {"http://1.2.3.4.5/", false},
        // Trailing dots and percent-encoded hosts.
        {"http://127.0.0.1./", false},
        {"http://127.0.0.1../", false},
        {"http://93.184.216.34./", true},
        {"http://%31%32%37.0.0.1/", false},
        {"http://127.0.0.1%2e/", false},
        {"http://%6c%6fcalhost/", false},
        {"http://LOCALHOST./", false},
        {"http://a.localhost/", false},
        {"http://Radio.Example.COM./", true},
        {"http://radio.example.com%2e/", true},
        {"http://radio.example.com%00.evil.example/", false},
        {"http://b%C3%BCcher.example/", false},
        {"http://b\xc3\xbc" "cher.example/", false},
        {"http://xn--bcher-kva.example/", true},
        // Bracketed IPv6, mapped IPv4 and zone ids.
        {"http://[::1]/", false},
        {"http://[0:0:0:0:0:0:0:1]:8080/", false},
        {"http://[::ffff:127.0.0.1]/", false},
        {"http://[::ffff:7f00:1]/", false},
        {"http://[::ffff:8.8.8.8]/", true},
        {"http://[2606:4700::1111]/", true},
        {"http://[fd00::1]/", false},
        {"http://[fe80::1%25eth0]/", false},
        {"http://[fe80::1%eth0]/", false},
        {"http://[2606:4700::1111%25eth0]/", false},  // a zone id names a local link: refused outright
        // User information, and characters that end it for one reader only.
        {"http://user:pw@127.0.0.1/", false},
        {"http://user:pw@radio.example.com/", true},
        {"http://radio.example.com@127.0.0.1/", false},
        {"http://127.0.0.1@radio.example.com/", true},
        {"http://127.0.0.1:80@radio.example.com/", true},
        {"http://a@b@127.0.0.1/", false},
        {"http://radio.example.com\\@127.0.0.1/", false},
        {"http://127.0.0.1\\@radio.example.com/", false},
        {"http://radio.example.com#@127.0.0.1/", true},
        {"http://radio.example.com?@127.0.0.1/", true},
        // Ports and slashes.
        {"http://radio.example.com:8000/", true},
        {"http://radio.example.com:/", true},
        {"http://radio.example.com:99999/", false},
        {"http://127.0.0.1:080/", false},
        {"HTTP://radio.example.com/", true},
        {"http:radio.example.com", false},
        {"http:/radio.example.com", false},
        {"http:///radio.example.com", false},
        {"http://exa mple.com/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const bool is_public = text::is_public_http_url(c.url);
        EXPECT_EQ(is_public, c.is_public);
        const auto curl = curl_reading(c.url);
        if (curl && curl_host_is_public(comparable(curl->host)) == false) { EXPECT_FALSE(is_public) << curl->host; }
        if (curl && curl->zone) { EXPECT_FALSE(text::parse_web_host(c.url)) << "zone " << *curl->zone; }
        const auto guard = text::parse_web_host(c.url);
        if (!guard) continue;
        ASSERT_TRUE(curl) << "the guard read a host from an address curl refuses";
        EXPECT_EQ(guard_reading(*guard), comparable(curl->host));
    }
}

// A listener on 127.0.0.1 that accepts connections in the kernel's backlog;
// curl's connect-only transfers never send a byte.
class LoopbackListener {
public:
    LoopbackListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 64) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackListener() {
        if (fd_ >= 0) ::close(fd_);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The address curl connects to for `url`; none when it does not connect.
std::optional<std::string> curl_connected_ip(const std::string& url) {
    std::unique_ptr<CURL, EasyCloser> h(curl_easy_init());
    curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(h.get(), CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(h.get(), CURLOPT_CONNECTTIMEOUT_MS, 2000L);
    curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h.get(), CURLOPT_NOPROXY, "*");
    if (curl_easy_perform(h.get()) != CURLE_OK) return std::nullopt;
    char* ip = nullptr;
    if (curl_easy_getinfo(h.get(), CURLINFO_PRIMARY_IP, &ip) != CURLE_OK || ip == nullptr) return std::nullopt;
    return std::string(ip);
}

bool is_loopback_ip(const std::string& ip) {
    return ip.starts_with("127.") || ip == "::1" || ip.starts_with("::ffff:127.");
}

TEST(UrlReading, EverySpellingOfLoopbackIsReadAsTheAddressCurlReaches) {
    const LoopbackListener listener;
    ASSERT_NE(listener.port(), 0);
    const std::string port = std::to_string(listener.port());
    const std::string spellings[] = {
        "127.0.0.1",    "127.1",     "0x7f000001",       "2130706433",           "017700000001",
        "0x7f.0.0.1",   "0177.1",    "%31%32%37.0.0.1",  "user:pw@127.1",        "radio.example.com@0x7f.1",
        "[::ffff:127.0.0.1]", "[::ffff:7f00:1]", "localhost", "LOCALHOST", "a.localhost",
    };
    for (const auto& spelling : spellings) {
        const std::string url = "http://" + spelling + ":" + port + "/";
        SCOPED_TRACE(url);
        const auto connected = curl_connected_ip(url);
        ASSERT_TRUE(connected) << "curl did not connect";
        EXPECT_TRUE(is_loopback_ip(*connected)) << *connected;
        const auto guard = text::parse_web_host(url);
        ASSERT_TRUE(guard);
        if (guard->kind != text::WebHost::Kind::Name) { EXPECT_EQ(guard->address, *connected); }
        EXPECT_FALSE(text::is_public_http_url(url));
    }
}

// Playlist entries resolved against their playlist's address as curl's URL API
// resolves them (the reader the HLS feed used before).
TEST(UrlReading, JoinAgreesWithCurlOnPlaylistEntries) {
    const std::string base = "https://cdn.example.com:8443/live/hls/index.m3u8?token=a";
    const char* entries[] = {
        "seg-1.ts",         "../seg.ts",         "../../../../x.ts",  "/abs/x.ts",
        "//other.example/y.ts", "?q=2",          "x/./y/../z.ts",     "g;x=1/../y",
        "https://X.example/z", "a%20b.ts",       "a b.ts",            "...",
        "chunk.aac?sid=1&n=2",
    };
    for (const char* entry : entries) {
        SCOPED_TRACE(entry);
        std::unique_ptr<CURLU, UrlHandleCloser> h(curl_url());
        ASSERT_EQ(curl_url_set(h.get(), CURLUPART_URL, base.c_str(), 0), CURLUE_OK);
        ASSERT_EQ(curl_url_set(h.get(), CURLUPART_URL, entry, 0), CURLUE_OK);
        EXPECT_EQ(text::join_url(base, entry), curl_url_part(h.get(), CURLUPART_URL));
    }
}

}  // namespace
}  // namespace larkspin
