// The entry readers of the companion server's answers: each reads the whole text
// as one record, refusing an empty text and anything but white space after it.
#include "app/remote/auth_records.hpp"
#include "app/remote/remote_detect.hpp"
#include "app/remote/song_records.hpp"
#include "app/remote/sync_records.hpp"
#include "app/remote/transcode_status.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::remote {

tl::expected<AuthTokensResponse, std::string> AuthTokensResponse::from_json(std::string_view text) {
    return wire::from_json<AuthTokensResponse>(text);
}
tl::expected<SongItem, std::string> SongItem::from_json(std::string_view text) {
    return wire::from_json<SongItem>(text);
}
tl::expected<Created, std::string> Created::from_json(std::string_view text) { return wire::from_json<Created>(text); }
tl::expected<ErrorBody, std::string> ErrorBody::from_json(std::string_view text) {
    return wire::from_json<ErrorBody>(text);
}
tl::expected<SyncSnapshot, std::string> SyncSnapshot::from_json(std::string_view text) {
    return wire::from_json<SyncSnapshot>(text);
}
tl::expected<SyncPage, std::string> SyncPage::from_json(std::string_view text) {
    return wire::from_json<SyncPage>(text);
}
tl::expected<TranscodeStatus, std::string> TranscodeStatus::from_json(std::string_view text) {
    return wire::from_json<TranscodeStatus>(text);
}

}  // namespace larkspin::remote

namespace larkspin::remote::remote_detect {

tl::expected<PingEnvelope, std::string> PingEnvelope::from_json(std::string_view text) {
    return wire::from_json<PingEnvelope>(text);
}

}  // namespace larkspin::remote::remote_detect
