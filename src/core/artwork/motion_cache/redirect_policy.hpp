#pragma once
// The redirect policy of the motion-artwork downloader: follow at most 10
// redirects, and only to https addresses outside this machine and private
// networks (http::plugin_download_redirect, in the motion cache's own terms).
// Pure decisions on address text; nothing is resolved here. A host name passes on
// its text alone, so the HTTP client must also check the address it actually
// connects to.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace larkspin::motion_cache {

inline constexpr std::size_t kMaxRedirects = 10;

enum class RedirectStop : std::uint8_t { TooManyRedirects, UnsafeTarget };

// "too many redirects", "unsafe redirect target".
std::string_view redirect_stop_text(RedirectStop stop);

struct RedirectAttempt {
    std::span<const std::string> visited;  // the chain so far, the first request included
    std::string_view next;                 // the absolute address the server redirects to
};

// Follow (a value) or stop with the reason.
tl::expected<void, RedirectStop> safe_redirect(const RedirectAttempt& attempt);

// http::is_public_https_url: an https address whose host is a public IP literal
// or a name other than localhost / *.localhost. Anything that does not parse
// cleanly is refused, including hosts that are not plain ASCII, so that no other
// spelling of a local address (numeric IPv4 forms are read as addresses) slips
// through.
bool is_safe_target(std::string_view address);

}  // namespace larkspin::motion_cache
