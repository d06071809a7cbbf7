/*
 * Loads a profile's client, then uses it to ask the server for one track's stream address. Both
 * functions answer failures as an AppError and throw nothing of their own.
 */
#include "app/remote_library/import/ticket_for_import.hpp"

#include <utility>

#include "app/preferences/offline.hpp"
#include "app/remote/stream_ticket.hpp"

namespace larkspin::remote_library::import {

namespace {

constexpr std::string_view kImportNotSignedIn = "not signed in to a remote server";
constexpr std::string_view kImportOffline = "offline";

}  // namespace

tl::expected<remote::RemoteClient, AppError> require_client(const remote::RemoteAccess& access,
                                                           std::int64_t profile_id) {
    auto loaded = remote::RemoteClient::load(access, profile_id);
    if (!loaded) return tl::unexpected(std::move(loaded.error()));
    // A load can succeed and still hold no client, so this second check must come before the
    // double dereference below.
    if (!*loaded) return tl::unexpected(AppError::other(std::string(kImportNotSignedIn)));
    return std::move(**loaded);
}

tl::expected<std::string, AppError> stream_ticket_url(const remote::RemoteAccess& access, std::int64_t profile_id,
                                                      std::string_view track_id) {
    // Checked first, so that offline neither the client is loaded nor a ticket requested.
    if (offline::is_offline()) return tl::unexpected(AppError::other(std::string(kImportOffline)));
    auto client = require_client(access, profile_id);
    if (!client) return tl::unexpected(std::move(client.error()));
    auto url = remote::stream::fetch_stream_ticket(*client, track_id);
    // Only ticket failures get the prefix; errors from require_client pass on with their own text.
    if (!url) return tl::unexpected(AppError::other("stream ticket: " + url.error().text()));
    return std::move(*url);
}

}  // namespace larkspin::remote_library::import
