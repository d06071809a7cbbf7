/*
 * Boils failed server requests down to a small set of short codes and wraps them as errors with
 * the "podcast: " prefix. failure_code picks the code, and map_server_error takes the 404 case out
 * ahead of it. server_error starts from a reason already worked out instead of from a request.
 */
#include "app/podcast/server/failure_code.hpp"

#include "app/podcast/podcast_error.hpp"
#include "app/remote/podcast_records.hpp"

namespace larkspin::podcast::server {

using Kind = remote::RemoteErrorKind;

bool accepted_feed_code(std::string_view text) noexcept { return remote::podcasts::is_feed_failure_code(text); }

std::string failure_code(const remote::RemoteRequestError& error) {
    // Checked before the status, so an accepted feed code wins over, say, a 422; a message that is
    // not one becomes invalid_feed and is not passed on.
    if (error.code == "feed_rejected") return accepted_feed_code(error.message) ? error.message : "invalid_feed";
    if (error.status) {
        const auto status = *error.status;
        if (status == 401 || error.kind == Kind::Unauthorized) return "server_signed_out";
        if (status == 409) return "server_conflict";
        if (status == 422) return "address_refused";
        // A Permanent 403 gives server_refused; a 503 of the same kind gives server_unreachable.
        if (error.kind == Kind::Permanent && status < 500) return "server_refused";
        return "server_unreachable";
    }
    return error.kind == Kind::Unauthorized ? "server_signed_out" : "server_unreachable";
}

AppError coded_error(std::string_view code) { return AppError::other("podcast: " + std::string(code)); }

AppError map_server_error(const remote::RemoteRequestError& error) {
    // An error without a status compares unequal to 404 and goes on to failure_code.
    if (error.status == 404) return PodcastError(PodcastError::EpisodeGone{}).into_app_error();
    return coded_error(failure_code(error));
}

AppError server_error(ServerErrorReason reason) {
    switch (reason) {
        case ServerErrorReason::ProfileChanged: return PodcastError(PodcastError::ProfileChanged{}).into_app_error();
        case ServerErrorReason::SignedOut: return coded_error("server_signed_out");
        case ServerErrorReason::Unreachable: break;
    }
    return coded_error("server_unreachable");
}

}  // namespace larkspin::podcast::server
