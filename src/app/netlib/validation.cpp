/*
 * Turns what the user typed about a network source into a checked NetworkSource and tries it out
 * against the server. test_input runs the whole path: source_from_input picks the normaliser for
 * the kind, normalize_folder_path cleans the folder, and connection_test_task opens a backend and
 * calls it under a time limit. Failures travel as NetError up to connection_test_result, which
 * turns them into the record for the interface.
 */
#include "app/netlib/validation.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "app/db/profile_meta.hpp"
#include "app/netlib/timed_calls.hpp"
#include "app/preferences/offline.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/netlib/smb_endpoint.hpp"
#include "core/netlib/webdav_address.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::netlib {

namespace {

constexpr std::string_view kUnsupportedKind = "unsupported source kind: ";

// Cuts the ends only: "/a//b/" gives "a//b", and a text made of separators alone gives an empty
// view. The result points into the caller's characters, so copy it before they go away.
std::string_view trim_separators(std::string_view text) {
    const auto is_separator = [](char c) { return c == '/' || c == '\\'; };
    while (!text.empty() && is_separator(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_separator(text.back())) text.remove_suffix(1);
    return text;
}

struct Location {
    std::string endpoint;
    std::string share;
};

// The share is only trimmed here: a share that is missing or holds a separator
// is refused when its transport is built, as a failed test.
NetResult<Location> smb_location(const NetworkSourceInput& input) {
    auto endpoint = smb::normalize_host(input.endpoint);
    if (!endpoint) return tl::unexpected(std::move(endpoint.error()));
    return Location{std::move(*endpoint), std::string(trim_separators(text::trim_white_space(input.share)))};
}

NetResult<Location> webdav_location(const NetworkSourceInput& input) {
    auto endpoint = webdav::normalize_endpoint(input.endpoint, input.allow_plain_http);
    if (!endpoint) return tl::unexpected(std::move(endpoint.error()));
    while (!endpoint->empty() && endpoint->back() == '/') endpoint->pop_back();
    // WebDAV has no share, and the empty one makes source_from_input fall back to the endpoint for
    // a blank name.
    return Location{std::move(*endpoint), {}};
}

// Tests for emptiness only. The user name is trimmed before it gets here but the password is not,
// so a password of spaces is kept as typed.
std::optional<std::string> blank_as_none(std::optional<std::string> text) {
    if (!text || text->empty()) return std::nullopt;
    return text;
}

}  // namespace

NetResult<NetworkSource> source_from_input(const NetworkSourceInput& input) {
    // The kind must match exactly; an input of kind "ftp" ends here with "unsupported source kind:
    // ftp".
    NetResult<Location> location = input.kind == kKindSmb      ? smb_location(input)
                                   : input.kind == kKindWebDav ? webdav_location(input)
                                                               : tl::unexpected(NetError::protocol(
                                                                     std::string(kUnsupportedKind) + input.kind));
    if (!location) return tl::unexpected(std::move(location.error()));
    NetworkSource source;
    source.uuid = profile_meta::new_uuid_v4();
    source.kind = input.kind;
    source.name = std::string(text::trim_white_space(input.name));
    // Has to come before the two moves below, which empty the strings it copies from.
    if (source.name.empty()) source.name = location->share.empty() ? location->endpoint : location->share;
    source.endpoint = std::move(location->endpoint);
    source.share = std::move(location->share);
    if (input.username) source.username = blank_as_none(std::string(text::trim_white_space(*input.username)));
    source.password = blank_as_none(input.password);
    source.allow_plain_http = input.allow_plain_http;
    return source;
}

NetResult<std::string> normalize_folder_path(std::string_view root) {
    std::string folder(text::trim_white_space(root));
    std::replace(folder.begin(), folder.end(), '\\', '/');
    std::string trimmed(trim_separators(folder));
    if (!netlib_uri::is_safe_path(trimmed)) return tl::unexpected(NetError::protocol(std::string(kInvalidFolderPath)));
    return trimmed;
}

NetResult<std::uint64_t> test_connection(const NetworkSource& source, std::string_view folder) {
    return connection_test_task(source, folder);
}

NetResult<std::uint64_t> connection_test_task(const NetworkSource& source, std::string_view folder) {
    if (offline::is_offline()) return tl::unexpected(NetError::offline());
    auto opened = open_backend(source);
    if (!opened) return tl::unexpected(std::move(opened.error()));
    // Shared ownership lets the closure be copied, as std::function requires. The closure also
    // takes its own copy of the folder: after a timeout this function returns while the call may
    // still run, and the caller's view could be gone by then.
    std::shared_ptr<NetworkBackend> backend = std::move(*opened);
    return call_within<std::uint64_t>(
        time_limits().connection_test,
        [backend = std::move(backend), folder = std::string(folder)]() -> NetResult<std::uint64_t> {
            // Check and listing draw on one limit: with the default 20 s, a check that takes 15 s
            // leaves 5 s for the listing. A failed check skips the listing and its error is the
            // answer.
            if (auto checked = backend->probe(); !checked) return tl::unexpected(std::move(checked.error()));
            auto entries = backend->list_folder(folder);
            if (!entries) return tl::unexpected(std::move(entries.error()));
            return entries->size();
        });
}

ConnectionTest connection_test_result(const NetResult<std::uint64_t>& outcome) {
    // Asks whether there is a value, not what it is: an empty folder with 0 entries is a success.
    if (outcome) return ConnectionTest{true, std::nullopt, std::nullopt, *outcome};
    auto failure = describe_connect_error(outcome.error());
    return ConnectionTest{false, std::move(failure.code), std::move(failure.detail), std::nullopt};
}

ConnectionTest test_input(const NetworkSourceInput& input) {
    auto source = source_from_input(input);
    if (!source) return connection_test_result(tl::unexpected(std::move(source.error())));
    auto folder = normalize_folder_path(input.root);
    if (!folder) return connection_test_result(tl::unexpected(std::move(folder.error())));
    return connection_test_result(test_connection(*source, *folder));
}

}  // namespace larkspin::netlib
