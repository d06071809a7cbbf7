#include "app/remote_library/transfers/stream_url.hpp"

#include <optional>
#include <utility>

#include "app/preferences/offline.hpp"
#include "app/remote/stream_ticket.hpp"
#include "app/remote_library/transfers/transcode_choice.hpp"
#include "app/state/app_state.hpp"
#include "core/logging/log.hpp"

namespace larkspin::remote_library::transfers {

namespace {

constexpr std::string_view kStreamLogTarget = "larkspin::remote_library::stream";
constexpr std::string_view kNotSignedIn = "not signed in to a remote server";
constexpr std::string_view kOffline = "offline";

bool has_headroom(const remote::TranscodeStatus& status) {
    return status.available && status.active < status.global_limit;
}

// The query that asks for the rendition, or empty when the server cannot give it.
std::string transcode_query(const remote::RemoteAccess& access, std::int64_t profile_id,
                            const TranscodeChoice& choice) {
    auto status = fetch_transcode_status(access, profile_id);
    if (!status) {
        log::debug(kStreamLogTarget, "transcode status unavailable; streaming the original",
                   {{"err", status.error().to_string()}});
        return {};
    }
    if (!has_headroom(*status)) {
        log::debug(kStreamLogTarget, "server has no transcode headroom; streaming the original",
                   {{"active", status->active},
                    {"global_limit", status->global_limit},
                    {"available", status->available}});
        return {};
    }
    return "?format=" + std::string(wire_name(choice.format)) + "&bitrate=" + std::to_string(choice.bitrate_kbps);
}

}  // namespace

tl::expected<remote::RemoteClient, AppError> require_client(const remote::RemoteAccess& access,
                                                           std::int64_t profile_id) {
    auto loaded = remote::RemoteClient::load(access, profile_id);
    if (!loaded) return tl::unexpected(std::move(loaded.error()));
    if (!*loaded) return tl::unexpected(AppError::other(std::string(kNotSignedIn)));
    return std::move(**loaded);
}

tl::expected<std::string, AppError> stream_ticket_url(const remote::RemoteAccess& access, std::int64_t profile_id,
                                                      std::string_view track_id) {
    if (offline::is_offline()) return tl::unexpected(AppError::other(std::string(kOffline)));
    auto client = require_client(access, profile_id);
    if (!client) return tl::unexpected(std::move(client.error()));
    auto url = remote::stream::fetch_stream_ticket(*client, track_id);
    if (!url) return tl::unexpected(AppError::other("stream ticket: " + url.error().text()));
    return std::move(*url);
}

tl::expected<remote::TranscodeStatus, AppError> fetch_transcode_status(const remote::RemoteAccess& access,
                                                                       std::int64_t profile_id) {
    if (offline::is_offline()) return tl::unexpected(AppError::other(std::string(kOffline)));
    auto client = require_client(access, profile_id);
    if (!client) return tl::unexpected(std::move(client.error()));
    auto status = remote::fetch_transcode_status(*client);
    if (!status) return tl::unexpected(AppError::other("transcode status: " + status.error().text()));
    return *status;
}

tl::expected<std::string, AppError> stream_url(const remote::RemoteAccess& access, std::string_view track_id,
                                               std::int64_t profile_id) {
    if (!access.state) return tl::unexpected(AppError(AppError::NoActiveProfile{}));
    std::optional<TranscodeChoice> choice;
    {
        // The lease is given back before the network is asked anything.
        auto repo = access.state->profile_pool_for(profile_id);
        if (!repo) return tl::unexpected(std::move(repo.error()));
        choice = transcode_choice(*repo->first);
    }
    auto url = stream_ticket_url(access, profile_id, track_id);
    if (!url) return tl::unexpected(std::move(url.error()));
    if (!choice) return url;
    return *url + transcode_query(access, profile_id, *choice);
}

}  // namespace larkspin::remote_library::transfers
