#pragma once
// The player as the desktop sees it on the session bus: the objects
// org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player under the name
// org.mpris.MediaPlayer2.larkspin (or, while another player holds that name,
// org.mpris.MediaPlayer2.larkspin.instance<pid>). It keeps what the controls show
// (metadata, playback status, position, what the player can do, its volume and
// speed) and turns the desktop's method calls and property writes into control
// events. Owned and used by the media-controls thread only; the control handler
// runs on that thread while the bus is processed.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "platform/media_controls/control_event.hpp"
#include "platform/media_controls/handle.hpp"

struct sd_bus;
struct sd_bus_slot;

namespace larkspin::media_controls {

inline constexpr std::string_view kBusName = "org.mpris.MediaPlayer2.larkspin";
// Appended with the process id when another instance holds kBusName.
inline constexpr std::string_view kInstanceSuffix = ".instance";
inline constexpr std::string_view kIdentity = "Larkspin";
inline constexpr std::string_view kObjectPath = "/org/mpris/MediaPlayer2";
inline constexpr std::string_view kNoTrackPath = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

enum class PlaybackStatus : std::uint8_t { Stopped, Paused, Playing };

class MprisPlayer {
public:
    // Connects to the session bus; the error's text when there is none.
    static tl::expected<std::unique_ptr<MprisPlayer>, std::string> connect();
    ~MprisPlayer();
    MprisPlayer(const MprisPlayer&) = delete;
    MprisPlayer& operator=(const MprisPlayer&) = delete;

    // Publishes both interfaces with `on_control` behind their methods and takes
    // the bus name; from then on the desktop can find and drive the player.
    tl::expected<void, std::string> attach(ControlHandler on_control);
    // The name taken by attach().
    const std::string& bus_name() const noexcept { return bus_name_; }

    // Shows the update and tells the bus what changed. The same metadata again
    // changes nothing shown: the track starts over or is shown again. Seeked goes
    // out for a seek, and for the first state after a track's metadata when the
    // track does not start where the desktop expects it (a new track more than a
    // second past 0, the same track more than a second away from the position
    // shown); never for a change of state alone.
    tl::expected<void, std::string> set_metadata(const MetadataUpdate& update);
    tl::expected<void, std::string> set_playback(const PlaybackUpdate& update);
    tl::expected<void, std::string> set_facts(const PlayerFacts& facts);
    // While playing: the position moved on by itself (no signal; the desktop
    // reads it when it needs it).
    void refresh_position(std::uint64_t position_ms) noexcept { position_ms_ = position_ms; }

    // Waiting for and serving the bus.
    int fd() const;
    short poll_events() const;
    // How long the bus allows the caller to wait before it must be served again;
    // none for no limit.
    std::optional<std::chrono::microseconds> bus_timeout() const;
    // Serves every pending message (method calls run the control handler); the
    // error's text when the connection is lost.
    tl::expected<void, std::string> process();

    // What the desktop is shown (for the bus callbacks).
    PlaybackStatus status() const noexcept { return status_; }
    std::uint64_t position_ms() const noexcept { return position_ms_; }
    const std::optional<MetadataUpdate>& metadata() const noexcept { return metadata_; }
    const PlayerFacts& facts() const noexcept { return facts_; }
    std::string track_path() const;
    void deliver(const ControlEvent& event) const;

private:
    // What the first state after a track's metadata is compared with.
    enum class TrackStart : std::uint8_t { None, NewTrack, SameTrack };

    explicit MprisPlayer(sd_bus* bus) : bus_(bus) {}
    tl::expected<void, std::string> emit_changed(const char* interface, std::vector<std::string> names);
    bool starts_unexpectedly(const PlaybackUpdate& update, std::uint64_t shown_before) const;

    sd_bus* bus_;
    sd_bus_slot* root_slot_ = nullptr;
    sd_bus_slot* player_slot_ = nullptr;
    std::string bus_name_;
    ControlHandler on_control_;
    std::optional<MetadataUpdate> metadata_;
    std::uint64_t track_serial_ = 0;
    TrackStart track_start_ = TrackStart::None;
    PlaybackStatus status_ = PlaybackStatus::Stopped;
    std::uint64_t position_ms_ = 0;
    PlayerFacts facts_;
};

}  // namespace larkspin::media_controls
