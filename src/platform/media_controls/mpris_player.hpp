#pragma once
// The player as the desktop sees it on the session bus: the objects
// org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player under the name
// org.mpris.MediaPlayer2.larkspin. It keeps what the controls show (metadata,
// playback status, position) and turns the desktop's method calls into control
// events. Owned and used by the media-controls thread only; the control handler
// runs on that thread while the bus is processed.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "platform/media_controls/control_event.hpp"
#include "platform/media_controls/handle.hpp"

struct sd_bus;
struct sd_bus_slot;

namespace larkspin::media_controls {

inline constexpr std::string_view kBusName = "org.mpris.MediaPlayer2.larkspin";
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

    // Shows the update and tells the bus what changed.
    tl::expected<void, std::string> set_metadata(const MetadataUpdate& update);
    tl::expected<void, std::string> set_playback(const PlaybackUpdate& update);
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
    std::string track_path() const;
    void deliver(const ControlEvent& event) const;

private:
    explicit MprisPlayer(sd_bus* bus) : bus_(bus) {}

    sd_bus* bus_;
    sd_bus_slot* root_slot_ = nullptr;
    sd_bus_slot* player_slot_ = nullptr;
    ControlHandler on_control_;
    std::optional<MetadataUpdate> metadata_;
    std::uint64_t track_serial_ = 0;
    PlaybackStatus status_ = PlaybackStatus::Stopped;
    std::uint64_t position_ms_ = 0;
};

}  // namespace larkspin::media_controls
