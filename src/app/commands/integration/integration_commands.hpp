#pragma once
// The online integrations' commands: the Last.fm account (lastfm_login,
// lastfm_get_status, lastfm_logout), the ListenBrainz account
// (listenbrainz_connect, listenbrainz_get_status, listenbrainz_disconnect) and
// their settings (set/get_lastfm_api_key, set/get_lastfm_api_secret,
// set/get_bio_language, set/get_bio_source).
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

void register_lastfm_account_commands(dispatch::CommandTable& table);
void register_listenbrainz_account_commands(dispatch::CommandTable& table);
void register_integration_setting_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
