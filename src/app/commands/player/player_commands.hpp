#pragma once
// The command groups of player/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// player_get_eq, player_set_eq_preset, player_set_eq_band, player_set_eq_enabled.
void register_player_eq_commands(dispatch::CommandTable& table);
// player_get_exclusive_output and player_get_exclusive_output_state
// (synchronous).
void register_exclusive_output_commands(dispatch::CommandTable& table);
// player_play_paths, player_external_jump, player_get_external_queue (synchronous).
void register_external_playback_commands(dispatch::CommandTable& table);
// set_mini_player_bounds, get_mini_player_bounds, clear_mini_player_bounds.
void register_mini_player_bounds_commands(dispatch::CommandTable& table);
// player_set_output_device, player_reopen_output_device and
// player_set_exclusive_output.
void register_output_switch_commands(dispatch::CommandTable& table);
// player_list_output_devices, player_probe_output_device.
void register_output_device_commands(dispatch::CommandTable& table);
// player_list_output_devices, player_probe_output_device, player_set_output_device,
// player_reopen_output_device, player_set_exclusive_output, player_get_exclusive_output,
// player_get_exclusive_output_state, player_set_match_source_rate,
// player_set_pause_on_device_loss.
void register_player_output_commands(dispatch::CommandTable& table);
// player_set_match_source_rate and player_set_pause_on_device_loss
//.
void register_output_option_commands(dispatch::CommandTable& table);
// player_hold_display, player_set_keep_awake.
void register_power_commands(dispatch::CommandTable& table);
// player_play_tracks, player_play_next, player_add_to_queue, player_reorder_queue, player_set_shuffle_mode, player_toggle_shuffle.
void register_player_queue_commands(dispatch::CommandTable& table);
// player_cycle_repeat, player_get_state, player_jump_to_index, player_get_queue, player_next, player_previous, player_resume_last, player_set_clip_open.
void register_player_queue_view_commands(dispatch::CommandTable& table);
// player_play_url, get_current_radio_metadata.
void register_player_radio_commands(dispatch::CommandTable& table);
// player_set_replaygain, player_set_replaygain_mode, player_set_replaygain_options, player_set_normalize, player_set_dsd_dop, player_set_dsd_precision, player_set_balance, player_set_stereo_width, player_set_mono, player_set_visualizer, player_get_visualizer, player_get_audio_settings.
void register_player_sound_commands(dispatch::CommandTable& table);
// player_get_speed, player_get_pitch_semitones, player_get_keep_pitch, player_set_speed, player_set_pitch_semitones, player_set_keep_pitch.
void register_player_tempo_commands(dispatch::CommandTable& table);
// player_set_automix, player_set_dynamic_crossfade, player_set_smart_crossfade, player_set_gapless, player_set_crossfade, player_get_automix, player_get_dynamic_crossfade, player_get_smart_crossfade.
void register_player_transition_commands(dispatch::CommandTable& table);
// player_pause, player_resume, player_stop, player_seek, player_play_test_tone, player_get_ab_loop, player_set_ab_loop, player_clear_ab_loop, player_set_pause_after_track, player_set_volume.
void register_player_transport_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
