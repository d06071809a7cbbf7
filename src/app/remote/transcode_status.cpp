/*
 * Sends one GET and hands the decoded answer or the request's error straight back, without a retry
 * here.
 */
#include "app/remote/transcode_status.hpp"

#include "app/remote/remote_client.hpp"

namespace larkspin::remote {

tl::expected<TranscodeStatus, RemoteRequestError> fetch_transcode_status(const RemoteClient& client) {
    return client.fetch_json<TranscodeStatus>(client.request("GET", "/api/v2/transcode/status"));
}

}  // namespace larkspin::remote
