#pragma once
// The addresses a plug-in may send requests to: the patterns of its manifest's
// `http` permission ("https://api.example.com/v1/**", "https://*.example.com/*"),
// compiled once per call, and the check of each request against them. Hosts are
// compared as the URL reader serialises them, so one host has one spelling; a
// request whose text the reader would rewrite is refused rather than guessed at.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/plugins/host/host_error.hpp"

namespace larkspin::plugins::host {

enum class HostKind : std::uint8_t { Exact, Wildcard, Any };

struct AllowPattern {
    std::string scheme;  // "http" or "https"
    HostKind host_kind = HostKind::Exact;
    std::string host;  // Exact: serialised host; Wildcard: the domain after "*."; Any: empty
    std::optional<std::uint16_t> port;
    std::string path_glob;  // "*" within a segment, "**" across segments
};

// One pattern; the reason of a failure is the text of InvalidPattern. Pure.
tl::expected<AllowPattern, HostError> compile_pattern(std::string_view pattern);

// Every pattern in order; the first failure is the answer. Pure.
tl::expected<std::vector<AllowPattern>, HostError> compile_allowlist(const std::vector<std::string>& patterns);

// The address to send when `url` passes the allowlist (the parsed address, its
// path resolved as the HTTP library would send it); none when it is refused.
// Pure.
std::optional<std::string> allowed_url(const std::vector<AllowPattern>& allowlist, std::string_view url);

}  // namespace larkspin::plugins::host
