#pragma once
// The redirect policies of outgoing requests and the two address tests they use.
// A policy is asked once per redirect answer with the target and the chain of
// addresses requested so far (the first request included, n = its length); it
// answers follow, stop (the redirect answer itself becomes the response) or one
// of the two failures. The length test comes first: a target is not examined
// once the chain is too long. All of them are pure decisions on address text;
// the client's connected-address guard covers names that resolve inward.
#include <functional>
#include <string_view>

#include "core/http/client.hpp"

namespace larkspin::http {

// "too many redirects", "unsafe redirect target".
inline constexpr std::string_view kTooManyRedirectsText = "too many redirects";
inline constexpr std::string_view kUnsafeRedirectTargetText = "unsafe redirect target";

// An http or https address whose host is public: text::is_public_http_url (names
// need a dot and none of the local endings; IP literals outside the private,
// loopback, link-local and shared ranges).
bool is_public_url(std::string_view url);

// An https address whose host is a public IP literal or any name other than
// "localhost" and "*.localhost" (single labels pass). Anything that does not read
// cleanly is refused, numeric IPv4 spellings are read as addresses.
bool is_public_https_url(std::string_view url);

// Plug-in and motion-artwork downloads: at most 10 redirects, each to a public
// https address, else UnsafeTarget.
RedirectVerdict plugin_download_redirect(const RedirectAttempt& attempt);

// A pasted Deezer link: at most 4 redirects, followed while the target is a
// Deezer link by `is_deezer_link`, else Stop.
RedirectVerdict deezer_link_redirect(const RedirectAttempt& attempt,
                                     const std::function<bool(std::string_view)>& is_deezer_link);

// A radio station's address: at most 9 redirects; with `guard` set (the station's
// own address is public) only to public addresses, without it to any http(s)
// address; else Stop.
RedirectVerdict radio_probe_redirect(const RedirectAttempt& attempt, bool guard);

// Downloads of provider-named pictures: at most 4 redirects, each to a public
// address, else Stop.
RedirectVerdict deezer_download_redirect(const RedirectAttempt& attempt);

// The metadata clients: at most 10 redirects, only within the scheme, host and
// port of the first request, else Stop.
RedirectVerdict same_origin_redirect(const RedirectAttempt& attempt);

// The cover archive: at most 5 redirects, each to an https address on
// `archive_domain` or `image_domain` or a subdomain of either (compared without
// ASCII case), else Stop.
RedirectVerdict archive_redirect(const RedirectAttempt& attempt, std::string_view archive_domain,
                                 std::string_view image_domain);

// Plug-in requests: no redirect is followed; the redirect answer itself is the
// response. Give the client a hop limit of at least 1, so the policy is asked.
RedirectVerdict never_follow_redirect(const RedirectAttempt& attempt);

// The failure text of a verdict; empty for Follow and Stop.
std::string_view verdict_text(RedirectVerdict verdict) noexcept;

}  // namespace larkspin::http
