#pragma once
// Every setting the program reads or writes by a fixed key, declared once: its
// table (the application's "app_setting" of app.db, or the active profile's
// "profile_setting"), the value type a new row is written with, the default a
// reader uses when the row is missing or unreadable, the rule that turns stored
// text into a switch, and the module that owns it. A module names a key through
// its row here (`setting::podcasts_enabled.key`), never as its own literal, and
// reads it through setting_read.hpp. A statement given with its key inside its
// own text (the queue's cursor and modes, the volume, the sound options, the
// last profile) takes the key from its row too (setting_statement.hpp). Data
// only: this header includes nothing heavy.
#include <array>
#include <optional>
#include <string_view>

#include "core/db/setting_upsert.hpp"

namespace larkspin::preferences {

enum class SettingScope { App, Profile };

// How a stored text becomes a switch. `Text` rows are not switches: their text
// is parsed where it is used (numbers, JSON lists, names).
enum class SwitchRule {
    Text,
    // Exactly "true" or "1" is on, exactly "false" or "0" is off; any other
    // text, like a missing row, gives the default.
    TrueFalseOrDefault,
    // Exactly "true" or "1" is on; any other stored text is off; a missing row
    // gives the default.
    OnlyTrueOrOneIsOn,
    // Exactly "true" is on; any other stored text ("1" included) is off; a
    // missing row gives the default.
    OnlyTrueIsOn,
    // Exactly "1" is on; any other stored text ("true" included) is off; a
    // missing row gives the default.
    OnlyOneIsOn,
    // Off only for exactly "false"; any other stored text is on.
    OnlyFalseIsOff,
    // Off only for exactly "0" or exactly "false"; any other stored text is on.
    ZeroOrFalseIsOff,
    // Off for "0" or for "false" in any letter case; any other text is on.
    ZeroOrFalseAnyCaseIsOff,
};

struct Setting {
    std::string_view key;
    SettingScope scope;
    // The value type a new row is written with.
    db::SettingType type;
    // The text a missing row counts as ("true"/"false" for switches); none when
    // the reader has no value to put in its place.
    std::optional<std::string_view> fallback;
    SwitchRule rule;
    // The module whose code owns the key's meaning.
    std::string_view owner;
};

namespace setting {

using enum SettingScope;
using enum db::SettingType;
using enum SwitchRule;

// Application settings.
inline constexpr Setting last_profile_id{"app.last_profile_id", App, String, std::nullopt, Text, "app/state"};
inline constexpr Setting offline_mode{"network.offline_mode", App, Bool, "false", OnlyTrueOrOneIsOn, "app/preferences"};
inline constexpr Setting auto_start{"app.auto_start", App, Bool, "false", OnlyTrueOrOneIsOn, "app/preferences"};
inline constexpr Setting minimize_to_tray{"app.minimize_to_tray", App, Bool, "true", OnlyTrueOrOneIsOn, "app/preferences"};
inline constexpr Setting sort_ignore_articles{"library.sort_ignore_articles", App, Bool, "true", OnlyTrueOrOneIsOn, "app/preferences"};
inline constexpr Setting zoom_level{"ui.zoom_level", App, String, std::nullopt, Text, "app/preferences"};
inline constexpr Setting whats_new_seen_version{"whats_new.seen_version", App, String, std::nullopt, Text, "app/preferences"};
inline constexpr Setting window_chrome{"ui.window_chrome", App, String, std::nullopt, Text, "app/preferences"};
inline constexpr Setting main_window_bounds{"main_window.bounds", App, Json, std::nullopt, Text, "app/preferences"};
inline constexpr Setting mini_player_bounds{"mini_player.bounds", App, Json, std::nullopt, Text, "app/preferences"};
inline constexpr Setting desktop_lyrics_bounds{"desktop_lyrics.bounds", App, Json, std::nullopt, Text, "app/preferences"};
inline constexpr Setting musixmatch_enabled{"lyrics.musixmatch_enabled", App, Bool, "false", OnlyTrueOrOneIsOn, "app/state"};
inline constexpr Setting lyrics_default_destination{"lyrics.default_destination", App, String, std::nullopt, Text, "app/lyrics"};
inline constexpr Setting clips_in_library{"media.clips_in_library", App, Bool, "false", OnlyTrueOrOneIsOn, "app/library"};
inline constexpr Setting canvas_cache_enabled{"canvas.cache_enabled", App, Bool, "false", OnlyTrueOrOneIsOn, "app/library"};
inline constexpr Setting motion_cache_enabled{"motion_artwork.cache_enabled", App, Bool, "false", OnlyTrueOrOneIsOn, "app/library"};
inline constexpr Setting cache_root{"storage.cache_root", App, String, std::nullopt, Text, "app/storage"};
inline constexpr Setting cache_root_pending_cleanup{"storage.cache_root_pending_cleanup", App, String, std::nullopt, Text, "app/storage"};
// The ids of the profile imports under way, a JSON array; the next start removes
// what it still names.
inline constexpr Setting unfinished_profile_imports{"profiles.unfinished_imports", App, Json, std::nullopt, Text, "app/state"};
inline constexpr Setting dlna_enabled{"dlna.enabled", App, String, "false", OnlyOneIsOn, "app/dlna"};
inline constexpr Setting dlna_server_name{"dlna.server_name", App, String, std::nullopt, Text, "app/dlna"};
inline constexpr Setting dlna_port{"dlna.port", App, Int, "0", Text, "app/dlna"};
inline constexpr Setting mpd_enabled{"mpd.enabled", App, String, "false", OnlyOneIsOn, "app/mpd"};
inline constexpr Setting mpd_port{"mpd.port", App, Int, "6600", Text, "app/mpd"};
inline constexpr Setting mpd_max_connections{"mpd.max_connections", App, Int, "100", Text, "app/mpd"};
inline constexpr Setting mpd_connection_timeout{"mpd.connection_timeout", App, Int, "60", Text, "app/mpd"};
inline constexpr Setting mpd_password{"mpd.password", App, String, std::nullopt, Text, "app/mpd"};
inline constexpr Setting backup_enabled{"backup.enabled", App, Bool, "false", OnlyTrueOrOneIsOn, "app/maintenance"};
inline constexpr Setting backup_interval_days{"backup.interval_days", App, Int, "7", Text, "app/maintenance"};
inline constexpr Setting backup_folder{"backup.folder", App, String, "", Text, "app/maintenance"};
inline constexpr Setting backup_retention{"backup.retention", App, Int, "5", Text, "app/maintenance"};
inline constexpr Setting backup_include_metadata_artwork{"backup.include_metadata_artwork", App, Bool, "true", OnlyTrueOrOneIsOn, "app/maintenance"};
inline constexpr Setting backup_last_run_at{"backup.last_run_at", App, Int, std::nullopt, Text, "app/maintenance"};
inline constexpr Setting radio_catalogue_local_first{"radio.catalogue.local_first", App, String, "false", OnlyTrueIsOn, "app/radio"};
inline constexpr Setting radio_catalogue_last_synced_at{"radio.catalogue.last_synced_at", App, Int, std::nullopt, Text, "app/radio"};
inline constexpr Setting notifications_track_change{"notifications.track_change", App, Bool, "false", OnlyTrueOrOneIsOn, "app/notifications"};
inline constexpr Setting discord_rpc{"integrations.discord_rpc", App, Bool, "true", OnlyFalseIsOff, "app/discord_presence"};
inline constexpr Setting global_shortcuts{"shortcuts.global", App, Json, std::nullopt, Text, "app/global_shortcuts"};
inline constexpr Setting update_auto_check{"updater.auto_check", App, Bool, "true", ZeroOrFalseIsOff, "app/updates"};
inline constexpr Setting update_channel{"updater.channel", App, String, "stable", Text, "app/updates"};
inline constexpr Setting bio_source{"metadata.bio_source", App, String, std::nullopt, Text, "app/scrobbler"};
inline constexpr Setting bio_language{"metadata.bio_language", App, String, std::nullopt, Text, "app/scrobbler"};
inline constexpr Setting lastfm_api_key{"app.lastfm_api_key", App, String, std::nullopt, Text, "app/scrobbler"};
inline constexpr Setting lastfm_api_secret{"app.lastfm_api_secret", App, String, std::nullopt, Text, "app/scrobbler"};
// The services' base addresses, so that tests can point them at a local server.
inline constexpr Setting lastfm_api_base{"lastfm.api_base", App, String, std::nullopt, Text, "app/scrobbler"};
inline constexpr Setting listenbrainz_api_base{"listenbrainz.api_base", App, String, std::nullopt, Text, "app/scrobbler"};
inline constexpr Setting theaudiodb_api_base{"theaudiodb.api_base", App, String, std::nullopt, Text, "app/metadata"};
inline constexpr Setting deezer_api_base{"deezer.api_base", App, String, std::nullopt, Text, "app/metadata"};
inline constexpr Setting deezer_short_link_origins{"deezer.short_link_origins", App, String, std::nullopt, Text,
                                                   "app/playlists"};

// Profile settings.
inline constexpr Setting podcasts_enabled{"podcasts.enabled", Profile, Bool, "false", OnlyTrueOrOneIsOn, "app/podcast"};
inline constexpr Setting podcasts_download_quota_gb{"podcasts.download_quota_gb", Profile, Int, std::nullopt, Text, "app/podcast"};
inline constexpr Setting podcasts_last_check_at{"podcasts.last_check_at", Profile, Int, std::nullopt, Text, "app/podcast"};
inline constexpr Setting enrichment_enabled{"enrichment.enabled", Profile, Bool, "false", OnlyTrueOrOneIsOn, "app/enrichment"};
inline constexpr Setting enrichment_fill_genres{"enrichment.fill_genres", Profile, Bool, "true", OnlyTrueOrOneIsOn, "app/enrichment"};
inline constexpr Setting enrichment_fill_dates{"enrichment.fill_dates", Profile, Bool, "true", OnlyTrueOrOneIsOn, "app/enrichment"};
inline constexpr Setting enrichment_fill_covers{"enrichment.fill_covers", Profile, Bool, "true", OnlyTrueOrOneIsOn, "app/enrichment"};
inline constexpr Setting enrichment_fill_credits{"enrichment.fill_credits", Profile, Bool, "true", OnlyTrueOrOneIsOn, "app/enrichment"};
inline constexpr Setting scan_on_start{"library.scan_on_start", Profile, Bool, "false", OnlyTrueOrOneIsOn, "app/startup"};
// Present while stored MP4 tracks still wait for the mend of their bit depth
// (a migration writes it); its value is the last track id mended.
inline constexpr Setting mp4_bit_depth_mend{"scan.mp4_bit_depth_mend", Profile, Int, std::nullopt, Text, "app/db"};
inline constexpr Setting auto_analyze{"audio.auto_analyze", Profile, Bool, "false", OnlyTrueIsOn, "app/analysis"};
inline constexpr Setting lyrics_prefer_lrclib{"lyrics.prefer_lrclib", Profile, Bool, "false", OnlyTrueOrOneIsOn, "app/lyrics"};
inline constexpr Setting lyrics_translation_lang{"lyrics.translation_lang", Profile, String, std::nullopt, Text, "app/lyrics"};
inline constexpr Setting lyrics_disabled_providers{"lyrics.disabled_providers", Profile, Json, std::nullopt, Text, "app/lyrics"};
inline constexpr Setting lyrics_excluded_genres{"lyrics.excluded_genres", Profile, Json, std::nullopt, Text, "app/lyrics"};
inline constexpr Setting dismissed_phantoms{"inventory.dismissed_phantoms", Profile, Json, std::nullopt, Text, "app/library"};
inline constexpr Setting network_cache_max_gb{"network.cache_max_gb", Profile, Int, std::nullopt, Text, "app/netlib"};
inline constexpr Setting radio_preferred_country{"radio.preferred_country", Profile, String, std::nullopt, Text, "app/radio"};
inline constexpr Setting transcode_format{"remote.transcode.format", Profile, String, std::nullopt, Text, "app/remote_library"};
inline constexpr Setting transcode_bitrate{"remote.transcode.bitrate", Profile, Int, std::nullopt, Text, "app/remote_library"};
inline constexpr Setting queue_current_index{"queue.current_index", Profile, Int, "0", Text, "app/queue"};
inline constexpr Setting queue_preshuffle{"queue.preshuffle", Profile, String, std::nullopt, Text, "app/queue"};
inline constexpr Setting queue_album_ordered{"queue.album_ordered", Profile, Bool, "false", OnlyTrueIsOn, "app/queue"};
inline constexpr Setting repeat_mode{"player.repeat_mode", Profile, String, "off", Text, "app/queue"};
inline constexpr Setting shuffle{"player.shuffle", Profile, Bool, "false", OnlyTrueIsOn, "app/queue"};
inline constexpr Setting shuffle_grouping{"player.shuffle_grouping", Profile, String, std::nullopt, Text, "app/queue"};
inline constexpr Setting last_track_id{"player.last_track_id", Profile, Int, std::nullopt, Text, "app/queue"};
inline constexpr Setting last_position_ms{"player.last_position_ms", Profile, Int, std::nullopt, Text, "app/queue"};
inline constexpr Setting generator_album_mode{"playback.generator_album_mode", Profile, Bool, "false", OnlyTrueIsOn, "app/queue"};
inline constexpr Setting autoplay{"playback.autoplay", Profile, Bool, "false", OnlyTrueOrOneIsOn, "app/queue"};
inline constexpr Setting volume{"player.volume", Profile, Int, std::nullopt, Text, "app/preferences"};
inline constexpr Setting output_device{"audio.output_device", Profile, String, std::nullopt, Text, "app/startup"};
inline constexpr Setting exclusive_output{"audio.exclusive_output", Profile, Bool, "false", OnlyTrueOrOneIsOn, "app/startup"};
inline constexpr Setting wasapi_exclusive{"audio.wasapi_exclusive", Profile, Bool, "false", OnlyTrueOrOneIsOn, "app/startup"};
inline constexpr Setting crossfade_ms{"audio.crossfade_ms", Profile, Int, "0", Text, "app/preferences"};
inline constexpr Setting normalize{"audio.normalize", Profile, Bool, "false", TrueFalseOrDefault, "app/preferences"};
inline constexpr Setting mono{"audio.mono", Profile, Bool, "false", TrueFalseOrDefault, "app/preferences"};
inline constexpr Setting balance{"audio.balance", Profile, Int, "0", Text, "app/preferences"};
inline constexpr Setting stereo_width{"audio.stereo_width", Profile, Int, "100", Text, "app/preferences"};
inline constexpr Setting dsd_precision{"audio.dsd_precision", Profile, Int, "256", Text, "app/preferences"};
inline constexpr Setting dsd_dop{"audio.dsd_dop", Profile, Bool, "false", TrueFalseOrDefault, "app/preferences"};
inline constexpr Setting match_source_rate{"audio.match_source_rate", Profile, Bool, "false", TrueFalseOrDefault, "app/preferences"};
inline constexpr Setting pause_on_device_loss{"audio.pause_on_device_loss", Profile, Bool, "true", TrueFalseOrDefault, "app/preferences"};
inline constexpr Setting keep_awake{"playback.keep_awake", Profile, Bool, "true", TrueFalseOrDefault, "app/preferences"};
inline constexpr Setting replaygain{"audio.replaygain", Profile, Bool, "false", TrueFalseOrDefault, "app/preferences"};
inline constexpr Setting replaygain_preamp{"audio.replaygain_preamp", Profile, String, "0", Text, "app/preferences"};
inline constexpr Setting replaygain_fallback{"audio.replaygain_fallback", Profile, String, "0", Text, "app/preferences"};
inline constexpr Setting replaygain_prevent_clipping{"audio.replaygain_prevent_clipping", Profile, Bool, "true", TrueFalseOrDefault, "app/preferences"};
inline constexpr Setting replaygain_mode{"audio.replaygain_mode", Profile, String, "auto", Text, "app/preferences"};
inline constexpr Setting gapless{"audio.gapless", Profile, Bool, "true", TrueFalseOrDefault, "app/preferences"};
inline constexpr Setting playback_speed{"audio.playback_speed", Profile, String, "1", Text, "app/preferences"};
inline constexpr Setting keep_pitch{"audio.keep_pitch", Profile, Bool, "true", ZeroOrFalseAnyCaseIsOff, "app/preferences"};
inline constexpr Setting pitch_semitones{"audio.pitch_semitones", Profile, Int, "0", Text, "app/preferences"};
inline constexpr Setting eq_enabled{"audio.eq_enabled", Profile, Bool, "false", TrueFalseOrDefault, "app/preferences"};
inline constexpr Setting eq_bands{"audio.eq_bands", Profile, Json, std::nullopt, Text, "app/preferences"};
inline constexpr Setting smart_crossfade{"audio.smart_crossfade", Profile, Bool, "false", TrueFalseOrDefault, "app/preferences"};
inline constexpr Setting dynamic_crossfade{"audio.dynamic_crossfade", Profile, Bool, "false", TrueFalseOrDefault, "app/preferences"};
inline constexpr Setting automix{"audio.automix", Profile, Bool, "false", TrueFalseOrDefault, "app/preferences"};
inline constexpr Setting visualizer{"ui.visualizer", Profile, Bool, "true", TrueFalseOrDefault, "app/preferences"};

}  // namespace setting

// Every row, for the checks that walk the whole table.
inline constexpr std::array kSettingTable{
    &setting::last_profile_id,
    &setting::offline_mode,
    &setting::auto_start,
    &setting::minimize_to_tray,
    &setting::sort_ignore_articles,
    &setting::zoom_level,
    &setting::whats_new_seen_version,
    &setting::window_chrome,
    &setting::main_window_bounds,
    &setting::mini_player_bounds,
    &setting::desktop_lyrics_bounds,
    &setting::musixmatch_enabled,
    &setting::lyrics_default_destination,
    &setting::clips_in_library,
    &setting::canvas_cache_enabled,
    &setting::motion_cache_enabled,
    &setting::cache_root,
    &setting::cache_root_pending_cleanup,
    &setting::unfinished_profile_imports,
    &setting::dlna_enabled,
    &setting::dlna_server_name,
    &setting::dlna_port,
    &setting::mpd_enabled,
    &setting::mpd_port,
    &setting::mpd_max_connections,
    &setting::mpd_connection_timeout,
    &setting::mpd_password,
    &setting::backup_enabled,
    &setting::backup_interval_days,
    &setting::backup_folder,
    &setting::backup_retention,
    &setting::backup_include_metadata_artwork,
    &setting::backup_last_run_at,
    &setting::radio_catalogue_local_first,
    &setting::radio_catalogue_last_synced_at,
    &setting::notifications_track_change,
    &setting::discord_rpc,
    &setting::global_shortcuts,
    &setting::update_auto_check,
    &setting::update_channel,
    &setting::bio_source,
    &setting::bio_language,
    &setting::lastfm_api_key,
    &setting::lastfm_api_secret,
    &setting::lastfm_api_base,
    &setting::listenbrainz_api_base,
    &setting::theaudiodb_api_base,
    &setting::deezer_api_base,
    &setting::deezer_short_link_origins,
    &setting::podcasts_enabled,
    &setting::podcasts_download_quota_gb,
    &setting::podcasts_last_check_at,
    &setting::enrichment_enabled,
    &setting::enrichment_fill_genres,
    &setting::enrichment_fill_dates,
    &setting::enrichment_fill_covers,
    &setting::enrichment_fill_credits,
    &setting::scan_on_start,
    &setting::mp4_bit_depth_mend,
    &setting::auto_analyze,
    &setting::lyrics_prefer_lrclib,
    &setting::lyrics_translation_lang,
    &setting::lyrics_disabled_providers,
    &setting::lyrics_excluded_genres,
    &setting::dismissed_phantoms,
    &setting::network_cache_max_gb,
    &setting::radio_preferred_country,
    &setting::transcode_format,
    &setting::transcode_bitrate,
    &setting::queue_current_index,
    &setting::queue_preshuffle,
    &setting::queue_album_ordered,
    &setting::repeat_mode,
    &setting::shuffle,
    &setting::shuffle_grouping,
    &setting::last_track_id,
    &setting::last_position_ms,
    &setting::generator_album_mode,
    &setting::autoplay,
    &setting::volume,
    &setting::output_device,
    &setting::exclusive_output,
    &setting::wasapi_exclusive,
    &setting::crossfade_ms,
    &setting::normalize,
    &setting::mono,
    &setting::balance,
    &setting::stereo_width,
    &setting::dsd_precision,
    &setting::dsd_dop,
    &setting::match_source_rate,
    &setting::pause_on_device_loss,
    &setting::keep_awake,
    &setting::replaygain,
    &setting::replaygain_preamp,
    &setting::replaygain_fallback,
    &setting::replaygain_prevent_clipping,
    &setting::replaygain_mode,
    &setting::gapless,
    &setting::playback_speed,
    &setting::keep_pitch,
    &setting::pitch_semitones,
    &setting::eq_enabled,
    &setting::eq_bands,
    &setting::smart_crossfade,
    &setting::dynamic_crossfade,
    &setting::automix,
    &setting::visualizer,
};

constexpr bool is_false_any_case(std::string_view t) noexcept {
    constexpr std::string_view kFalse = "false";
    if (t.size() != kFalse.size()) return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i] >= 'A' && t[i] <= 'Z' ? static_cast<char>(t[i] - 'A' + 'a') : t[i];
        if (c != kFalse[i]) return false;
    }
    return true;
}

// The switch a stored text gives under the row's rule; none is a missing row.
constexpr bool switch_of(const Setting& row, std::optional<std::string_view> text) noexcept {
    const bool fallback = row.fallback == std::optional<std::string_view>("true");
    if (!text) return fallback;
    const std::string_view t = *text;
    switch (row.rule) {
        case SwitchRule::OnlyTrueOrOneIsOn: return t == "true" || t == "1";
        case SwitchRule::OnlyTrueIsOn: return t == "true";
        case SwitchRule::OnlyOneIsOn: return t == "1";
        case SwitchRule::OnlyFalseIsOff: return t != "false";
        case SwitchRule::ZeroOrFalseIsOff: return t != "0" && t != "false";
        case SwitchRule::ZeroOrFalseAnyCaseIsOff: return t != "0" && !is_false_any_case(t);
        case SwitchRule::TrueFalseOrDefault:
        case SwitchRule::Text:
            if (t == "true" || t == "1") return true;
            if (t == "false" || t == "0") return false;
            return fallback;
    }
    return fallback;
}

// A missing row: the row's default.
constexpr bool switch_of(const Setting& row, std::nullopt_t) noexcept {
    return switch_of(row, std::optional<std::string_view>{});
}

}  // namespace larkspin::preferences
