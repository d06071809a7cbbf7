// Which proxy the client uses for an address, read from a given environment.
#include "core/http/proxy_env.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace larkspin::http {
namespace {

// The returned reader owns its map, so a case depends on nothing in the real process environment.
// A variable that is set but empty comes back as an optional holding "", distinct from the nullopt
// of an unset one; the empty http_proxy row exercises that difference.
EnvReader env_of(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
        // The captured map is const inside the lambda, so operator[], which inserts missing names,
        // would not compile here.
        const auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

TEST(ProxyFor, VariablesByScheme) {
    struct Case {
        std::map<std::string, std::string> env;
        const char* url;
        std::optional<std::string> proxy;
    };
    // A no_proxy entry matches whole labels from the right: example.com and .example.com both
    // cover a.example.com, while ample.com starts inside a label and leaves the proxy in place.
    // The lower-case https_proxy wins when both spellings are set, and ALL_PROXY serves when the
    // scheme has no variable of its own.
    const Case cases[] = {
        {{}, "http://a.example.com/", std::nullopt},
        {{{"http_proxy", "http://p:3128"}}, "http://a.example.com/", "http://p:3128"},
        {{{"http_proxy", "http://p:3128"}}, "https://a.example.com/", std::nullopt},
        // The upper-case HTTP_PROXY is never read: a CGI server's request sets it.
        {{{"HTTP_PROXY", "http://p:3128"}}, "http://a.example.com/", std::nullopt},
        {{{"HTTPS_PROXY", "http://p:3128"}}, "https://a.example.com/", "http://p:3128"},
        {{{"https_proxy", "http://low"}, {"HTTPS_PROXY", "http://up"}}, "https://a.example.com/", "http://low"},
        {{{"ALL_PROXY", "socks5://s:1080"}}, "http://a.example.com/", "socks5://s:1080"},
        {{{"http_proxy", ""}}, "http://a.example.com/", std::nullopt},
        {{{"http_proxy", "http://p"}, {"no_proxy", "*"}}, "http://a.example.com/", std::nullopt},
        {{{"http_proxy", "http://p"}, {"no_proxy", "example.com"}}, "http://a.example.com/", std::nullopt},
        {{{"http_proxy", "http://p"}, {"NO_PROXY", ".example.com, other"}}, "http://a.example.com/", std::nullopt},
        {{{"http_proxy", "http://p"}, {"no_proxy", "ample.com"}}, "http://a.example.com/", "http://p"},
        {{{"http_proxy", "http://p"}, {"no_proxy", "127.0.0.1,localhost"}}, "http://127.0.0.1:8080/", std::nullopt},
        {{{"http_proxy", "http://p"}, {"no_proxy", "::1"}}, "http://[::1]:8080/", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(proxy_for(c.url, env_of(c.env)), c.proxy) << c.url;
}

}  // namespace
}  // namespace larkspin::http
